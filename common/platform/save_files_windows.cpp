// The files the Windows save makes beside its target, and copies between open files.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "byte_buffer.h"
#include "platform/save_calls_windows.h"
#include "platform/save_steps_windows.h"
#include "random_names.h"

namespace zv::platform {
namespace {

// A file system keeps at most this many UTF-16 units in one name.
constexpr std::size_t kLongestName = 255;
constexpr std::wstring_view kTemporaryMark = L".zvt";
constexpr std::wstring_view kBackupSuffix = L".zv-old";
constexpr std::size_t kRandomDigits = 8;
constexpr std::size_t kMostAtOnce = 1u << 20;
// Creating a file under a name that is taken is tried again with a new name.
constexpr int kNameTries = 64;

// The lowest eight hexadecimal digits of `value`.
std::wstring HexDigits(std::uint64_t value) {
  const std::string digits = zv::HexDigits(value, kRandomDigits);
  return std::wstring(digits.begin(), digits.end());
}

std::size_t NameStart(const std::wstring& path) {
  return path.find_last_of(L'\\') + 1;
}

// The first `kept` units of `name`, one fewer where the last would split a surrogate pair.
std::wstring_view Cut(std::wstring_view name, std::size_t kept) {
  kept = std::min(name.size(), kept);
  if (kept > 0 && IsHighSurrogate(name[kept - 1])) --kept;
  return name.substr(0, kept);
}

}  // namespace

namespace {

// The name of the temporary files of `target` up to their random digits: the target's name, cut
// so that the whole stays a valid name, and ".zvt".
std::wstring TemporaryNameStart(const std::wstring& target) {
  const std::wstring_view name = std::wstring_view(target).substr(NameStart(target));
  const std::size_t room = kLongestName - kTemporaryMark.size() - kRandomDigits;
  return std::wstring(Cut(name, room)).append(kTemporaryMark);
}

bool IsHexDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
}

}  // namespace

std::wstring TemporaryPathBeside(const std::wstring& target) {
  return target.substr(0, NameStart(target)) + TemporaryNameStart(target) +
         HexDigits(RandomNameBits());
}

std::wstring TemporaryPatternBeside(const std::wstring& target) {
  return target.substr(0, NameStart(target)) + TemporaryNameStart(target) + L"*";
}

bool IsTemporaryNameOf(const std::wstring& target, std::wstring_view name) {
  const std::wstring start = TemporaryNameStart(target);
  if (name.size() != start.size() + kRandomDigits) return false;
  const std::wstring_view digits = name.substr(start.size());
  return ::CompareStringOrdinal(name.data(), static_cast<int>(start.size()), start.data(),
                                static_cast<int>(start.size()), TRUE) == CSTR_EQUAL &&
         std::all_of(digits.begin(), digits.end(), IsHexDigit);
}

// Where ".NAME.zv-old" would be too long, the name is cut and a hash of the whole name follows.
std::wstring BackupPathBeside(const std::wstring& target) {
  const std::size_t nameStart = NameStart(target);
  const std::wstring_view name = std::wstring_view(target).substr(nameStart);
  std::wstring path = target.substr(0, nameStart) + L".";
  if (1 + name.size() + kBackupSuffix.size() <= kLongestName) {
    return path.append(name).append(kBackupSuffix);
  }
  const std::size_t room = kLongestName - 1 - kBackupSuffix.size() - 1 - kRandomDigits;
  return path.append(Cut(name, room)).append(L"~").append(HexDigits(NameHash(Utf8(name)))) +
         std::wstring(kBackupSuffix);
}

std::string ShownBeside(std::string_view shownFolder, const std::wstring& path) {
  return std::string(shownFolder) + Utf8(std::wstring_view(path).substr(NameStart(path)));
}

// ---- Temporary files

