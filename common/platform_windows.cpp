// The Windows platform layer. Every system call takes the wide (UTF-16) form; the program's own
// text is UTF-8, and this file alone converts between the two. Paths reach the system in their
// extended-length form (\\?\C:\..., \\?\UNC\server\share\...), so no path is limited to MAX_PATH.

#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "failure.h"
#include "platform.h"

namespace zv::platform {
namespace {

// ---- Text

bool IsAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The system's conversions count in int.
int ConversionLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw Failure("a text of " + std::to_string(size) + " bytes is too long to convert");
  }
  return static_cast<int>(size);
}

// `text` in code page `codePage` as UTF-16; nothing when `flags` holds MB_ERR_INVALID_CHARS and
// the bytes are no valid text in that code page.
std::optional<std::wstring> ToWide(std::string_view text, UINT codePage, DWORD flags) {
  if (text.empty()) return std::wstring();
  const int size = ConversionLength(text.size());
  const int length = ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
  return wide;
}

// The program's text (UTF-8) for the system.
std::wstring Wide(std::string_view text) {
  return ToWide(text, CP_UTF8, 0).value_or(std::wstring());
}

// The system's text as the program's.
std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ConversionLength(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

// UTF-16 text in code page `codePage`; nothing when a character has no exact form there (the
// system would otherwise put a look-alike or the default character in its place).
std::optional<std::string> InCodePage(std::wstring_view wide, UINT codePage) {
  if (codePage == CP_UTF8) return Utf8(wide);
  if (wide.empty()) return std::string();
  const int size = ConversionLength(wide.size());
  BOOL usedDefault = FALSE;
  const int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                           nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, text.data(), length,
                        nullptr, &usedDefault);
  if (usedDefault) return std::nullopt;
  return text;
}

// The program's text in code page `codePage`; nothing when it is no valid UTF-8 or a character
// has no exact form there. ASCII is the same text in every code page the tools meet.
std::optional<std::string> TextInCodePage(std::string_view text, UINT codePage) {
  if (IsAsciiText(text)) return std::string(text);
  const std::optional<std::wstring> wide = ToWide(text, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (!wide) return std::nullopt;
  return InCodePage(*wide, codePage);
}

// The code page of the program's console, which cmd also reads batch files in; the OEM code page
// when the program has none (GetConsoleOutputCP then answers 0). It answers for every console the
// program is attached to, also one made without a window (CREATE_NO_WINDOW, as build tools and
// services start console programs), where GetConsoleWindow has no window to give.
UINT ConsoleCodePage() {
  const UINT console = ::GetConsoleOutputCP();
  return console != 0 ? console : ::GetOEMCP();
}

// ---- System errors

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length > 0 ? Utf8(std::wstring_view(text, length)) : "error " + std::to_string(error);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

[[noreturn]] void Fail(std::string_view what, std::string_view path, DWORD error) {
  throw Failure(std::string(what) + " '" + std::string(path) + "': " + SystemMessage(error));
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle) != 0;
  }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    Close();
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// ---- Paths

constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// A path with its slashes turned into backslashes: the extended-length form takes no slash.
std::wstring WithBackslashes(std::string_view path) {
  std::wstring wide = Wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

// Asks a function of the GetFullPathNameW kind for its answer, growing the buffer while the
// answer does not fit. Nothing when the call fails.
template <typename Query>
std::optional<std::wstring> GrownAnswer(Query query) {
  DWORD size = query(nullptr, 0);
  for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
    std::wstring answer(size, L'\0');
    const DWORD length = query(answer.data(), size);
    if (length == 0) return std::nullopt;
    if (length < size) {
      answer.resize(length);
      return answer;
    }
    size = length;
  }
  return std::nullopt;
}

