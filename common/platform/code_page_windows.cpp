// Code pages on Windows: 8-bit text in the ANSI code page, the console's code page for batch
// files, and the system's upper-casing.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "encoding.h"
#include "failure.h"
#include "platform/code_page.h"
#include "platform/system_windows.h"
#include "text.h"

namespace zv::platform {
namespace {

UINT CodePageNumber(CodePage codePage) {
  return codePage == CodePage::Ansi ? ::GetACP() : ::GetOEMCP();
}

bool HasMultiByteCharacters(UINT codePage) {
  CPINFO info{};
  return ::GetCPInfo(codePage, &info) && info.MaxCharSize > 1;
}

constexpr wchar_t kFirstEscape = 0xDC80;  // the lone surrogate of byte 0x80; 0xDCFF of byte 0xFF

// The characters of one code page, as far as they come back the same bytes: which bytes lead a
// two-byte character, and the UTF-16 unit of each character (0 where there is none that comes
// back the same). The two-byte characters of a lead byte are looked up when the byte is first met.
class CodePageCharacters {
 public:
  explicit CodePageCharacters(UINT codePage) : codePage_(codePage) {
    for (int byte = 0; byte < 256; ++byte) {
      const auto value = static_cast<BYTE>(byte);
      lead_[value] = ::IsDBCSLeadByteEx(codePage_, value) != 0;
      const char single[] = {static_cast<char>(value)};
      singles_[value] = lead_[value] ? 0 : ExactUnit({single, 1});
    }
  }

  // Appends the character at `at` to `units` (its exact unit, or the escape of its first byte)
  // and returns where the next one begins.
  std::size_t Decode(std::string_view bytes, std::size_t at, std::u16string& units) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    wchar_t unit = singles_[first];
    std::size_t size = 1;
    if (lead_[first] && at + 1 < bytes.size()) {
      unit = Pair(first, static_cast<unsigned char>(bytes[at + 1]));
      size = unit != 0 ? 2 : 1;
    }
    units += static_cast<char16_t>(unit != 0 ? unit : kFirstEscape + first - 0x80);
    return at + size;
  }

 private:
  wchar_t Pair(unsigned char lead, unsigned char trail) {
    std::vector<wchar_t>& row = pairs_[lead];
    if (row.empty()) {
      row.resize(256);
      for (int byte = 0; byte < 256; ++byte) {
        const char pair[] = {static_cast<char>(lead), static_cast<char>(byte)};
        row[static_cast<std::size_t>(byte)] = ExactUnit({pair, 2});
      }
    }
    return row[trail];
  }

  // The one UTF-16 unit that `bytes` decode to, when it encodes back to them; else 0.
  wchar_t ExactUnit(std::string_view bytes) const {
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
    return same && (unit < 0xD800 || unit >= 0xE000) ? unit : 0;
  }

  UINT codePage_;
  std::array<bool, 256> lead_{};
  std::array<wchar_t, 256> singles_{};
  std::array<std::vector<wchar_t>, 256> pairs_;
};

CodePageCharacters& CharactersOf(CodePage codePage) {
  static CodePageCharacters ansi(::GetACP());
  static CodePageCharacters oem(::GetOEMCP());
  return codePage == CodePage::Ansi ? ansi : oem;
}

// Per byte value: whether it reads as a letter in a code page.
std::array<bool, 256> LetterBytes(UINT codePage) {
  std::array<bool, 256> letters{};
  for (int byte = 0x80; byte < 256; ++byte) {
    const char single[] = {static_cast<char>(byte)};
    wchar_t unit = 0;
    letters[static_cast<std::size_t>(byte)] =
        ::MultiByteToWideChar(codePage, 0, single, 1, &unit, 1) == 1 && ::IsCharAlphaW(unit);
  }
  return letters;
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
  if (IsAscii(ansi)) return std::string(ansi);
  return Utf8(ToWide(ansi, CP_ACP, 0).value_or(std::wstring()));
}

std::optional<std::string> TextToAnsi(std::string_view text) {
  return TextInCodePage(text, CP_ACP);
}

std::optional<std::string> TextToUtf8(std::string_view text) {
  return std::string(text);
}

std::string OemToText(std::string_view oem) {
  if (IsAscii(oem)) return std::string(oem);
  return Utf8(ToWide(oem, CP_OEMCP, 0).value_or(std::wstring()));
}

std::optional<std::string> TextToOem(std::string_view text) {
  return TextInCodePage(text, CP_OEMCP);
}

long OemReadingLead(std::string_view bytes) {
  static const bool comparable = ::GetACP() != ::GetOEMCP() &&
                                 !HasMultiByteCharacters(::GetACP()) &&
                                 !HasMultiByteCharacters(::GetOEMCP());
  if (!comparable) return 0;
  static const std::array<bool, 256> ansi = LetterBytes(::GetACP());
  static const std::array<bool, 256> oem = LetterBytes(::GetOEMCP());
  long lead = 0;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    lead += static_cast<long>(oem[value]) - static_cast<long>(ansi[value]);
  }
  return lead;
}

bool AnsiHasMultiByteCharacters() {
  static const bool multiByte = HasMultiByteCharacters(::GetACP());
  return multiByte;
}

std::string EightBitToTextExactly(std::string_view bytes, CodePage codePage) {
  CodePageCharacters& characters = CharactersOf(codePage);
  std::u16string units;
  units.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      units += static_cast<char16_t>(bytes[at++]);
    } else {
      at = characters.Decode(bytes, at, units);
    }
  }
  return Utf16ToUtf8(units);
}

// Runs of characters go through the system whole; an escaped byte is put back as it was.
std::string EightBitFromTextExactly(std::string_view text, CodePage codePage) {
  if (IsAscii(text)) return std::string(text);
  const std::u16string units = Utf8ToUtf16(text);
  std::string bytes;
  std::size_t run = 0;
  const auto putRun = [&](std::size_t end) {
    if (end == run) return;
    const std::wstring wide(units.begin() + static_cast<std::ptrdiff_t>(run),
                            units.begin() + static_cast<std::ptrdiff_t>(end));
    const std::optional<std::string> inCodePage = InCodePage(wide, CodePageNumber(codePage));
    if (!inCodePage)
      throw Failure("a text holds a character that its file's code page cannot hold");
    bytes += *inCodePage;
  };
  for (std::size_t at = 0; at < units.size(); ++at) {
    if (units[at] < kFirstEscape || units[at] > kFirstEscape + 0x7F) continue;
    putRun(at);
    bytes += static_cast<char>(units[at] - kFirstEscape + 0x80);
    run = at + 1;
  }
  putRun(units.size());
  return bytes;
}

std::optional<std::string> TextToBatchCodePage(std::string_view text) {
  return TextInCodePage(text, ConsoleCodePage());
}

}  // namespace zv::platform
