// What earlier runs of the Windows save left beside their target: the backup of a rewrite in
// place that did not finish, which the run names, and the temporary files of runs that were
// ended, which it removes.

#include <optional>
#include <string>

#include "platform/save_calls_windows.h"
#include "platform/save_steps_windows.h"

namespace zv::platform {
namespace {

bool IsPlainFile(DWORD attributes) {
  return IsFile(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

class Search {
 public:
  explicit Search(const std::wstring& pattern)
      : handle_(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found_, FindExSearchNameMatch,
                                   nullptr, 0)) {}
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // The entry found, then the next; nothing once there is none (or the folder cannot be listed).
  const WIN32_FIND_DATAW* Next() {
    if (handle_ == INVALID_HANDLE_VALUE) return nullptr;
    if (!first_ && !::FindNextFileW(handle_, &found_)) return nullptr;
    first_ = false;
    return &found_;
  }

 private:
  WIN32_FIND_DATAW found_{};
  HANDLE handle_;
  bool first_ = true;
};

}  // namespace

std::optional<std::wstring> BackupLeftBeside(const std::wstring& target) {
  std::wstring backup = BackupPathBeside(target);
  if (!IsPlainFile(::GetFileAttributesW(backup.c_str()))) return std::nullopt;
  return backup;
}

// The pattern also meets names whose 8.3 short name matches it; only the long names that the save
// makes count. A file that cannot be removed (open in another program) stays.
void RemoveLeftoverTemporaries(const std::wstring& target) {
  const std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
  Search search(TemporaryPatternBeside(target));
  while (const WIN32_FIND_DATAW* entry = search.Next()) {
    if (IsPlainFile(entry->dwFileAttributes) &&
        (entry->dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0 &&
        IsTemporaryNameOf(target, entry->cFileName)) {
      Calls().deleteFile((folder + entry->cFileName).c_str());
    }
  }
}

}  // namespace zv::platform
