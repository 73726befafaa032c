// Saving a file's new content on Windows: the contract is at the top of save.h. Here a rewrite is
// always a temporary file beside the target, flushed, then put in its place by ReplaceFileW.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "byte_buffer.h"
#include "failure.h"
#include "platform/save.h"
#include "platform/save_calls_windows.h"
#include "platform/system_windows.h"

namespace zv::platform {
namespace {

// A file system keeps at most this many UTF-16 units in one name.
constexpr std::size_t kLongestName = 255;
constexpr std::wstring_view kTemporaryMark = L".zvt";
constexpr std::size_t kRandomDigits = 8;
// Creating a temporary file under a name that is taken is tried again with a new name.
constexpr int kTemporaryNameTries = 64;

// Random bits for the names of temporary files (splitmix64, seeded from the clock and the
// process). They need to differ, not to be unpredictable: a taken name is simply tried again.
std::uint32_t RandomBits() {
  static std::uint64_t state = [] {
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    return static_cast<std::uint64_t>(counter.QuadPart) ^
           (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32);
  }();
  state += 0x9E3779B97F4A7C15u;
  std::uint64_t mixed = state;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
  return static_cast<std::uint32_t>(mixed ^ (mixed >> 31));
}

std::wstring HexDigits(std::uint32_t value) {
  std::wstring digits(kRandomDigits, L'0');
  for (std::size_t at = kRandomDigits; at-- > 0; value >>= 4) {
    digits[at] = L"0123456789abcdef"[value & 15];
  }
  return digits;
}

// A name for a temporary file beside `target`: the target's name, ".zvt" and random digits. A
// long name is cut (never inside a surrogate pair) so that the whole stays a valid name.
std::wstring TemporaryPathBeside(const std::wstring& target) {
  const std::size_t nameStart = target.find_last_of(L'\\') + 1;
  const std::size_t room = kLongestName - kTemporaryMark.size() - kRandomDigits;
  std::size_t kept = std::min(target.size() - nameStart, room);
  if (kept > 0 && IsHighSurrogate(target[nameStart + kept - 1])) --kept;
  return target.substr(0, nameStart + kept) + std::wstring(kTemporaryMark) +
         HexDigits(RandomBits());
}

// Temporary files that an interrupted run must not leave behind. Ctrl+C, Ctrl+Break and a closed
// console call OnInterrupt on a thread of its own, which removes them and leaves the rest to the
// default handler, which ends the process. The names live in fixed buffers, and a lock keeps the
// handler from reading one half written.
class TemporaryFiles {
 public:
  // Creates the new file `path` for writing and records it, under the lock, so that an interrupt
  // never finds it created but not recorded. It may be removed while it is open, as the handler
  // does. Invalid when it cannot be created (GetLastError tells why).
  static HANDLE Create(const std::wstring& path) {
    const Locked locked;
    const HANDLE file = Calls().createFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) Record(path);
    return file;
  }

  // Once the file has taken the target's place or is removed.
  static void Forget(const std::wstring& path) {
    const Locked locked;
    for (auto& name : names_) {
      if (path == name.data()) name[0] = L'\0';
    }
    if (std::all_of(names_.begin(), names_.end(),
                    [](const auto& name) { return name[0] == L'\0'; })) {
      Listen(false);
    }
  }

 private:
  class Locked {
   public:
    Locked() { ::AcquireSRWLockExclusive(&lock_); }
    ~Locked() { ::ReleaseSRWLockExclusive(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
  };

  static void Record(const std::wstring& path) {
    for (auto& name : names_) {
      if (name[0] == L'\0' && path.size() < name.size()) {
        std::copy(path.begin(), path.end(), name.begin());
        name[path.size()] = L'\0';
        Listen(true);
        return;
      }
    }
  }

  // The system keeps a handler once for every time it is added.
  static void Listen(bool on) {
    if (on != listening_) ::SetConsoleCtrlHandler(OnInterrupt, on ? TRUE : FALSE);
    listening_ = on;
  }

  // The lock stays taken: the process is ending, and no new temporary file is to appear.
  static BOOL WINAPI OnInterrupt(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
      ::AcquireSRWLockExclusive(&lock_);
      for (const auto& name : names_) {
        if (name[0] != L'\0') ::DeleteFileW(name.data());
      }
    }
    return FALSE;
  }

