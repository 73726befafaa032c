#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "encoding.h"
#include "lines.h"
#include "text_decoder.h"

// Text files as the tools stream them: in pieces of whole lines.
namespace zv {

// Where the bytes of a text come from: a file, or the old content of a target.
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
  std::size_t read = 128 << 10;
};

// A text read in pieces of whole lines: every piece but the last ends right after a line break,
// and a CR LF pair is never split. 8-bit text is streamed, so memory stays a piece's size (a
// small file's own size; the longest line's, once a longer line came); UTF-16 text is decoded
// whole, to UTF-8, and is one piece.
// The reader checks the bytes of 8-bit text as it hands them out, in pieces of a 64th of its
// buffer at most (16 KB of 1 MB) unless a line is longer, so that a pass over a piece finds it
// in the cache.
// A file stays open until the reader goes.
class TextPieces {
 public:
  // What a NUL (a NUL byte, or U+0000 in UTF-16 text) does: end the text (reading), or refuse
  // it, since a text cut short could not be saved back whole (rewriting).
  enum class Nul { EndsText, Refused };

  // Throws zv::Failure when the file cannot be read, or when it is UTF-16 text that is refused.
  // The encoding is known from the start of the text (a byte-order mark, or UTF-16 without one);
  // 8-bit text counts as Ansi until DecideEncoding has read it through.
  TextPieces(std::string_view path, Nul nul);
  // Over a source of bytes, known in messages as `name`.
  TextPieces(std::unique_ptr<ByteSource> source, std::string name, Nul nul, PieceSizes sizes = {},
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
  // The next piece; empty at the end. Throws zv::Failure when a refused NUL comes.
  std::string_view Next();
  // Starts again from the first piece.
  void Rewind();

 private:
  void ReadMarkBytes();
  void DetectEncoding();
  void DecodeWhole();
  void Fill();
  void Grow();
  void Resize(std::size_t capacity);
  std::size_t PieceEnd();
  std::size_t LongLineEnd(std::size_t limit);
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
  TextEncoding encoding_ = TextEncoding::Ansi;
  FileText decoded_;  // the whole text, where it is decoded (UTF-16 and MultiByte)
  bool decodedGiven_ = false;
  struct Release {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char[], Release> buffer_;  // from malloc, so that growing keeps its pages
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // the bytes in [begin_, end_) are read but not yet returned
  std::size_t end_ = 0;
  std::size_t longLineSearched_ = 0;  // bytes after begin_ known to hold no break (a long line)
  std::uint64_t read_ = 0;            // bytes read from the source since the start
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

}  // namespace zv
