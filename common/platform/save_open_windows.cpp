// Opening the target of a Windows save for the run: open, checked and locked, waiting within the
// run's one bound (zv::LockWait) while another program holds it.

#include <optional>
#include <string>

#include "failure.h"
#include "lock_wait.h"
#include "platform/save_calls_windows.h"
#include "platform/save_steps_windows.h"

namespace zv::platform {
namespace {

// A far byte of the file, never read or written, whose lock stands for the whole file's.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffset = 0xFFFFFFFE;
// Others may read the file while it is open, and move or delete it, but not write it.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
// How often, and after how long a pause, a file found missing after another program held it is
// looked for again: that program may be replacing it (milliseconds).
constexpr int kMissingTries = 20;
constexpr DWORD kMissingPause = 50;

// The value of the environment variable `name`; empty when it is not set.
std::string Setting(const wchar_t* name) {
  const std::optional<std::wstring> value = GrownAnswer(
      [&](wchar_t* buffer, DWORD size) { return ::GetEnvironmentVariableW(name, buffer, size); });
  return value ? Utf8(*value) : std::string();
}

// Errors of an open or a lock while another program has the file open in a way that keeps the
// run out (another run of the tools among them), or holds a lock on it.
bool HeldByAnother(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The folder a user would see a file of `target`'s folder in: the folder as given where the
// target is in it, else its final folder (the target was reached through a link or a junction).
std::string ShownFolder(std::string_view asGiven, const std::wstring& given,
                        const std::wstring& target) {
  const std::wstring_view givenFolder(given.data(), given.find_last_of(L'\\') + 1);
  const std::wstring_view targetFolder(target.data(), target.find_last_of(L'\\') + 1);
  const bool same =
      ::CompareStringOrdinal(givenFolder.data(), static_cast<int>(givenFolder.size()),
                             targetFolder.data(), static_cast<int>(targetFolder.size()),
                             TRUE) == CSTR_EQUAL;
  if (!same) return Utf8(WithoutExtendedPrefix(std::wstring(targetFolder)));
  std::size_t folderEnd = asGiven.find_last_of("\\/");
  folderEnd = folderEnd == std::string_view::npos ? 0 : folderEnd + 1;
  if (folderEnd == 0 && asGiven.size() >= 2 && asGiven[1] == ':') folderEnd = 2;
  return std::string(asGiven.substr(0, folderEnd));
}

class Opening {
 public:
  Opening(std::string_view asGiven, OpenedTarget& opened)
      : asGiven_(asGiven),
        opened_(opened),
        given_(SystemPath(asGiven)),
        wait_(asGiven, Setting(L"ZARVEX_LOCK_WAIT")) {}

  void Run(bool mayBeMissing) {
    RefuseUnlessDiskFile(given_, asGiven_);
    for (;;) {
      const DWORD error = TryToOpen();
      if (error == ERROR_SUCCESS) {
        if (OpenedAndLocked()) break;
        wait_.Replaced();
      } else if (HeldByAnother(error)) {
        metHeld_ = true;
        ::Sleep(static_cast<DWORD>(wait_.Refused().count()));
      } else if (error == ERROR_FILE_NOT_FOUND && MayBeBeingReplaced()) {
        ::Sleep(kMissingPause);
      } else if (error == ERROR_FILE_NOT_FOUND && mayBeMissing) {
        opened_.exists = false;
        opened_.target = given_;
        opened_.shownFolder = ShownFolder(asGiven_, given_, given_);
        return;
      } else {
        Fail("cannot open", asGiven_, error);
      }
    }
    opened_.target = FinalPathOf(opened_.file.Get()).value_or(given_);
    opened_.shownFolder = ShownFolder(asGiven_, given_, opened_.target);
  }

 private:
  // Whether a missing file may be one that another program is replacing: it held the file, and
  // a replace moves the old file aside before it gives the new one its name (ReplaceFileW).
  bool MayBeBeingReplaced() {
    if (!metHeld_ || missingTries_ == kMissingTries) return false;
    ++missingTries_;
    return true;
  }

  // For reading and writing where it can be (a rewrite in place writes through it), else for
  // reading only. The error of the open, ERROR_SUCCESS when it is open.
  DWORD TryToOpen() {
    opened_.file.Reset(Calls().createFile(given_.c_str(), GENERIC_READ | GENERIC_WRITE, kShare,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                          nullptr));
    opened_.writable = opened_.file.Valid();
    if (opened_.writable) return ERROR_SUCCESS;
    opened_.writeError = ::GetLastError();
    if (opened_.writeError != ERROR_ACCESS_DENIED && !HeldByAnother(opened_.writeError)) {
      return opened_.writeError;
    }
    opened_.file.Reset(Calls().createFile(given_.c_str(), GENERIC_READ, kShare, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    return opened_.file.Valid() ? ERROR_SUCCESS : ::GetLastError();
  }

  // Checks and locks the open file; false when the path no longer names it (another program
  // replaced it meanwhile), which is then opened again.
  bool OpenedAndLocked() {
    opened_.exists = true;
    RefuseUnlessDiskFile(given_, asGiven_);
    if (!::GetFileInformationByHandle(opened_.file.Get(), &opened_.old)) {
      Fail("cannot open", asGiven_, ::GetLastError());
    }
    RefuseWritingIfReadOnly();
    opened_.locked = Lock();
    return Names(given_, opened_.old);
  }

  // A read-only file is never written in place, even where the system lets the run open it for
  // writing (an administrator under Wine).
  void RefuseWritingIfReadOnly() {
    if ((opened_.old.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    opened_.writable = false;
    opened_.writeError = ERROR_ACCESS_DENIED;
  }

  // Waits for another program that holds the lock. A file system without locks runs without:
  // false then.
  bool Lock() {
    for (;;) {
      OVERLAPPED lockByte{};
      lockByte.Offset = kLockOffset;
      lockByte.OffsetHigh = kLockOffsetHigh;
      if (Calls().lockFileEx(opened_.file.Get(),
                             LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                             &lockByte)) {
        return true;
      }
      const DWORD error = ::GetLastError();
      if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return false;
      if (error != ERROR_LOCK_VIOLATION) Fail("cannot lock", asGiven_, error);
      ::Sleep(static_cast<DWORD>(wait_.Refused().count()));
    }
  }

  std::string_view asGiven_;
  OpenedTarget& opened_;
  std::wstring given_;  // the path as given, full and extended-length
  LockWait wait_;
  bool metHeld_ = false;
  int missingTries_ = 0;
};

}  // namespace

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

std::optional<BY_HANDLE_FILE_INFORMATION> Identity(const std::wstring& path) {
  const Handle now(OpenWithoutAccess(path));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!now.Valid() || !::GetFileInformationByHandle(now.Get(), &info)) return std::nullopt;
  return info;
}

bool Names(const std::wstring& path, const BY_HANDLE_FILE_INFORMATION& file) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> now = Identity(path);
  return now && SameFile(*now, file);
}

void OpenForTheRun(std::string_view asGiven, bool mayBeMissing, OpenedTarget& opened) {
  Opening(asGiven, opened).Run(mayBeMissing);
}

}  // namespace zv::platform
