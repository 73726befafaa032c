#pragma once

// The system's code pages as the tests choose them: which bytes are letters in the OEM and the
// ANSI code page (and of which case, and of the system's language), and whether the ANSI one has
// characters of two bytes (then shaped like 932, see fake_code_page.h).

#include <string>
#include <string_view>
#include <utility>

#include "fake_code_page.h"
#include "text_decoder.h"

namespace zv::fakes {

// What a fake 8-bit code page makes of the bytes above 0x7F: which are small letters, which are
// capitals, and which of those are letters of the system's language. ASCII letters are letters.
struct FakeReading {
  std::string letters;
  std::string capitals = {};
  std::string ownLetters = {};
};

class FakeEightBitCodePages : public EightBitCodePages {
 public:
  FakeEightBitCodePages(std::string oemLetters, std::string ansiLetters, bool twoByteAnsi)
      : FakeEightBitCodePages(FakeReading{std::move(oemLetters)},
                              FakeReading{std::move(ansiLetters)}, twoByteAnsi) {}
  FakeEightBitCodePages(const FakeReading& oem, const FakeReading& ansi, bool twoByteAnsi)
      : oem_(KindsOf(oem)), ansi_(KindsOf(ansi)), twoByteAnsi_(twoByteAnsi) {}

  ReadingLead OemReadingLead(std::string_view bytes) const override {
    return zv::OemReadingLead(bytes, oem_, ansi_);
  }

  CodePageCharacters* AnsiTwoByteCharacters() const override {
    return twoByteAnsi_ ? &ansiCharacters_ : nullptr;
  }

 private:
  static ByteKinds KindsOf(const FakeReading& reading) {
    ByteKinds kinds{};
    for (char c = 'a'; c <= 'z'; ++c)
      kinds[static_cast<unsigned char>(c)] = kLetter | kLowerCase;
    for (char c = 'A'; c <= 'Z'; ++c)
      kinds[static_cast<unsigned char>(c)] = kLetter | kUpperCase;
    for (const char byte : reading.letters)
      kinds[static_cast<unsigned char>(byte)] = kLetter | kLowerCase;
    for (const char byte : reading.capitals)
      kinds[static_cast<unsigned char>(byte)] = kLetter | kUpperCase;
    for (const char byte : reading.ownLetters)
      kinds[static_cast<unsigned char>(byte)] |= kOwnLetter;
    return kinds;
  }

  ByteKinds oem_;
  ByteKinds ansi_;
  bool twoByteAnsi_;
  mutable FakeDoubleByteCodePage ansiCharacters_;
};

}  // namespace zv::fakes
