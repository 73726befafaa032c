// What a user is told to do with the backup of a rewrite that did not finish: one rule for both
// platforms, which differ only in the command that copies a file (CopyCommand).

#include <string>

#include "platform/save.h"

namespace zv::platform {

std::string CopyBackAdvice(std::string_view backup, std::string_view target) {
  return "if '" + std::string(target) + "' is torn, copy that back (" +
         CopyCommand(backup, target) + "); then remove '" + std::string(backup) + "'";
}

}  // namespace zv::platform
