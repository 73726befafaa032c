// Code pages on POSIX: text is bytes as the system gives them; case by the user's LC_CTYPE.

#include <ctype.h>
#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "encoding.h"
#include "platform/code_page.h"
#include "text.h"

namespace zv::platform {
namespace {

// The character classes of the user's locale (LC_CTYPE from the environment), made once; the
// C locale when the environment names none that exists.
locale_t UserCharacterLocale() {
  static const locale_t locale = [] {
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", locale_t{});
    return user != locale_t{} ? user : ::newlocale(LC_CTYPE_MASK, "C", locale_t{});
  }();
  return locale;
}

// The name of the user's character locale, where newlocale finds it: LC_ALL, else LC_CTYPE, else
// LANG, else the C locale.
std::string_view CharacterLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Whether the user's locale leaves every byte above ASCII as it is, so that it need not be loaded
// from its files (a fifth of a run on a small file): the C locale does, and so does every UTF-8
// one, where no such byte is a character of its own.
bool LocaleKeepsBytesAboveAscii() {
  const std::string_view name = CharacterLocaleName();
  if (name == "C" || name == "POSIX") return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    if (c != '-' && c != '_') codeset += AsciiLower(c);
  }
  return codeset == "utf8";
}

char LocaleUpper(char c, locale_t locale) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80 || locale == locale_t{}) return AsciiUpper(c);
  const int upper = ::toupper_l(byte, locale);
  return upper >= 0 && upper <= 0xFF ? static_cast<char>(upper) : c;
}

}  // namespace

std::string LocaleUppered(std::string_view text) {
  if (LocaleKeepsBytesAboveAscii()) return AsciiUppered(text);
  const locale_t locale = UserCharacterLocale();
  std::string upper(text);
  for (char& c : upper) {
    c = LocaleUpper(c, locale);
  }
  return upper;
}

// The program's text and an 8-bit file's are the same bytes; Unicode files hold UTF-8.
std::string AnsiToText(std::string_view ansi) {
  return std::string(ansi);
}

std::optional<std::string> TextToAnsi(std::string_view text) {
  return std::string(text);
}

std::optional<std::string> TextToUtf8(std::string_view text) {
  if (!IsValidUtf8(text)) return std::nullopt;
  return std::string(text);
}

std::string OemToText(std::string_view oem) {
  return std::string(oem);
}

std::optional<std::string> TextToOem(std::string_view text) {
  return std::string(text);
}

const EightBitReadings* ComparableReadings() {
  return nullptr;
}

CodePageCharacters* AnsiTwoByteCharacters() {
  return nullptr;
}

std::string EightBitToTextExactly(std::string_view bytes, CodePage) {
  return std::string(bytes);
}

std::string EightBitFromTextExactly(std::string_view text, CodePage) {
  return std::string(text);
}

std::optional<std::string> TextToBatchCodePage(std::string_view text) {
  return std::string(text);
}

// Names that are no UTF-8 are bytes: only their ASCII letters fold.
std::string FileNameFolded(std::string_view text) {
  static const locale_t unicode = [] {
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return utf8 != locale_t{} ? utf8 : UserCharacterLocale();
  }();
  if (!IsValidUtf8(text)) return AsciiLowered(text);
  std::u16string units = Utf8ToUtf16(text);
  for (char16_t& unit : units) {
    if (unit < 0x80 || (unit >= 0xD800 && unit < 0xE000)) continue;
    const wint_t upper = ::towupper_l(unit, unicode);
    if (upper <= 0xFFFF && (upper < 0xD800 || upper >= 0xE000)) unit = static_cast<char16_t>(upper);
  }
  return AsciiLowered(Utf16ToUtf8(units));
}

std::u16string LocaleUppered(std::u16string_view text) {
  const locale_t locale = UserCharacterLocale();
  std::u16string upper(text);
  for (char16_t& unit : upper) {
    if (unit < 0x80) {
      unit = static_cast<char16_t>(AsciiUpper(static_cast<char>(unit)));
    } else if ((unit < 0xD800 || unit >= 0xE000) && locale != locale_t{}) {
      const wint_t folded = ::towupper_l(unit, locale);
      if (folded <= 0xFFFF && (folded < 0xD800 || folded >= 0xE000)) {
        unit = static_cast<char16_t>(folded);
      }
    }
  }
  return upper;
}

}  // namespace zv::platform