  // An extended-length path holds at most 32767 units.
  static inline std::array<std::array<wchar_t, 32768>, 4> names_{};
  static inline SRWLOCK lock_ = SRWLOCK_INIT;
  static inline bool listening_ = false;
};
// A far byte of the file, never read or written, whose lock stands for the whole file's.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffset = 0xFFFFFFFE;
// How often a commit is tried again after the system refused it while the target was open.
constexpr int kReplaceTries = 20;
constexpr DWORD kReplacePause = 50;  // milliseconds

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// Errors of a replace that another handle on the target may cause.
bool MayPassOnceReleased(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

struct EditedFile::State {
  std::string asGiven;
  std::wstring target;  // full and extended-length: ReplaceFileW needs a full path
  Handle file;
  BY_HANDLE_FILE_INFORMATION old{};
  bool exists = false;
  std::optional<std::string> leftoverBackup;  // a rewrite is never made in place here
  std::wstring temporary;
  Handle content;
  bool committed = false;

  ~State() {
    content.Close();
    if (temporary.empty() || committed) return;
    Calls().deleteFile(temporary.c_str());
    TemporaryFiles::Forget(temporary);
  }

  // Others may read the file while it is open, and move or delete it, but not write it.
  void Open(Presence presence) {
    target = SystemPath(asGiven);
    RefuseUnlessDiskFile(target, asGiven);
    for (int attempt = 0;; ++attempt) {
      file.Reset(Calls().createFile(target.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
      exists = file.Valid();
      if (!exists) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND && presence == Presence::Optional) return;
        Fail("cannot open", asGiven, error);
      }
      RefuseUnlessDiskFile(target, asGiven);
      if (!::GetFileInformationByHandle(file.Get(), &old)) {
        Fail("cannot open", asGiven, ::GetLastError());
      }
      Lock();
      if (StillNamed()) return;
      if (attempt == kTemporaryNameTries) Fail("cannot open", asGiven, ERROR_SHARING_VIOLATION);
    }
  }

  // Waits for another run that holds the lock. A file system without locks runs without.
  void Lock() const {
    OVERLAPPED lockByte = At(0);
    lockByte.Offset = kLockOffset;
    lockByte.OffsetHigh = kLockOffsetHigh;
    if (Calls().lockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockByte)) return;
    const DWORD error = ::GetLastError();
    if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
      Fail("cannot lock", asGiven, error);
    }
  }

  // Whether the path still names the open file.
  bool StillNamed() const {
    const Handle now(OpenWithoutAccess(target));
    BY_HANDLE_FILE_INFORMATION info{};
    return now.Valid() && ::GetFileInformationByHandle(now.Get(), &info) && SameFile(info, old);
  }

  void MakeContent() {
    if (content.Valid()) return;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
      std::wstring name = TemporaryPathBeside(target);
      content.Reset(TemporaryFiles::Create(name));
      if (content.Valid()) {
        temporary = std::move(name);
        return;
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        Fail("cannot create a file in the folder of", asGiven, error);
      }
    }
    Fail("cannot create a file in the folder of", asGiven, ERROR_FILE_EXISTS);
  }

  // The new content is flushed to the disk before it takes the target's place, and the move is
  // written through, so that after a power cut the target holds the old content or the new one.
  // ReplaceFileW keeps the target's attributes and security; a new file is simply moved in place.
  void Commit() {
    MakeContent();
    if (!Calls().flushFileBuffers(content.Get())) Fail("cannot write", asGiven, ::GetLastError());
    if (!content.Close()) Fail("cannot write", asGiven, ::GetLastError());
    if (exists && !StillNamed()) {
      throw Failure("'" + asGiven +
                    "' was replaced by another program during the run; it is left as that "
                    "program made it");
    }
    const DWORD error = exists ? Replace() : MoveIn();
    if (error != ERROR_SUCCESS) Fail("cannot replace", asGiven, error);
    committed = true;
    TemporaryFiles::Forget(temporary);
  }

  // Replaces the target while it is still open and locked; where the system refuses that, once
  // it is let go, tried again for a moment while another program holds it.
  DWORD Replace() {
    for (int attempt = 0; attempt < kReplaceTries; ++attempt) {
      if (Calls().replaceFile(target.c_str(), temporary.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return ERROR_SUCCESS;
      }
      const DWORD error = ::GetLastError();
      if (!MayPassOnceReleased(error)) return error;
      if (file.Valid()) {
        file.Close();
      } else if (attempt + 1 == kReplaceTries || !IsFile(::GetFileAttributesW(target.c_str()))) {
        return error;
      } else {
        ::Sleep(kReplacePause);
      }
    }
    return ERROR_SHARING_VIOLATION;
  }

  DWORD MoveIn() const {
    return Calls().moveFileEx(temporary.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ERROR_SUCCESS
               : ::GetLastError();
  }

  void WriteContent(const char* data, std::size_t size) {
    MakeContent();
    while (size > 0) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!Calls().writeFile(content.Get(), data, chunk, &put, nullptr)) {
        Fail("cannot write", asGiven, ::GetLastError());
      }
      data += put;
      size -= put;
    }
  }
};

EditedFile::EditedFile(std::string_view path, Presence presence)
    : state_(std::make_unique<State>()) {
  state_->asGiven = path;
  state_->Open(presence);
}

EditedFile::~EditedFile() = default;

const std::optional<std::string>& EditedFile::LeftoverBackup() const {
  return state_->leftoverBackup;
}

std::uint64_t EditedFile::OldSize() const {
  if (!state_->exists) return 0;
  return (static_cast<std::uint64_t>(state_->old.nFileSizeHigh) << 32) | state_->old.nFileSizeLow;
}

std::size_t EditedFile::ReadOld(std::uint64_t offset, char* data, std::size_t size) {
  if (!state_->exists) return 0;
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!Calls().readFile(state_->file.Get(), data, wanted, &got, &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    Fail("cannot read", state_->asGiven, error);
  }
  return got;
}

void EditedFile::Write(const char* data, std::size_t size) {
  state_->WriteContent(data, size);
}

void EditedFile::WriteOldStart(std::uint64_t size) {
  ByteBuffer buffer(NextChunk(size, 1 << 20));
  for (std::uint64_t offset = 0; offset < size;) {
    const std::size_t got = ReadOld(offset, buffer.Data(), NextChunk(size - offset, buffer.Size()));
    if (got == 0) throw Failure("'" + state_->asGiven + "' changed while it was read");
    state_->WriteContent(buffer.Data(), got);
    offset += got;
  }
}

void EditedFile::Commit() {
  state_->Commit();
}

}  // namespace zv::platform
