// The Windows platform layer's shared helpers. Every system call that takes text takes the wide
// (UTF-16) form, but CharUpperBuffA, which upper-cases 8-bit text in the ANSI code page in place
// (code_page_windows.cpp); the program's own text is UTF-8, and the platform layer alone converts
// between the two. Paths
// reach the system in their extended-length form (\\?\C:\..., \\?\UNC\server\share\...), so no
// path is limited to MAX_PATH.

#include "platform/system_windows.h"

#include <algorithm>
#include <climits>

#include "failure.h"

namespace zv::platform {
namespace {

// The system's conversions count in int.
int ConversionLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw Failure("a text of " + std::to_string(size) + " bytes is too long to convert");
  }
  return static_cast<int>(size);
}

}  // namespace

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
  if (IsAscii(text)) return std::string(text);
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

std::wstring WithBackslashes(std::string_view path) {
  std::wstring wide = Wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

std::optional<std::wstring> FullPathName(const std::wstring& path) {
  return GrownAnswer([&](wchar_t* buffer, DWORD size) {
    return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
}

namespace {

// The system's own System32 folder, when the program is a 32-bit one running on 64-bit Windows
// (WOW64); nothing otherwise.
const std::optional<std::wstring>& RedirectedSystemFolder() {
  static const std::optional<std::wstring> folder = []() -> std::optional<std::wstring> {
    BOOL wow64 = FALSE;
    if (!::IsWow64Process(::GetCurrentProcess(), &wow64) || !wow64) return std::nullopt;
    std::optional<std::wstring> windows = GrownAnswer(
        [](wchar_t* buffer, DWORD size) { return ::GetSystemWindowsDirectoryW(buffer, size); });
    if (!windows || windows->empty()) return std::nullopt;
    if (windows->back() != L'\\') windows->push_back(L'\\');
    return *windows + L"System32";
  }();
  return folder;
}

// Under WOW64 the system sends a 32-bit program's paths under System32 to SysWOW64. A full path
// under System32 is given as one under Sysnative, the name by which a 32-bit program reaches the
// folder the user named, so that the file is the one a 64-bit program (such as cmd) sees.
std::wstring Unredirected(std::wstring full) {
  const std::optional<std::wstring>& system = RedirectedSystemFolder();
  if (!system || full.size() < system->size()) return full;
  const auto size = static_cast<int>(system->size());
  const bool under = full.size() == system->size() || full[system->size()] == L'\\';
  if (!under ||
      ::CompareStringOrdinal(full.data(), size, system->data(), size, TRUE) != CSTR_EQUAL) {
    return full;
  }
  constexpr std::size_t kNameSize = 8;  // "System32"
  return full.replace(system->size() - kNameSize, kNameSize, L"Sysnative");
}

}  // namespace

// The form of `path` that every system call here takes: the full path (the system resolves
// "." and ".." and the current folder first, as it would for the short form) made
// extended-length, under Sysnative where WOW64 would send it elsewhere. A device name (NUL, CON)
// stays in the device namespace the system resolved it to; a path the system cannot resolve is
// passed as it is, for the call to report.
std::wstring SystemPath(std::string_view path) {
  const std::wstring given = WithBackslashes(path);
  if (given.starts_with(kExtendedPrefix)) return given;
  const std::optional<std::wstring> full = FullPathName(given);
  if (!full) return given;
  if (full->starts_with(kDevicePrefix) || full->starts_with(kExtendedPrefix)) return *full;
  if (full->starts_with(L"\\\\")) return std::wstring(kExtendedUncPrefix) + full->substr(2);
  return std::wstring(kExtendedPrefix) + Unredirected(*full);
}

// A volume that has no drive letter (mounted in a folder only) has no such path, nor has a file
// of some network file systems: the system answers 0 then.
std::optional<std::wstring> FinalPathOf(HANDLE file) {
  const std::optional<std::wstring> final = GrownAnswer([&](wchar_t* buffer, DWORD size) {
    return ::GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (!final || final->starts_with(kExtendedUncPrefix) || !final->starts_with(kExtendedPrefix)) {
    return final;
  }
  return std::wstring(kExtendedPrefix) + Unredirected(final->substr(kExtendedPrefix.size()));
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
    throw NotARegularFile(asGiven);
  }
}

}  // namespace zv::platform
