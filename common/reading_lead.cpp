#include "reading_lead.h"

namespace zv {
namespace {

std::uint8_t KindAt(std::string_view bytes, std::size_t at, const ByteKinds& kinds) {
  return at < bytes.size() ? kinds[static_cast<unsigned char>(bytes[at])] : 0;
}

// Whether the byte at `at` reads as a letter of the system's language that stands where a word
// can have it.
bool OwnLetterInPlace(std::string_view bytes, std::size_t at, const ByteKinds& kinds) {
  const std::uint8_t kind = KindAt(bytes, at, kinds);
  if ((kind & kOwnLetter) == 0) return false;
  if ((kind & kUpperCase) == 0) return true;
  const std::uint8_t before = at > 0 ? KindAt(bytes, at - 1, kinds) : 0;
  const std::uint8_t after = KindAt(bytes, at + 1, kinds);
  const bool insideAWord = (before & kLetter) != 0;
  return !insideAWord || ((before & kLowerCase) == 0 && (after & kLowerCase) == 0);
}

}  // namespace

ReadingLead OemReadingLead(std::string_view bytes, const ByteKinds& oem, const ByteKinds& ansi) {
  ReadingLead lead;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto value = static_cast<unsigned char>(bytes[at]);
    if (value < 0x80) continue;
    lead.letters +=
        static_cast<long>(oem[value] & kLetter) - static_cast<long>(ansi[value] & kLetter);
    lead.ownLetters += static_cast<long>(OwnLetterInPlace(bytes, at, oem)) -
                       static_cast<long>(OwnLetterInPlace(bytes, at, ansi));
  }
  return lead;
}

}  // namespace zv
