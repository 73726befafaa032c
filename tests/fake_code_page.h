#pragma once

// A code page of one- and two-byte characters, made up for the tests, shaped like code page 932:
// lead bytes 0x81-0x9F and 0xE0-0xFC whose second byte may be an ASCII letter, `\` or `|`;
// single-byte characters 0xA1-0xDF; the bytes 0x80, 0xA0 and 0xFD-0xFF, and the pair 9F FC, are
// no characters at all.

#include <optional>
#include <string>
#include <string_view>

#include "code_page_text.h"

namespace zv::fakes {

class FakeDoubleByteCodePage : public CodePageCharacters {
 public:
  bool IsLeadByte(unsigned char byte) override {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  }

  char16_t ExactUnit(std::string_view bytes) override {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 1) {
      return first >= 0xA1 && first <= 0xDF ? static_cast<char16_t>(kSingles + first - 0xA1) : 0;
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (!IsTrailByte(second) || (first == 0x9F && second == 0xFC)) return 0;
    return static_cast<char16_t>(kPairs + LeadIndex(first) * 256 + second);
  }

  std::optional<std::string> Encode(std::u16string_view units) override {
    std::string bytes;
    for (const char16_t unit : units) {
      if (unit < 0x80) {
        bytes += static_cast<char>(unit);
      } else if (unit >= kSingles && unit <= kSingles + 0xDF - 0xA1) {
        bytes += static_cast<char>(unit - kSingles + 0xA1);
      } else if (unit >= kPairs && unit < kPairs + 60 * 256 && IsTrailByte(unit & 0xFF)) {
        const int index = (unit - kPairs) / 256;
        bytes += static_cast<char>(index < 31 ? 0x81 + index : 0xE0 + index - 31);
        bytes += static_cast<char>(unit & 0xFF);
        if (bytes.ends_with("\x9f\xfc")) return std::nullopt;
      } else {
        return std::nullopt;
      }
    }
    return bytes;
  }

 private:
  static constexpr char16_t kSingles = 0xFF61;
  static constexpr char16_t kPairs = 0x4E00;

  static bool IsTrailByte(unsigned byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
  }
  static int LeadIndex(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : 31 + lead - 0xE0; }
};

}  // namespace zv::fakes
