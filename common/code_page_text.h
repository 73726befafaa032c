#pragma once

#include <optional>
#include <string>
#include <string_view>

// 8-bit text of a code page whose characters take one byte or two (a lead byte and the next),
// held in the program as UTF-8 and given back byte for byte. Where the second byte of a character
// can look like an ASCII character (a letter, `\`, `|` in code page 932), a search for ASCII text
// in the bytes would find it inside the character; in the decoded text it cannot.
namespace zv {

// What decoding needs of a code page.
class CodePageCharacters {
 public:
  virtual ~CodePageCharacters() = default;
  // Whether `byte` begins a character of two bytes.
  virtual bool IsLeadByte(unsigned char byte) = 0;
  // The UTF-16 unit that the character of `bytes` (a byte of 0x80 or more, or a lead byte and the
  // next) decodes to, when it encodes back to the same bytes; 0 when there is none.
  virtual char16_t ExactUnit(std::string_view bytes) = 0;
  // UTF-16 text in the code page; nothing when a character has no exact form there.
  virtual std::optional<std::string> Encode(std::u16string_view units) = 0;
};

// The bytes as text (UTF-8; WTF-8 for the escapes): each character that comes back as the same
// bytes is decoded, ASCII bytes as themselves; every other byte, which is no character of its own
// (a lone lead byte, a byte the code page leaves undefined), becomes the lone surrogate
// U+DC80 + (byte - 0x80).
std::string DecodeExactly(std::string_view bytes, CodePageCharacters& characters);

// Whether every byte of `bytes` belongs to a character that comes back as the same bytes: whether
// DecodeExactly keeps no byte aside.
bool ReadsExactly(std::string_view bytes, CodePageCharacters& characters);

// The text back in the code page: each escape as the byte it stands for, the runs of characters
// between them encoded whole. Throws zv::Failure when a character has no form in the code page.
std::string EncodeExactly(std::string_view text, CodePageCharacters& characters);

}  // namespace zv
