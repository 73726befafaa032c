#pragma once

// How the OEM and the ANSI reading of 8-bit text compare: the measure by which the judgement of
// 8-bit text (text_decoder.h) chooses between the two code pages.

#include <array>
#include <cstdint>
#include <string_view>

namespace zv {

// What a byte value reads as in an 8-bit code page, as flags.
enum ByteKind : std::uint8_t {
  kLetter = 1,
  kLowerCase = 2,
  kUpperCase = 4,
  kOwnLetter = 8,  // a letter of the alphabet of the system's language (beyond ASCII)
};
using ByteKinds = std::array<std::uint8_t, 256>;

// How much better the OEM code page reads some bytes than the ANSI one: each count is the one
// under the OEM reading less the one under the ANSI reading, over the bytes above 0x7F.
struct ReadingLead {
  long letters = 0;  // bytes that read as letters
  // Bytes that read as letters of the system's language where a word can have them: a small
  // letter anywhere, a capital at the start of a word or among capitals (not after a letter and
  // next to a small one, as a misread byte in the middle of a word tends to be).
  long ownLetters = 0;

  ReadingLead& operator+=(const ReadingLead& other) {
    letters += other.letters;
    ownLetters += other.ownLetters;
    return *this;
  }
  // Whether the OEM reading is the better one: more letters, or as many and more of the system's
  // language in their places. A tie goes to the ANSI code page.
  bool FavoursOem() const { return letters > 0 || (letters == 0 && ownLetters > 0); }
};

// The lead of the OEM reading of `bytes` (whole lines of text) over the ANSI one, each reading
// told by what its code page makes of each byte value.
ReadingLead OemReadingLead(std::string_view bytes, const ByteKinds& oem, const ByteKinds& ansi);

}  // namespace zv
