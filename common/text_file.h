#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.h"
#include "platform.h"
#include "utf16.h"

// Whole-file text editing without splitting the text into lines first: the editors search the
// loaded text as one block, touch the few lines they change, and write the rest back in long
// runs. What comes out follows the line-list rules exactly (see line_list.h): a line ends at
// CR LF, a lone CR or a lone LF, and every line is written with CR LF after it.
namespace zv {

// A file's bytes as text: as they are, or decoded from UTF-16 (after its byte-order mark) to UTF-8.
struct FileText {
  ByteBuffer storage;
  TextEncoding encoding = TextEncoding::Bytes;
  bool exact = true;  // false when an odd last UTF-16 byte was dropped
};

FileText DecodeFileText(ByteBuffer bytes);

struct LoadedText {
  ByteBuffer storage;     // the file's bytes, or its text decoded from UTF-16
  std::string_view text;  // the storage up to its first NUL
  TextEncoding encoding = TextEncoding::Bytes;
  bool crLfOnly = true;  // every line break of the text is CR LF
  bool whole = true;     // the text is all of the file (no NUL, no odd last UTF-16 byte)
};

LoadedText TextFromBytes(ByteBuffer bytes);


// The text up to its first NUL byte, which ends it.
std::string_view UpToFirstNul(std::string_view text);

// A text file read to be rewritten, in pieces of whole lines: every piece but the last ends right
// after a line break, and a CR LF pair is never split. An 8-bit file is streamed, so memory stays
// a piece's size (or a line's, when a line is longer); a UTF-16 file is decoded whole, to UTF-8,
// and is one piece. The file stays open, for other programs to read only, until the reader goes.
class TextPieces {
 public:
  // Throws when the file cannot be read, or when it is UTF-16 text that is not whole.
  explicit TextPieces(std::string_view path);

  TextEncoding Encoding() const { return encoding_; }
  // The next piece; empty at the end. Throws zv::Failure when an 8-bit text holds a NUL byte,
  // which would end it early: the file could not be saved back whole.
  std::string_view Next();
  // Whether every break in the last piece returned is CR LF (a CR that ends the file aside).
  bool CrLfOnly() const { return crLfOnly_; }
  // Starts again from the first piece.
  void Rewind();

 private:
  void Fill();
  std::size_t CutAfterLastBreak() const;

  std::string path_;
  platform::InputFile file_;
  TextEncoding encoding_ = TextEncoding::Bytes;
  LoadedText decoded_;  // the text of a UTF-16 file
  bool decodedGiven_ = false;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // the bytes in [begin_, end_) are read but not yet returned
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool crLfOnly_ = true;
};

constexpr bool IsLineBreak(char byte) {
  return byte == '\r' || byte == '\n';
}

// The position of the first CR or LF at or after `from`, or the text's size when there is none.
std::size_t FindLineBreak(std::string_view text, std::size_t from);

// Where the line that holds offset `at` begins.
std::size_t LineBegin(std::string_view text, std::size_t at);
// Where the line that holds offset `at` ends, its break included.
std::size_t LineEnd(std::string_view text, std::size_t at);

// Calls `visit` with each line of `text` (without its break), by the line-list rules.
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& visit);

// Random access to the lines of a text without a view per line: the text is cut into blocks, the
// index keeps how many lines begin before each block, and a line is found by walking its block.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  std::size_t Count() const { return count_; }
  // Line `index` (counted from 0, less than Count()), without its break.
  std::string_view Line(std::size_t index) const;

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  bool IsLineStart(std::size_t at) const;

  std::string_view text_;
  std::vector<std::size_t> startsBefore_;  // per block: the lines that begin in earlier blocks
  std::size_t count_ = 0;
};

// Puts lines, each followed by CR LF, into a sink of bytes, in the given encoding (the
// byte-order mark first).
class CrLfOutput {
 public:
  using Sink = std::function<void(std::string_view)>;
  CrLfOutput(TextEncoding encoding, Sink sink);

  // Whole lines of a loaded text (the last may lack its break). When every break of the text is
  // CR LF they pass as they stand, in one piece.
  void PutLines(std::string_view lines, bool crLfOnly);
  void PutLine(std::string_view line);

 private:
  void Put(std::string_view bytes);

  TextEncoding encoding_;
  Sink sink_;
  std::string encoded_;
};

}  // namespace zv
