// Decodes arbitrary bytes of a made-up code page of one- and two-byte characters and compares the
// text with a plain reading of the rule, byte by byte: a lead byte with the next byte is one
// character when the code page has one of them, any other byte of 0x80 or more is a character of
// its own or else kept aside as an escape. The text must come back as the same bytes.

#include <cstdlib>
#include <string>

#include "../fake_code_page.h"
#include "code_page_text.h"
#include "encoding.h"

namespace {

std::u16string PlainDecoding(std::string_view bytes, zv::CodePageCharacters& codePage) {
  std::u16string units;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    char16_t unit = byte < 0x80 ? byte : 0;
    if (unit == 0 && codePage.IsLeadByte(byte) && at + 1 < bytes.size()) {
      unit = codePage.ExactUnit(bytes.substr(at, 2));
      if (unit != 0) ++at;
    } else if (unit == 0 && !codePage.IsLeadByte(byte)) {
      unit = codePage.ExactUnit(bytes.substr(at, 1));
    }
    units += unit != 0 || byte == 0 ? unit : static_cast<char16_t>(0xDC00 + byte);
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zv::fakes::FakeDoubleByteCodePage codePage;
  const std::string text = zv::DecodeExactly(bytes, codePage);
  if (zv::Utf8ToUtf16(text) != PlainDecoding(bytes, codePage)) std::abort();
  if (zv::EncodeExactly(text, codePage) != bytes) std::abort();
  return 0;
}
