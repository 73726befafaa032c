// Saving a file's new content on Windows: a temporary file beside it, flushed, then put in its
// place by ReplaceFileW.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "failure.h"
#include "platform/save.h"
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
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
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

}  // namespace

struct FileReplacement::State {
  std::string asGiven;
  std::wstring target;  // full and extended-length: ReplaceFileW needs a full path
  std::wstring temporary;
  Handle file;
  bool committed = false;

  ~State() {
    file.Close();
    if (temporary.empty() || committed) return;
    ::DeleteFileW(temporary.c_str());
    TemporaryFiles::Forget(temporary);
  }
};

FileReplacement::FileReplacement(std::string_view target) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.asGiven = target;
  s.target = SystemPath(target);
  RefuseUnlessDiskFile(s.target, target);
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::wstring temporary = TemporaryPathBeside(s.target);
    s.file.Reset(TemporaryFiles::Create(temporary));
    if (s.file.Valid()) {
      s.temporary = std::move(temporary);
      return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      Fail("cannot create a file in the folder of", target, error);
    }
  }
  Fail("cannot create a file in the folder of", target, ERROR_FILE_EXISTS);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::Write(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(state_->file.Get(), data, chunk, &put, nullptr)) {
      Fail("cannot write", state_->asGiven, ::GetLastError());
    }
    data += put;
    size -= put;
  }
}

void FileReplacement::CopyFrom(std::string_view source, std::uint64_t size) {
  CopyByReading(source, size, *this);
}

// The new content is flushed to the disk before it takes the target's place, and the move is
// written through, so that after a power cut the target holds the old content or the new one.
void FileReplacement::Commit() {
  State& s = *state_;
  if (!::FlushFileBuffers(s.file.Get())) Fail("cannot write", s.asGiven, ::GetLastError());
  if (!s.file.Close()) Fail("cannot write", s.asGiven, ::GetLastError());
  // ReplaceFile keeps the target's attributes and security; a new file is simply moved in place.
  const bool replaced =
      IsFile(::GetFileAttributesW(s.target.c_str()))
          ? ::ReplaceFileW(s.target.c_str(), s.temporary.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
          : ::MoveFileExW(s.temporary.c_str(), s.target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!replaced) Fail("cannot replace", s.asGiven, ::GetLastError());
  s.committed = true;
  TemporaryFiles::Forget(s.temporary);
}

}  // namespace zv::platform
