#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.h"
#include "code_page_text.h"
#include "encoding.h"
#include "lines.h"
#include "reading_lead.h"

// Text files as the tools read them whole: decoded by their byte-order mark, and 8-bit text
// without one judged by its bytes (UTF-8, or the OEM or the ANSI code page's text).
namespace zv {

// A file's bytes as text: as they are after the byte-order mark, or decoded from UTF-16 to UTF-8.
// `text` runs up to the first NUL, which ends a text.
struct FileText {
  ByteBuffer storage;
  std::string_view text;
  TextEncoding encoding = TextEncoding::Ansi;
  bool whole = true;       // false when a NUL or an odd last UTF-16 byte cut the text short
  bool exact = true;       // false when an odd last UTF-16 byte was dropped
  bool wellFormed = true;  // false when UTF-16 text held a lone surrogate (kept as WTF-8)
};

// What the judgement of 8-bit text asks of the system's code pages (platform/code_page.h).
class EightBitCodePages {
 public:
  virtual ~EightBitCodePages() = default;
  // How much better the OEM code page reads `bytes` (whole lines) than the ANSI one
  // (reading_lead.h).
  virtual ReadingLead OemReadingLead(std::string_view bytes) const = 0;
  // The characters of the ANSI code page where they take one byte or two; else nothing.
  virtual CodePageCharacters* AnsiTwoByteCharacters() const = 0;
};

// The system's code pages.
const EightBitCodePages& SystemCodePages();

// The one judgement of the encoding of text without a mark, taken in pieces that each end between
// two characters (after a line break, or where the text ends):
// - ASCII only: the ANSI code page's;
// - valid UTF-8: UTF-8, except where the ANSI code page has characters of two bytes, reads the
//   text exactly, and the text holds no UTF-8 sequence of three or four bytes (Chinese, Japanese
//   and Korean text in UTF-8 always has those; the two-byte ones are Latin, Greek, Cyrillic,
//   Armenian, Hebrew and Arabic letters): then the ANSI code page's;
// - any other: the OEM code page's where that reads it better, all of it counted (more letters, or
//   as many and more letters of the system's language where words have them), else ANSI's.
class EightBitJudgement {
 public:
  explicit EightBitJudgement(const EightBitCodePages& codePages = SystemCodePages())
      : codePages_(&codePages) {}
  void Take(std::string_view piece);
  bool NonAscii() const { return nonAscii_; }
  TextEncoding Encoding() const;

 private:
  bool ReadsAsTwoByteAnsi(std::string_view piece) const;

  const EightBitCodePages* codePages_;
  bool nonAscii_ = false;
  bool utf8_ = true;         // every piece taken is valid UTF-8
  bool twoByteAnsi_ = true;  // and reads as text of a two-byte ANSI code page (see above)
  ReadingLead oemLead_;
};

// The judgement of a whole text.
TextEncoding EightBitEncodingOf(std::string_view text,
                                const EightBitCodePages& codePages = SystemCodePages());

// The one decoder of file bytes: the encoding told by their start, or given; 8-bit text judged
// as above.
FileText DecodeFileText(ByteBuffer bytes, const EightBitCodePages& codePages = SystemCodePages());
FileText DecodeFileTextAs(ByteBuffer bytes, TextEncoding encoding,
                          const EightBitCodePages& codePages = SystemCodePages());

// A whole text file and its lines (views into its text).
struct TextLines {
  FileText file;
  std::vector<std::string_view> lines;
};

// Throws zv::Failure when the file cannot be read.
TextLines ReadTextLines(std::string_view path);

}  // namespace zv
