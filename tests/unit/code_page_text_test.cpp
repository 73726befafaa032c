#include "code_page_text.h"

#include <gtest/gtest.h>

#include <string>

#include "../fake_code_page.h"
#include "encoding.h"
#include "failure.h"

namespace zv {
namespace {

using namespace std::string_literals;

// Each row: bytes of the made-up code page, and what their decoded text holds.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string units;
};

// A second byte that looks like ASCII stays inside its character; a byte that is no character of
// its own is kept aside as an escape; every row comes back byte for byte.
TEST(CodePageText, CharactersWholeAndOtherBytesKeptAside) {
  const DecodeCase cases[] = {
      {"AsciiAlone", "C:\\a|b", u"C:\\a|b"},
      {"TrailLooksLikeALetter", "\x83I\x83i", u"\u5049\u5069"},
      {"TrailLooksLikeABackslash", "\x83\\x", u"\u505cx"},
      {"SingleByteCharacters", "\xb1\xdf", u"\uff71\uff9f"},
      {"LoneLeadByteAtTheEnd", "ab\x83", u"ab\xdc83"},
      {"LeadByteBeforeABreak", "\x83\r\n", u"\xdc83\r\n"},
      {"NoCharacterOfItsOwn", "\x80\xa0\xfd\xff", u"\xdc80\xdca0\xdcfd\xdcff"},
      {"PairThatIsNoCharacter", "\x9f\xfc", u"\xdc9f\xdcfc"},
  };
  fakes::FakeDoubleByteCodePage codePage;
  for (const DecodeCase& c : cases) {
    const std::string text = DecodeExactly(c.bytes, codePage);
    EXPECT_EQ(Utf8ToUtf16(text), c.units) << c.name;
    EXPECT_EQ(EncodeExactly(text, codePage), c.bytes) << c.name;
  }
}

TEST(CodePageText, ACharacterTheCodePageLacksIsRefused) {
  fakes::FakeDoubleByteCodePage codePage;
  EXPECT_EQ(EncodeExactly("plain", codePage), "plain");
  EXPECT_THROW(EncodeExactly("caf\xc3\xa9", codePage), Failure);
}

}  // namespace
}  // namespace zv