std::optional<std::wstring> FullPathName(const std::wstring& path) {
  return GrownAnswer([&](wchar_t* buffer, DWORD size) {
    return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
}

// The form of `path` that every system call here takes: the full path (the system resolves
// "." and ".." and the current folder first, as it would for the short form) made
// extended-length. A device name (NUL, CON) stays in the device namespace the system resolved it
// to; a path the system cannot resolve is passed as it is, for the call to report.
std::wstring SystemPath(std::string_view path) {
  const std::wstring given = WithBackslashes(path);
  if (given.starts_with(kExtendedPrefix)) return given;
  const std::optional<std::wstring> full = FullPathName(given);
  if (!full) return given;
  if (full->starts_with(kDevicePrefix) || full->starts_with(kExtendedPrefix)) return *full;
  if (full->starts_with(L"\\\\")) return std::wstring(kExtendedUncPrefix) + full->substr(2);
  return std::wstring(kExtendedPrefix) + *full;
}

// The path without its extended-length prefix, as a user would write it.
std::wstring WithoutExtendedPrefix(const std::wstring& path) {
  if (path.starts_with(kExtendedUncPrefix)) {
    return L"\\\\" + path.substr(kExtendedUncPrefix.size());
  }
  if (path.starts_with(kExtendedPrefix)) return path.substr(kExtendedPrefix.size());
  return path;
}

bool IsFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::wstring> ShortPathName(const std::wstring& path) {
  return GrownAnswer(
      [&](wchar_t* buffer, DWORD size) { return ::GetShortPathNameW(path.c_str(), buffer, size); });
}

// ---- Temporary files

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

bool IsHighSurrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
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

// ---- What a path names

// A handle that reads and writes nothing: enough to ask what the path names. Directories open too.
HANDLE OpenWithoutAccess(const std::wstring& systemPath) {
  return ::CreateFileW(systemPath.c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool OpensWithoutAccess(const std::wstring& systemPath) {
  return Handle(OpenWithoutAccess(systemPath)).Valid();
}

// True when `systemPath` names something other than a file on a disk: a device name (NUL, CON,
// COM1, \\.\...), which the system resolves into the device namespace; a directory; or a handle
// of another kind (a console, a pipe, a character device reached by an extended-length path).
// A path that cannot be opened is left to the read or write that follows, which reports it.
bool NamesOtherThanDiskFile(const std::wstring& systemPath) {
  if (systemPath.starts_with(kDevicePrefix)) return true;
  const Handle entry(OpenWithoutAccess(systemPath));
  if (!entry.Valid()) return false;
  if (::GetFileType(entry.Get()) != FILE_TYPE_DISK) return true;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(entry.Get(), &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

void RefuseUnlessDiskFile(const std::wstring& systemPath, std::string_view asGiven) {
  if (NamesOtherThanDiskFile(systemPath)) {
    throw Failure("'" + std::string(asGiven) + "' is not a regular file; it is left as it is");
  }
}

// ---- Registry

// Closes an open registry key when it goes out of scope.
class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() { ::RegCloseKey(key_); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY Get() const { return key_; }

 private:
  HKEY key_;
};

// A value that keeps growing between the size query and the read is given up after this many
// reads.
constexpr int kValueReads = 8;

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

// What one view of the registry holds: the value's text, or none; `absent` when the key or the
// value is not there at all (rather than unreadable or no text).
struct RegistryRead {
  std::optional<std::wstring> text;
  bool absent = false;
};

// `text` with its %VARIABLES% expanded from the environment; as it is when that fails.
std::wstring Expanded(const std::wstring& text) {
  DWORD size = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
    std::wstring expanded(size, L'\0');
    const DWORD length = ::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
    if (length == 0) break;
    if (length <= size) {
      expanded.resize(length - 1);  // the count holds the terminating NUL
      return expanded;
    }
    size = length;
  }
  return text;
}

// The text of a string value, up to its first NUL: a terminating NUL is dropped when it is there,
// and a value stored without one keeps its last character. An expandable value is expanded.
RegistryRead TextValue(HKEY key, const std::wstring& name) {
  DWORD type = 0;
  DWORD size = 0;
  const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (status == ERROR_FILE_NOT_FOUND) return {.text = std::nullopt, .absent = true};
  if (status != ERROR_SUCCESS || !IsTextType(type)) return {};
  for (int read = 0; read < kValueReads; ++read) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    const auto capacity = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD got = capacity;
    const LSTATUS readStatus = ::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE*>(data.data()), &got);
    if (readStatus == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (readStatus != ERROR_SUCCESS || !IsTextType(type)) return {};
    data.resize(std::min(got, capacity) / sizeof(wchar_t));
    data.resize(std::min(data.size(), data.find(L'\0')));
    return {.text = type == REG_EXPAND_SZ ? Expanded(data) : data, .absent = false};
  }
  return {};
}

// The value in one view of HKEY_LOCAL_MACHINE, with read access only: a lookup must not need
// administrator rights.
RegistryRead ValueInView(const std::wstring& keyPath, const std::wstring& valueName, REGSAM view) {
  HKEY opened = nullptr;
  const LSTATUS status =
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | view, &opened);
  if (status != ERROR_SUCCESS)
    return {.text = std::nullopt, .absent = status == ERROR_FILE_NOT_FOUND};
  const RegistryKey key(opened);
  return TextValue(key.Get(), valueName);
}

// ---- Console

// Writes a line to standard output when that is a console window, as wide text, which shows
// every character whatever the console's code page. False when standard output is no console.
bool WroteToConsoleWindow(std::string_view text) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) {
    return false;
  }
  std::fflush(stdout);
  const std::wstring line = Wide(text) + L"\r\n";
  // Written in pieces that keep every surrogate pair whole.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t piece = std::min(line.size() - at, kPiece);
    if (at + piece < line.size() && IsHighSurrogate(line[at + piece - 1])) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(output, line.data() + at, static_cast<DWORD>(piece), &written, nullptr) ||
        written == 0) {
      break;
    }
    at += written;
  }
  return true;
}

}  // namespace

