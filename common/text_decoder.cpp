#include "text_decoder.h"

#include <algorithm>
#include <utility>

#include "lines.h"
#include "platform/code_page.h"
#include "platform/files.h"

namespace zv {
namespace {

class SystemEightBitCodePages : public EightBitCodePages {
 public:
  ReadingLead OemReadingLead(std::string_view bytes) const override {
    const platform::EightBitReadings* readings = platform::ComparableReadings();
    return readings != nullptr ? zv::OemReadingLead(bytes, readings->oem, readings->ansi)
                               : ReadingLead{};
  }
  CodePageCharacters* AnsiTwoByteCharacters() const override {
    return platform::AnsiTwoByteCharacters();
  }
};

// Whether valid UTF-8 holds a sequence of three or four bytes: a byte that leads one.
bool HasLongUtf8Sequence(std::string_view utf8) {
  return std::any_of(utf8.begin(), utf8.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) >= 0xE0; });
}

}  // namespace

FileText DecodeFileText(ByteBuffer bytes, const EightBitCodePages& codePages) {
  const TextEncoding encoding = EncodingByStart(bytes.View(), bytes.Size());
  return DecodeFileTextAs(std::move(bytes), encoding, codePages);
}

FileText DecodeFileTextAs(ByteBuffer bytes, TextEncoding encoding,
                          const EightBitCodePages& codePages) {
  FileText file;
  file.encoding = encoding;
  const std::size_t markSize = ByteOrderMark(file.encoding).size();
  std::size_t textBegin = markSize;
  if (IsUtf16(file.encoding)) {
    const DecodedText decoded = DecodeUtf16(bytes.View().substr(markSize), file.encoding);
    bytes = ByteBuffer();
    file.storage = ByteBuffer::CopyOf(decoded.utf8);
    file.exact = decoded.exact;
    file.wellFormed = decoded.wellFormed;
    textBegin = 0;
  } else {
    file.storage = std::move(bytes);
  }
  file.text = UpToFirstNul(file.storage.View().substr(textBegin));
  file.whole = file.exact && textBegin + file.text.size() == file.storage.Size();
  if (file.encoding == TextEncoding::Ansi) {
    file.encoding = EightBitEncodingOf(file.text, codePages);
  }
  return file;
}

const EightBitCodePages& SystemCodePages() {
  static const SystemEightBitCodePages system;
  return system;
}

void EightBitJudgement::Take(std::string_view piece) {
  if (IsAscii(piece)) return;
  nonAscii_ = true;
  oemLead_ += codePages_->OemReadingLead(piece);
  if (!utf8_) return;
  utf8_ = IsValidUtf8(piece);
  twoByteAnsi_ = utf8_ && twoByteAnsi_ && ReadsAsTwoByteAnsi(piece);
}

bool EightBitJudgement::ReadsAsTwoByteAnsi(std::string_view piece) const {
  CodePageCharacters* const ansi = codePages_->AnsiTwoByteCharacters();
  return ansi != nullptr && !HasLongUtf8Sequence(piece) && ReadsExactly(piece, *ansi);
}

TextEncoding EightBitJudgement::Encoding() const {
  if (!nonAscii_) return TextEncoding::Ansi;
  if (utf8_) return twoByteAnsi_ ? TextEncoding::Ansi : TextEncoding::Utf8;
  return oemLead_.FavoursOem() ? TextEncoding::Oem : TextEncoding::Ansi;
}

TextEncoding EightBitEncodingOf(std::string_view text, const EightBitCodePages& codePages) {
  EightBitJudgement judgement(codePages);
  judgement.Take(text);
  return judgement.Encoding();
}

TextLines ReadTextLines(std::string_view path) {
  TextLines lines{DecodeFileText(platform::ReadWholeFile(path)), {}};
  lines.lines = SplitLines(lines.file.text);
  return lines;
}

}  // namespace zv
