#include "encoding.h"

#include <algorithm>

namespace zv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit < 0xE000;
}

char Byte(char32_t value) {
  return static_cast<char>(static_cast<unsigned char>(value));
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += Byte(code);
  } else if (code < 0x800) {
    out += {Byte(0xC0 | (code >> 6)), Byte(0x80 | (code & 0x3F))};
  } else if (code < 0x10000) {
    out +=
        {Byte(0xE0 | (code >> 12)), Byte(0x80 | ((code >> 6) & 0x3F)), Byte(0x80 | (code & 0x3F))};
  } else {
    out += {Byte(0xF0 | (code >> 18)), Byte(0x80 | ((code >> 12) & 0x3F)),
            Byte(0x80 | ((code >> 6) & 0x3F)), Byte(0x80 | (code & 0x3F))};
  }
}

// Reads one code point (or lone surrogate) of UTF-8 at `at` and moves past it; a byte that
// starts no valid sequence reads as U+FFFD and is passed alone.
char32_t NextCodePoint(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  const int length = lead < 0x80                   ? 1
                     : lead >= 0xC2 && lead < 0xE0 ? 2
                     : lead >= 0xE0 && lead < 0xF0 ? 3
                     : lead >= 0xF0 && lead < 0xF5 ? 4
                                                   : 0;
  if (length == 1) {
    ++at;
    return lead;
  }
  if (length == 0 || at + static_cast<std::size_t>(length) > utf8.size()) {
    ++at;
    return kReplacement;
  }
  char32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(utf8[at + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    code = (code << 6) | (next & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF) {
    ++at;
    return kReplacement;
  }
  at += static_cast<std::size_t>(length);
  return code;
}

template <typename AppendUnit>
void ForEachUtf16Unit(std::string_view utf8, AppendUnit append) {
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t code = NextCodePoint(utf8, at);
    if (code < 0x10000) {
      append(static_cast<char16_t>(code));
    } else {
      append(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      append(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
  }
}

template <typename Unit>
DecodedText UnitsToUtf8(std::size_t count, Unit unit) {
  DecodedText text;
  text.utf8.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char32_t code = unit(i);
    if (IsHighSurrogate(code) && i + 1 < count && IsLowSurrogate(unit(i + 1))) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
      text.wellFormed = false;
    }
    AppendUtf8(code, text.utf8);
  }
  return text;
}

}  // namespace

TextEncoding EncodingByMark(std::string_view bytes) {
  if (bytes.starts_with("\xff\xfe")) return TextEncoding::Utf16Le;
  if (bytes.starts_with("\xfe\xff")) return TextEncoding::Utf16Be;
  if (bytes.starts_with("\xef\xbb\xbf")) return TextEncoding::Utf8Bom;
  return TextEncoding::Ansi;
}

std::optional<TextEncoding> LooksLikeBareUtf16(std::string_view start, std::uint64_t size) {
  if (size % 2 != 0 || start.size() < 2) return std::nullopt;
  const std::string_view sample =
      start.substr(0, std::min(start.size(), kEncodingSample) & ~std::size_t{1});
  std::size_t nulsInLow = 0;   // in the first byte of a unit
  std::size_t nulsInHigh = 0;  // in the second
  for (std::size_t at = 0; at < sample.size(); at += 2) {
    const bool firstNul = sample[at] == '\0';
    const bool secondNul = sample[at + 1] == '\0';
    if (firstNul && secondNul) return std::nullopt;
    nulsInLow += firstNul ? 1 : 0;
    nulsInHigh += secondNul ? 1 : 0;
  }
  const std::size_t units = sample.size() / 2;
  const auto tells = [&](std::size_t nuls, std::size_t otherSide) {
    return otherSide == 0 && nuls >= 2 && 2 * nuls >= units;
  };
  if (tells(nulsInHigh, nulsInLow)) return TextEncoding::Utf16LeBare;
  if (tells(nulsInLow, nulsInHigh)) return TextEncoding::Utf16BeBare;
  return std::nullopt;
}

TextEncoding EncodingByStart(std::string_view start, std::uint64_t size) {
  const TextEncoding byMark = EncodingByMark(start);
  if (byMark != TextEncoding::Ansi) return byMark;
  return LooksLikeBareUtf16(start, size).value_or(TextEncoding::Ansi);
}

std::string_view ByteOrderMark(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le:
      return "\xff\xfe";
    case TextEncoding::Utf16Be:
      return "\xfe\xff";
    case TextEncoding::Utf8Bom:
      return "\xef\xbb\xbf";
    default:
      break;
  }
  return {};
}

bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char byte : text)
    any |= static_cast<unsigned char>(byte);
  return any < 0x80;
}

DecodedText DecodeUtf16(std::string_view bytes, TextEncoding encoding) {
  const bool bigEndian = encoding == TextEncoding::Utf16Be || encoding == TextEncoding::Utf16BeBare;
  const auto unit = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  DecodedText text = UnitsToUtf8(bytes.size() / 2, unit);
  text.exact = bytes.size() % 2 == 0;
  return text;
}

void AppendUtf16(std::string_view utf8, TextEncoding encoding, std::string& out) {
  const bool bigEndian = encoding == TextEncoding::Utf16Be || encoding == TextEncoding::Utf16BeBare;
  ForEachUtf16Unit(utf8, [&](char16_t unit) {
    const char high = Byte(unit >> 8);
    const char low = Byte(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  });
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t from = at;
    const char32_t code = NextCodePoint(bytes, at);
    const bool replaced = code == kReplacement && bytes.substr(from, 3) != "\xef\xbf\xbd";
    if (replaced || (code >= 0xD800 && code < 0xE000)) return false;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string units;
  ForEachUtf16Unit(utf8, [&](char16_t unit) { units += unit; });
  return units;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  return UnitsToUtf8(units.size(), [&](std::size_t i) { return char32_t{units[i]}; }).utf8;
}

}  // namespace zv
