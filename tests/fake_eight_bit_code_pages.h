#pragma once

// The system's code pages as the tests choose them: which bytes are letters in the OEM and the
// ANSI code page, and whether the ANSI one has characters of two bytes (then shaped like 932, see
// fake_code_page.h).

#include <string>
#include <string_view>

#include "fake_code_page.h"
#include "text_decoder.h"

namespace zv::fakes {

class FakeEightBitCodePages : public EightBitCodePages {
 public:
  FakeEightBitCodePages(std::string oemLetters, std::string ansiLetters, bool twoByteAnsi)
      : oemLetters_(std::move(oemLetters)),
        ansiLetters_(std::move(ansiLetters)),
        twoByteAnsi_(twoByteAnsi) {}

  long OemReadingLead(std::string_view bytes) const override {
    long lead = 0;
    for (const char byte : bytes) {
      lead += oemLetters_.find(byte) != std::string::npos ? 1 : 0;
      lead -= ansiLetters_.find(byte) != std::string::npos ? 1 : 0;
    }
    return lead;
  }

  CodePageCharacters* AnsiTwoByteCharacters() const override {
    return twoByteAnsi_ ? &ansi_ : nullptr;
  }

 private:
  std::string oemLetters_;
  std::string ansiLetters_;
  bool twoByteAnsi_;
  mutable FakeDoubleByteCodePage ansi_;
};

}  // namespace zv::fakes
