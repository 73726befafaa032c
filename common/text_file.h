#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "byte_buffer.h"
#include "code_page_text.h"
#include "encoding.h"
#include "lines.h"

// Text files as the tools read and write them: decoded by their byte-order mark, read in pieces
// of whole lines, and written back with CR LF after every line.
namespace zv {

// A file's bytes as text: as they are after the byte-order mark, or decoded from UTF-16 to UTF-8.
// `text` runs up to the first NUL, which ends a text.
struct FileText {
  ByteBuffer storage;
  std::string_view text;
  TextEncoding encoding = TextEncoding::Bytes;
  bool whole = true;       // false when a NUL or an odd last UTF-16 byte cut the text short
  bool exact = true;       // false when an odd last UTF-16 byte was dropped
  bool wellFormed = true;  // false when UTF-16 text held a lone surrogate (kept as WTF-8)
};

// What the judgement of 8-bit text asks of the system's code pages (platform/code_page.h).
class EightBitCodePages {
 public:
  virtual ~EightBitCodePages() = default;
  // How much better the OEM code page reads `bytes` than the ANSI one: how many of their bytes
  // are letters under its reading, less how many under the ANSI one's.
  virtual long OemReadingLead(std::string_view bytes) const = 0;
  // The characters of the ANSI code page where they take one byte or two; else nothing.
  virtual CodePageCharacters* AnsiTwoByteCharacters() const = 0;
};

// The system's code pages.
const EightBitCodePages& SystemCodePages();

// The one judgement of the encoding of text without a mark, taken in pieces that each end between
// two characters (after a line break, or where the text ends):
// - ASCII only: the ANSI code page's (Bytes);
// - valid UTF-8: UTF-8, except where the ANSI code page has characters of two bytes, reads the
//   text exactly, and the text holds no UTF-8 sequence of three or four bytes (Chinese, Japanese
//   and Korean text in UTF-8 always has those; the two-byte ones are Latin, Greek, Cyrillic,
//   Armenian, Hebrew and Arabic letters): then the ANSI code page's;
// - any other: the OEM code page's where that reads it better, all of it counted, else ANSI's.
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
  long oemLead_ = 0;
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

// Where the bytes of a text come from: a file, or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `data`; returns how many, 0 at the end.
  virtual std::size_t Read(char* data, std::size_t size) = 0;
  virtual void Rewind() = 0;
  // How many bytes there are (as far as known when the source was opened).
  virtual std::uint64_t Size() const = 0;
};

// How much a TextPieces reader holds: pieces of up to a 64th of `piece` bytes (see below), read
// from their source `read` bytes at a time.
struct PieceSizes {
  std::size_t piece = 1 << 20;
  std::size_t read = 1 << 20;
};

// A text read in pieces of whole lines: every piece but the last ends right after a line break,
// and a CR LF pair is never split. 8-bit text is streamed, so memory stays a piece's size (a
// line's, while a longer line passes); UTF-16 text is decoded whole, to UTF-8, and is one piece.
// The reader checks the bytes of 8-bit text as it hands them out, in pieces of a 64th of its
// buffer at most (16 KB of 1 MB) unless a line is longer, so that a pass over a piece finds it
// in the cache.
// A file stays open until the reader goes.
class TextPieces {
 public:
  // What a NUL byte does: end the text (reading), or refuse it, since a text cut short could not
  // be saved back whole (rewriting).
  enum class Nul { EndsText, Refused };

  // Throws zv::Failure when the file cannot be read, or when it is UTF-16 text that is refused.
  // The encoding is known from the start of the text (a byte-order mark, or UTF-16 without one);
  // 8-bit text counts as Bytes until DecideEncoding has read it through.
  TextPieces(std::string_view path, Nul nul);
  // Over a source of bytes, known in messages as `name`.
  TextPieces(std::unique_ptr<ByteSource> source, std::string name, Nul nul, PieceSizes sizes = {},
             const EightBitCodePages& codePages = SystemCodePages());
  // Over bytes in memory, read `readSize` bytes at a time into pieces of `pieceSize`.
  static TextPieces InMemory(std::string bytes, Nul nul, std::size_t pieceSize = 1 << 20,
                             std::size_t readSize = 1 << 20,
                             const EightBitCodePages& codePages = SystemCodePages());
  TextPieces(TextPieces&&) noexcept;
  ~TextPieces();

