// Code pages on Windows: 8-bit text in the ANSI code page, the console's code page for batch
// files, and the system's upper-casing.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alphabets.h"
#include "code_page_text.h"
#include "encoding.h"
#include "failure.h"
#include "platform/code_page.h"
#include "platform/system_windows.h"
#include "text.h"

namespace zv::platform {
namespace {

bool HasMultiByteCharacters(UINT codePage) {
  CPINFO info{};
  return ::GetCPInfo(codePage, &info) && info.MaxCharSize > 1;
}

// A code page of the system, its characters looked up as they are first met.
class SystemCodePage : public CodePageCharacters {
 public:
  explicit SystemCodePage(UINT codePage) : codePage_(codePage) {
    for (int byte = 0; byte < 256; ++byte) {
      lead_[static_cast<std::size_t>(byte)] =
          ::IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(byte));
    }
  }

  bool IsLeadByte(unsigned char byte) override { return lead_[byte]; }

  char16_t ExactUnit(std::string_view bytes) override {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 1) return Cached(singles_, first, bytes);
    std::vector<char16_t>& row = pairs_[first];
    if (row.empty()) row.assign(256, kUnknown);
    return Cached(row, static_cast<unsigned char>(bytes[1]), bytes);
  }

  std::optional<std::string> Encode(std::u16string_view units) override {
    return InCodePage(std::wstring(units.begin(), units.end()), codePage_);
  }

 private:
  static constexpr char16_t kUnknown = 0xFFFF;  // not looked up yet (no character decodes to it)

  template <typename Table>
  char16_t Cached(Table& table, unsigned char index, std::string_view bytes) {
    if (table[index] == kUnknown) table[index] = LookedUp(bytes);
    return table[index];
  }

  // The one UTF-16 unit that `bytes` decode to, when it encodes back to them; else 0.
  char16_t LookedUp(std::string_view bytes) const {
    wchar_t unit = 0;
    if (::MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(),
                              static_cast<int>(bytes.size()), &unit, 1) != 1) {
      return 0;
    }
    char back[4] = {};
    BOOL usedDefault = FALSE;
    const int size = ::WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, &unit, 1, back,
                                           sizeof back, nullptr, &usedDefault);
    const bool same = !usedDefault && size == static_cast<int>(bytes.size()) &&
                      std::string_view(back, static_cast<std::size_t>(size)) == bytes;
    return same && (unit < 0xD800 || unit >= 0xE000) && unit != kUnknown ? unit : 0;
  }

  UINT codePage_;
  std::array<bool, 256> lead_{};
  std::array<char16_t, 256> singles_ = [] {
    std::array<char16_t, 256> unknown{};
    unknown.fill(kUnknown);
    return unknown;
  }();
  std::array<std::vector<char16_t>, 256> pairs_;
};

CodePageCharacters& CharactersOf(CodePage codePage) {
  static SystemCodePage ansi(::GetACP());
  static SystemCodePage oem(::GetOEMCP());
  if (codePage == CodePage::Ansi) return ansi;
  return oem;
}

// 8-bit text of a code page as the program's text; every byte has a form.
std::string CodePageToText(std::string_view bytes, UINT codePage) {
  if (IsAscii(bytes)) return std::string(bytes);
  return Utf8(ToWide(bytes, codePage, 0).value_or(std::wstring()));
}

// The language of the system locale, whose code pages the ANSI and OEM ones are: "cs" of "cs-CZ".
std::string SystemLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (::GetSystemDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return {};
  const std::string tag = Utf8(name);
  return tag.substr(0, tag.find('-'));
}

bool InAlphabet(wchar_t unit, std::wstring_view alphabet) {
  wchar_t small = unit;
  ::CharLowerBuffW(&small, 1);
  return alphabet.find(unit) != std::wstring_view::npos ||
         alphabet.find(small) != std::wstring_view::npos;
}

// What each byte value reads as in a code page of one byte per character.
ByteKinds KindsOf(UINT codePage, std::wstring_view alphabet) {
  ByteKinds kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    const char single[] = {static_cast<char>(byte)};
    wchar_t unit = 0;
    if (::MultiByteToWideChar(codePage, 0, single, 1, &unit, 1) != 1 || !::IsCharAlphaW(unit)) {
      continue;
    }
    std::uint8_t kind = kLetter;
    if (::IsCharLowerW(unit)) kind |= kLowerCase;
    if (::IsCharUpperW(unit)) kind |= kUpperCase;
    if (byte >= 0x80 && InAlphabet(unit, alphabet)) kind |= kOwnLetter;
    kinds[static_cast<std::size_t>(byte)] = kind;
  }
  return kinds;
}

}  // namespace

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
  return CodePageToText(ansi, CP_ACP);
}

std::optional<std::string> TextToAnsi(std::string_view text) {
  return TextInCodePage(text, CP_ACP);
}

std::optional<std::string> TextToUtf8(std::string_view text) {
  return std::string(text);
}

std::string OemToText(std::string_view oem) {
  return CodePageToText(oem, CP_OEMCP);
}

std::optional<std::string> TextToOem(std::string_view text) {
  return TextInCodePage(text, CP_OEMCP);
}

const EightBitReadings* ComparableReadings() {
  static const std::optional<EightBitReadings> readings = []() -> std::optional<EightBitReadings> {
    const UINT ansi = ::GetACP();
    const UINT oem = ::GetOEMCP();
    if (ansi == oem || HasMultiByteCharacters(ansi) || HasMultiByteCharacters(oem)) {
      return std::nullopt;
    }
    const std::wstring alphabet = Wide(AlphabetBeyondAscii(SystemLanguage()));
    return EightBitReadings{KindsOf(oem, alphabet), KindsOf(ansi, alphabet)};
  }();
  return readings ? &*readings : nullptr;
}

CodePageCharacters* AnsiTwoByteCharacters() {
  static const bool multiByte = HasMultiByteCharacters(::GetACP());
  return multiByte ? &CharactersOf(CodePage::Ansi) : nullptr;
}

std::string EightBitToTextExactly(std::string_view bytes, CodePage codePage) {
  return DecodeExactly(bytes, CharactersOf(codePage));
}

std::string EightBitFromTextExactly(std::string_view text, CodePage codePage) {
  return EncodeExactly(text, CharactersOf(codePage));
}

std::optional<std::string> TextToBatchCodePage(std::string_view text) {
  return TextInCodePage(text, ConsoleCodePage());
}

}  // namespace zv::platform