namespace {

// The names live in fixed buffers, and a lock keeps the handler from reading one half written.
// An extended-length path holds at most 32767 units.
std::array<std::array<wchar_t, 32768>, 4> names{};
SRWLOCK namesLock = SRWLOCK_INIT;
SRWLOCK commitLock = SRWLOCK_INIT;
bool listening = false;

class Locked {
 public:
  explicit Locked(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
  ~Locked() { ::ReleaseSRWLockExclusive(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SRWLOCK& lock_;
};

// Both locks stay taken: the process is ending, and no new file is to appear.
BOOL WINAPI OnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    ::AcquireSRWLockExclusive(&commitLock);
    ::AcquireSRWLockExclusive(&namesLock);
    for (const auto& name : names) {
      if (name[0] != L'\0') ::DeleteFileW(name.data());
    }
  }
  return FALSE;
}

// The system keeps a handler once for every time it is added.
void Listen(bool on) {
  if (on != listening) ::SetConsoleCtrlHandler(OnInterrupt, on ? TRUE : FALSE);
  listening = on;
}

void Record(const std::wstring& path) {
  for (auto& name : names) {
    if (name[0] == L'\0' && path.size() < name.size()) {
      std::copy(path.begin(), path.end(), name.begin());
      name[path.size()] = L'\0';
      Listen(true);
      return;
    }
  }
}

}  // namespace

HANDLE TemporaryFiles::Create(const std::wstring& path) {
  const Locked locked(namesLock);
  const HANDLE file = Calls().createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) Record(path);
  return file;
}

void TemporaryFiles::Renamed(const std::wstring& from, const std::wstring& to) {
  Forget(from);
  const Locked locked(namesLock);
  Record(to);
}

void TemporaryFiles::Forget(const std::wstring& path) {
  const Locked locked(namesLock);
  for (auto& name : names) {
    if (path == name.data()) name[0] = L'\0';
  }
  if (std::all_of(names.begin(), names.end(), [](const auto& name) { return name[0] == L'\0'; })) {
    Listen(false);
  }
}

HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& name) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    name = TemporaryPathBeside(target);
    const HANDLE created = TemporaryFiles::Create(name);
    if (created != INVALID_HANDLE_VALUE) return created;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  name.clear();
  return INVALID_HANDLE_VALUE;
}

TemporaryFiles::InterruptsWait::InterruptsWait() {
  ::AcquireSRWLockExclusive(&commitLock);
}

TemporaryFiles::InterruptsWait::~InterruptsWait() {
  ::ReleaseSRWLockExclusive(&commitLock);
}

// ---- Copies

bool ReadAt(HANDLE file, std::uint64_t offset, char* data, std::size_t size, std::size_t& got) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  got = 0;
  if (!Calls().readFile(file, data, static_cast<DWORD>(NextChunk(size, 1u << 30)), &read, &at)) {
    return ::GetLastError() == ERROR_HANDLE_EOF;
  }
  got = read;
  return true;
}

namespace {

bool WriteAllAt(HANDLE file, std::uint64_t offset, const char* data, std::size_t size) {
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    if (!Calls().writeFile(file, data, static_cast<DWORD>(NextChunk(size, 1u << 30)), &put, &at)) {
      return false;
    }
    if (put == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += put;
    size -= put;
    offset += put;
  }
  return true;
}

bool CutAt(HANDLE file, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return Calls().setFileInformation(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

}  // namespace

bool CopyWhole(HANDLE from, std::uint64_t size, HANDLE to, bool& written) {
  ByteBuffer buffer(std::max<std::size_t>(NextChunk(size, kMostAtOnce), 1));
  for (std::uint64_t offset = 0; offset < size;) {
    std::size_t got = 0;
    if (!ReadAt(from, offset, buffer.Data(), NextChunk(size - offset, buffer.Size()), got)) {
      return false;
    }
    if (got == 0) {
      ::SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    written = true;
    if (!WriteAllAt(to, offset, buffer.Data(), got)) return false;
    offset += got;
  }
  written = true;
  return CutAt(to, size) && Calls().flushFileBuffers(to);
}

}  // namespace zv::platform
