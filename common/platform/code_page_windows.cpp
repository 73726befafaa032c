// Code pages on Windows: 8-bit text in the ANSI code page, the console's code page for batch
// files, and the system's upper-casing.

#include <algorithm>
#include <optional>
#include <string>

#include "platform/code_page.h"
#include "platform/system_windows.h"
#include "text.h"

namespace zv::platform {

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

// The invariant upper-casing maps unit for unit, as the file systems compare names.
std::string FileNameFolded(std::string_view text) {
  std::wstring wide = Wide(text);
  if (!wide.empty()) {
    const auto size = static_cast<int>(wide.size());
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, wide.data(), size,
                    nullptr, nullptr, 0);
  }
  return AsciiLowered(Utf8(wide));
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

}  // namespace zv::platform
