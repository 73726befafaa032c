// The POSIX platform layer's shared helpers.

#include "platform/system_posix.h"

#include <algorithm>
#include <cstring>

#include "failure.h"

namespace zv::platform {
std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

[[noreturn]] void Fail(std::string_view what, std::string_view path, int error) {
  throw Failure(std::string(what) + " '" + std::string(path) + "': " + std::strerror(error));
}

}  // namespace zv::platform