Args ProgramArguments(int, char**) {
  std::vector<std::string> words = SplitCommandLine(Utf8(::GetCommandLineW()));
  if (!words.empty()) words.erase(words.begin());
  return Args(std::move(words));
}

// A device (NUL, CON) has no attributes to ask for: it exists when it opens.
bool FileExists(std::string_view path) {
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.starts_with(kDevicePrefix)) return OpensWithoutAccess(systemPath);
  return IsFile(::GetFileAttributesW(systemPath.c_str()));
}

void RefuseUnlessRegularFile(std::string_view path) {
  RefuseUnlessDiskFile(SystemPath(path), path);
}

void ForEachFileIn(std::string_view folder, const std::function<void(std::string_view)>& visit) {
  std::string pattern(folder);
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/')) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      ::FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &entry,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    Fail("cannot list the folder", folder, error);
  }
  const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, ::FindClose);
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(Utf8(entry.cFileName));
  } while (::FindNextFileW(search, &entry));
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) Fail("cannot list the folder", folder, error);
}

struct InputFile::State {
  std::string asGiven;
  Handle file;
  std::uint64_t size = 0;
};

// Others may read the file meanwhile, but not change it.
InputFile::InputFile(std::string_view path) : state_(std::make_unique<State>()) {
  state_->asGiven = path;
  state_->file.Reset(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!state_->file.Valid()) Fail("cannot open", path, ::GetLastError());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(state_->file.Get(), &size)) Fail("cannot read", path, ::GetLastError());
  state_->size = static_cast<std::uint64_t>(size.QuadPart);
}

InputFile::~InputFile() = default;

std::uint64_t InputFile::SizeWhenOpened() const {
  return state_->size;
}

void InputFile::Rewind() {
  if (!::SetFilePointerEx(state_->file.Get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    Fail("cannot read", state_->asGiven, ::GetLastError());
  }
}

std::size_t InputFile::Read(char* data, std::size_t size) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(state_->file.Get(), data, wanted, &got, nullptr)) {
    Fail("cannot read", state_->asGiven, ::GetLastError());
  }
  return got;
}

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

// The 32-bit view first, where the 32-bit application records its folder; the 64-bit view when
// the key or the value is not there.
std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue) {
  const std::wstring key = Wide(keyPath);
  const std::wstring name = Wide(valueName);
  RegistryRead value = ValueInView(key, name, KEY_WOW64_32KEY);
  if (value.absent) value = ValueInView(key, name, KEY_WOW64_64KEY);
  return value.text ? Utf8(*value.text) : std::string(defaultValue);
}

// CharUpperBuffA folds the ASCII letters in every code page (i to I even for Turkish) and works in
// place, so the positions stay; it is left to handle double-byte code pages whole.
std::string LocaleUppered(std::string_view text) {
  std::string upper(text);
  for (std::size_t at = 0; at < upper.size();) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(upper.size() - at, 1u << 30));
    ::CharUpperBuffA(upper.data() + at, chunk);
    at += chunk;
  }
  return upper;
}

std::u16string LocaleUppered(std::u16string_view text) {
  std::wstring upper(text.begin(), text.end());
  if (!upper.empty()) ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return std::u16string(upper.begin(), upper.end());
}

std::string AnsiToText(std::string_view ansi) {
  if (IsAsciiText(ansi)) return std::string(ansi);
  return Utf8(ToWide(ansi, CP_ACP, 0).value_or(std::wstring()));
}

std::optional<std::string> TextToAnsi(std::string_view text) {
  return TextInCodePage(text, CP_ACP);
}

std::optional<std::string> TextToUtf8(std::string_view text) {
  return std::string(text);
}

std::optional<std::string> TextToBatchCodePage(std::string_view text) {
  return TextInCodePage(text, ConsoleCodePage());
}

// The short name of the path as given (a relative path stays relative); a path too long for
// that is asked for in its extended-length form, and the answer given without the prefix.
std::optional<std::string> AsciiPathOf(std::string_view path) {
  std::optional<std::wstring> shortPath = ShortPathName(WithBackslashes(path));
  if (!shortPath) {
    shortPath = ShortPathName(SystemPath(path));
    if (shortPath) shortPath = WithoutExtendedPrefix(*shortPath);
  }
  if (!shortPath || shortPath->empty() ||
      !std::all_of(shortPath->begin(), shortPath->end(), [](wchar_t c) { return c < 0x80; })) {
    return std::nullopt;
  }
  return Utf8(*shortPath);
}

// Redirected output gets today's bytes: the C library's text-mode stdout ends the line with
// CR LF; a line the console's code page cannot hold goes out as UTF-8 rather than with '?'.
void WriteLine(std::string_view text) {
  if (WroteToConsoleWindow(text)) return;
  const std::string bytes = TextInCodePage(text, ConsoleCodePage()).value_or(std::string(text));
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace zv::platform
