#include "code_page_text.h"

#include "encoding.h"
#include "failure.h"

namespace zv {
namespace {

constexpr char16_t kFirstEscape = 0xDC80;  // byte 0x80's; byte 0xFF's is U+DCFF

constexpr bool IsEscape(char16_t unit) {
  return unit >= kFirstEscape && unit < kFirstEscape + 0x80;
}

struct Character {
  char16_t unit;     // what it decodes to, when `exact`
  std::size_t size;  // its bytes: one, or a lead byte and the next
  bool exact;        // false for a byte that is no character of its own
};

// The character that begins at `at`.
Character CharacterAt(std::string_view bytes, std::size_t at, CodePageCharacters& characters) {
  const auto first = static_cast<unsigned char>(bytes[at]);
  if (first < 0x80) return {first, 1, true};
  if (characters.IsLeadByte(first) && at + 1 < bytes.size()) {
    const char16_t pair = characters.ExactUnit(bytes.substr(at, 2));
    if (pair != 0) return {pair, 2, true};
  }
  const char16_t single =
      characters.IsLeadByte(first) ? 0 : characters.ExactUnit(bytes.substr(at, 1));
  return {single, 1, single != 0};
}

}  // namespace

std::string DecodeExactly(std::string_view bytes, CodePageCharacters& characters) {
  std::u16string units;
  units.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Character character = CharacterAt(bytes, at, characters);
    const auto first = static_cast<unsigned char>(bytes[at]);
    units += character.exact ? character.unit : static_cast<char16_t>(kFirstEscape + first - 0x80);
    at += character.size;
  }
  return Utf16ToUtf8(units);
}

bool ReadsExactly(std::string_view bytes, CodePageCharacters& characters) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Character character = CharacterAt(bytes, at, characters);
    if (!character.exact) return false;
    at += character.size;
  }
  return true;
}

std::string EncodeExactly(std::string_view text, CodePageCharacters& characters) {
  if (IsAscii(text)) return std::string(text);
  const std::u16string units = Utf8ToUtf16(text);
  std::string bytes;
  std::size_t run = 0;
  const auto putRun = [&](std::size_t end) {
    if (end == run) return;
    const std::optional<std::string> encoded =
        characters.Encode(std::u16string_view(units).substr(run, end - run));
    if (!encoded) throw Failure("a text holds a character that its file's code page cannot hold");
    bytes += *encoded;
  };
  for (std::size_t at = 0; at < units.size(); ++at) {
    if (!IsEscape(units[at])) continue;
    putRun(at);
    bytes += static_cast<char>(units[at] - kFirstEscape + 0x80);
    run = at + 1;
  }
  putRun(units.size());
  return bytes;
}

}  // namespace zv
