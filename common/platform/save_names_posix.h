#pragma once

// The names of the files a save on POSIX makes beside its target and in the temporary folder.
// Only the POSIX save sources include this file.

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::platform {

// How often a save tries another name for a file of its own that is taken.
constexpr int kNameOrOpenTries = 64;

// ".NAME.zv-old": the backup beside the target.
std::string BackupName(std::string_view name);

// `prefix` followed by `name`, cut where that would be too long for a name.
std::string BackupNameAfter(std::string_view prefix, std::string_view name);

// Letters from the system's random source, which no other user can foresee.
std::string UnpredictableLetters(std::size_t count);

// The name the new content has in the target's folder for the moment before it is renamed over
// the target, while the target is locked: a run killed then leaves it for the next run to remove.
std::string NewContentName(std::string_view name);

// ".NAME.XXXXXX" with random letters, or ".zv-XXXXXX" where that would be too long.
std::string TemporaryName(std::string_view name);

}  // namespace zv::platform
