#pragma once

// What the Windows sources of the platform layer share: conversions between the program's UTF-8
// and the system's UTF-16 and code pages, system errors, handles, and the form of a path that
// the system calls take. Only the platform layer's Windows sources include this file.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "encoding.h"

namespace zv::platform {

// `text` in code page `codePage` as UTF-16; nothing when `flags` holds MB_ERR_INVALID_CHARS and
// the bytes are no valid text in that code page.
std::optional<std::wstring> ToWide(std::string_view text, UINT codePage, DWORD flags);
// The program's text (UTF-8) for the system.
std::wstring Wide(std::string_view text);
// The system's text as the program's.
std::string Utf8(std::wstring_view wide);
// UTF-16 text in code page `codePage`; nothing when a character has no exact form there.
std::optional<std::string> InCodePage(std::wstring_view wide, UINT codePage);
// The program's text in code page `codePage`; nothing when it is no valid UTF-8 or a character
// has no exact form there.
std::optional<std::string> TextInCodePage(std::string_view text, UINT codePage);
// The code page of the program's console, which cmd also reads batch files in; the OEM code page
// when the program has none.
UINT ConsoleCodePage();

std::string SystemMessage(DWORD error);
[[noreturn]] void Fail(std::string_view what, std::string_view path, DWORD error);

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

inline constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
inline constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";
inline constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// A path with its slashes turned into backslashes: the extended-length form takes no slash.
std::wstring WithBackslashes(std::string_view path);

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

std::optional<std::wstring> FullPathName(const std::wstring& path);
// The form of `path` that every system call here takes: the full path made extended-length.
std::wstring SystemPath(std::string_view path);
// The final path of an open file (extended-length): its long name, in the folder it is in, once
// the links, junctions and short names on the way are followed; under Sysnative where WOW64 would
// send its System32 elsewhere. Nothing when the system cannot tell it.
std::optional<std::wstring> FinalPathOf(HANDLE file);
// The path without its extended-length prefix, as a user would write it.
std::wstring WithoutExtendedPrefix(const std::wstring& path);
bool IsFile(DWORD attributes);
std::optional<std::wstring> ShortPathName(const std::wstring& path);

// A handle that reads and writes nothing: enough to ask what the path names.
HANDLE OpenWithoutAccess(const std::wstring& systemPath);
bool OpensWithoutAccess(const std::wstring& systemPath);
// True when `systemPath` names something other than a file on a disk.
bool NamesOtherThanDiskFile(const std::wstring& systemPath);
void RefuseUnlessDiskFile(const std::wstring& systemPath, std::string_view asGiven);

}  // namespace zv::platform