  TextEncoding Encoding() const { return encoding_; }
  // The size of the text's source when it was opened.
  std::uint64_t SourceSize() const { return source_->Size(); }
  // Reads 8-bit text through to tell its encoding (UTF-8, or the code page that reads it best),
  // then starts again. 8-bit text of an ANSI code page whose characters take two bytes is then
  // decoded whole (TextEncoding::MultiByte), so that it is matched by whole characters.
  void DecideEncoding();
  // Decides the encoding when it matters for `texts`, which are to be put into the text's form:
  // when one of them is not ASCII, or the ANSI code page has characters of two bytes.
  void DecideEncodingFor(const std::vector<std::string>& texts);
  // The encoding as far as the pieces returned so far tell it: once the text was read through,
  // the one DecideEncoding would find (but MultiByte).
  TextEncoding EncodingReadSoFar() const;
  // From now on, the line breaks of the pieces returned are checked too (it costs a little):
  // whether every one of them is CR LF.
  void CheckBreaks() { breaksChecked_ = true; }
  bool CrLfOnlySoFar() const { return crLfOnly_; }
  // The next piece; empty at the end. Throws zv::Failure when a refused NUL byte comes.
  std::string_view Next();
  // Starts again from the first piece.
  void Rewind();

 private:
  void ReadMarkBytes();
  void DetectEncoding();
  void DecodeWhole(ByteBuffer bytes);
  void Fill();
  void Grow();
  std::size_t PieceEnd() const;
  std::size_t LastBreakBefore(std::size_t limit) const;
  std::size_t EndAfterBreak(std::size_t at) const;
  std::string_view Cut(std::size_t end);
  void Judge(std::string_view piece, std::uint64_t at);
  [[noreturn]] void RefuseCutShortText() const;

  std::unique_ptr<ByteSource> source_;
  std::string name_;
  Nul nul_;
  std::size_t pieceSize_;
  std::size_t readSize_;
  TextEncoding encoding_ = TextEncoding::Bytes;
  FileText decoded_;  // the whole text, where it is decoded (UTF-16 and MultiByte)
  bool decodedGiven_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // the bytes in [begin_, end_) are read but not yet returned
  std::size_t end_ = 0;
  std::uint64_t read_ = 0;  // bytes read from the source since the start
  bool atEnd_ = false;
  const EightBitCodePages* codePages_;
  EightBitJudgement judgement_;  // of the 8-bit pieces returned so far
  std::uint64_t judged_ = 0;     // where they end in the source, so none is judged twice
  bool breaksChecked_ = false;
  bool crLfOnly_ = true;
};

// Calls `visit` with each piece of `pieces` from where the reader stands to the end; a visit that
// returns false stops there.
template <typename Visit>
void ForEachPiece(TextPieces& pieces, Visit visit) {
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    if constexpr (std::is_same_v<std::invoke_result_t<Visit, std::string_view>, bool>) {
      if (!visit(piece)) return;
    } else {
      visit(piece);
    }
  }
}

// Writes text with CR LF after every line, in a given encoding (its byte-order mark first), to a
// sink of bytes. Lines that already end in CR LF pass in long runs as they stand.
class CrLfOutput {
 public:
  using Sink = std::function<void(std::string_view)>;
  CrLfOutput(TextEncoding encoding, Sink sink);

  // Text of a source, which may end inside a line but not inside a CR LF pair; every break
  // becomes CR LF.
  void PutText(std::string_view text);
  // Bytes put into the current line as they stand (a replacement inside a line).
  void PutInLine(std::string_view bytes);
  // Ends the current line with CR LF, when a line is open.
  void EndText();
  // A whole line of its own, after the text.
  void PutLine(std::string_view line);

 private:
  void Put(std::string_view bytes);

  TextEncoding encoding_;
  Sink sink_;
  std::string encoded_;
  bool lineOpen_ = false;  // bytes of a line were put and its break not yet
};

// The program's text (see platform/code_page.h) in the form a file of `encoding` holds its text in:
// ANSI for 8-bit text, UTF-8 for the others; nothing when the text has no exact form there.
std::optional<std::string> TextInFileForm(std::string_view text, TextEncoding encoding);
// The same, or a zv::Failure that names the file `fileName`, which is left as it was, when its
// encoding cannot hold the text.
std::string TextInFileFormOrFail(std::string_view text, TextEncoding encoding,
                                 std::string_view fileName);
// A file's text, held in the form above, as the program's text.
std::string FileFormToText(std::string_view text, TextEncoding encoding);

}  // namespace zv
