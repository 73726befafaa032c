#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "failure.h"
#include "platform.h"

namespace zv::platform {
namespace {

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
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

std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  if (separator == std::string::npos) return ".";
  return path.substr(0, separator + 1);
}

// The absolute form of `path` (ReplaceFileA does not accept every relative one).
std::string FullPath(const std::string& path) {
  const DWORD size = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) Fail("cannot resolve", path, ::GetLastError());
  std::string full(size, '\0');
  const DWORD length = ::GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) Fail("cannot resolve", path, ::GetLastError());
  full.resize(length);
  return full;
}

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

// The text of a string value, up to its first NUL: a terminating NUL is dropped when it is there,
// and a value stored without one keeps its last character.
std::optional<std::string> TextValue(HKEY key, const std::string& name) {
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      !IsTextType(type)) {
    return std::nullopt;
  }
  for (int read = 0; read < kValueReads; ++read) {
    std::string data(size, '\0');
    DWORD got = size;
    const LSTATUS status = ::RegQueryValueExA(key, name.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(data.data()), &got);
    if (status == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (status != ERROR_SUCCESS || !IsTextType(type)) return std::nullopt;
    data.resize(std::min(got, size));
    return data.substr(0, data.find('\0'));
  }
  return std::nullopt;
}

}  // namespace

Args ProgramArguments(int, char**) {
  std::vector<std::string> words = SplitCommandLine(::GetCommandLineA());
  if (!words.empty()) words.erase(words.begin());
  return Args(std::move(words));
}

bool FileExists(std::string_view path) {
  const DWORD attributes = ::GetFileAttributesA(std::string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void ForEachFileIn(std::string_view folder, const std::function<void(std::string_view)>& visit) {
  std::string pattern(folder);
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  pattern += "*.*";
  WIN32_FIND_DATAA entry;
  const HANDLE search = ::FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    Fail("cannot list the folder", folder, error);
  }
  const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, ::FindClose);
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(entry.cFileName);
  } while (::FindNextFileA(search, &entry));
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) Fail("cannot list the folder", folder, error);
}

struct InputFile::State {
  std::string asGiven;
  Handle file;
  std::uint64_t size = 0;
};

InputFile::InputFile(std::string_view path) : state_(std::make_unique<State>()) {
  state_->asGiven = path;
  state_->file.Reset(::CreateFileA(state_->asGiven.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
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
  std::string target;
  std::string temporary;
  Handle file;
  bool committed = false;

  ~State() {
    file.Close();
    if (!temporary.empty() && !committed) ::DeleteFileA(temporary.c_str());
  }
};

FileReplacement::FileReplacement(std::string_view target) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.asGiven = target;
  s.target = FullPath(s.asGiven);
  char temporary[MAX_PATH + 1] = {};
  if (::GetTempFileNameA(FolderOf(s.target).c_str(), "zvt", 0, temporary) == 0) {
    Fail("cannot create a file in the folder of", target, ::GetLastError());
  }
  s.temporary = temporary;
  s.file.Reset(::CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!s.file.Valid()) Fail("cannot write", target, ::GetLastError());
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

void FileReplacement::Commit() {
  State& s = *state_;
  if (!s.file.Close()) Fail("cannot write", s.asGiven, ::GetLastError());
  // ReplaceFile keeps the target's attributes and security; a new file is simply moved in place.
  const bool replaced =
      FileExists(s.target)
          ? ::ReplaceFileA(s.target.c_str(), s.temporary.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
          : ::MoveFileExA(s.temporary.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!replaced) Fail("cannot replace", s.asGiven, ::GetLastError());
  s.committed = true;
}

std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue) {
  // Read access in the 32-bit view, where the 32-bit application records its folder: a lookup
  // must not need administrator rights.
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(keyPath).c_str(), 0,
                      KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) {
    return std::string(defaultValue);
  }
  const RegistryKey key(opened);
  return TextValue(key.Get(), std::string(valueName)).value_or(std::string(defaultValue));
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

}  // namespace zv::platform

namespace zv::platform {
namespace {

std::wstring ToWide(std::string_view text, UINT codePage) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string FromWide(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

std::string NarrowToUtf8(std::string_view text) {
  return FromWide(ToWide(text, CP_ACP), CP_UTF8);
}

std::string Utf8ToNarrow(std::string_view utf8) {
  return FromWide(ToWide(utf8, CP_UTF8), CP_ACP);
}

std::u16string LocaleUppered(std::u16string_view text) {
  std::wstring upper(text.begin(), text.end());
  if (!upper.empty()) ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return std::u16string(upper.begin(), upper.end());
}

}  // namespace zv::platform
