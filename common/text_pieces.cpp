#include "text_pieces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "failure.h"
#include "lines.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace zv {
namespace {

// A piece holds whole lines up to this part of the buffer's size (16 KB of 1 MB), small enough
// for the cache, and at least one line.
constexpr std::size_t kSlicesPerBuffer = 64;

class FileSource : public ByteSource {
 public:
  explicit FileSource(std::string_view path) : file_(path) {}
  std::size_t Read(char* data, std::size_t size) override { return file_.Read(data, size); }
  void Rewind() override { file_.Rewind(); }
  std::uint64_t Size() const override { return file_.SizeWhenOpened(); }

 private:
  platform::InputFile file_;
};

}  // namespace

TextPieces::TextPieces(std::string_view path, Nul nul)
    : TextPieces(std::make_unique<FileSource>(path), std::string(path), nul) {}

TextPieces::TextPieces(std::unique_ptr<ByteSource> source, std::string name, Nul nul,
                       PieceSizes sizes, const EightBitCodePages& codePages)
    : source_(std::move(source)),
      name_(std::move(name)),
      nul_(nul),
      pieceSize_(std::max<std::size_t>(sizes.piece, 4)),  // room for a byte-order mark
      readSize_(sizes.read),
      codePages_(&codePages),
      judgement_(codePages) {
  // A small text takes no more than its own size (and the bytes that tell its encoding).
  Resize(std::max(NextChunk(source_->Size() + 1, pieceSize_), kEncodingSample));
  DetectEncoding();
}

TextPieces::TextPieces(TextPieces&&) noexcept = default;
TextPieces::~TextPieces() = default;

void TextPieces::Release::operator()(char* bytes) const {
  std::free(bytes);
}

// Growing keeps the bytes, and the system moves the pages of a large buffer rather than copying
// them: each page of the longest line is touched once, and a large buffer takes large pages.
void TextPieces::Resize(std::size_t capacity) {
  char* resized = static_cast<char*>(std::realloc(buffer_.get(), capacity));
  if (resized == nullptr) throw std::bad_alloc();
  static_cast<void>(buffer_.release());
  buffer_.reset(resized);
  capacity_ = capacity;
  platform::AdviseLargeBuffer(resized, capacity);
}

// Reads until the buffer holds the bytes that tell the encoding (kEncodingSample; the buffer holds
// them at first, whatever the size of a piece), or the text ends.
void TextPieces::ReadMarkBytes() {
  const std::size_t wanted = std::min(capacity_, kEncodingSample);
  while (!atEnd_ && end_ < wanted) {
    const std::size_t got = source_->Read(buffer_.get() + end_,
                                          std::min(capacity_ - end_, std::max(readSize_, wanted)));
    atEnd_ = got == 0;
    end_ += got;
    read_ += got;
  }
}

// The start decides: a byte-order mark, or UTF-16 without one; a UTF-16 text is then read and
// decoded whole, and the mark of a UTF-8 one is passed over.
void TextPieces::DetectEncoding() {
  ReadMarkBytes();
  encoding_ = EncodingByStart({buffer_.get(), end_}, source_->Size());
  begin_ = ByteOrderMark(encoding_).size();
  if (StoredAsBytes(encoding_)) return;
  DecodeWhole();
}

// The text of the whole source (the bytes buffered and the rest) as the program holds it: UTF-16
// as UTF-8, and 8-bit text of two-byte characters decoded exactly. It is then one piece.
void TextPieces::DecodeWhole() {
  ByteBuffer bytes =
      ReadAll(source_->Size(), {buffer_.get(), end_},
              [&](char* data, std::size_t size) { return source_->Read(data, size); });
  if (encoding_ == TextEncoding::MultiByte) {
    const std::string_view upToNul = UpToFirstNul(bytes.View());
    const std::string text = DecodeExactly(upToNul, *codePages_->AnsiTwoByteCharacters());
    decoded_ = FileText{ByteBuffer::CopyOf(text), {}, encoding_};
    decoded_.text = decoded_.storage.View();
    decoded_.whole = upToNul.size() == bytes.Size();
  } else {
    decoded_ = DecodeFileTextAs(std::move(bytes), encoding_, *codePages_);
  }
  if (!decoded_.whole && nul_ == Nul::Refused) RefuseCutShortText();
  buffer_.reset();
  capacity_ = begin_ = end_ = 0;
  decodedGiven_ = false;
}

void TextPieces::DecideEncodingFor(const std::vector<std::string>& texts) {
  const bool anyNonAscii = !std::all_of(texts.begin(), texts.end(), IsAscii);
  if (anyNonAscii || codePages_->AnsiTwoByteCharacters() != nullptr) DecideEncoding();
}

// 8-bit text of two-byte characters is read again and decoded: a match must begin and end on
// whole characters, and a byte that follows a lead byte is no character of its own.
void TextPieces::DecideEncoding() {
  if (encoding_ != TextEncoding::Ansi) return;
  ForEachPiece(*this, [](std::string_view) {});
  encoding_ = EncodingReadSoFar();
  Rewind();
  if (encoding_ != TextEncoding::Ansi || !judgement_.NonAscii() ||
      codePages_->AnsiTwoByteCharacters() == nullptr) {
    return;
  }
  encoding_ = TextEncoding::MultiByte;
  DecodeWhole();
}

TextEncoding TextPieces::EncodingReadSoFar() const {
  return encoding_ != TextEncoding::Ansi ? encoding_ : judgement_.Encoding();
}

// A piece is cut from the bytes buffered; they are read again only when they hold none.
std::string_view TextPieces::Next() {
  if (!StoredAsBytes(encoding_)) {
    return std::exchange(decodedGiven_, true) ? std::string_view() : decoded_.text;
  }
  std::size_t end = PieceEnd();
  if (end == begin_) {
    Fill();
    end = PieceEnd();
  }
  return Cut(end);
}

// The piece [begin_, end), checked in one pass: a NUL in it ends the text there, or refuses it;
// the encoding and the line breaks read so far take in what it holds. A piece ends after a line
// break, so no UTF-8 sequence is split between two pieces.
std::string_view TextPieces::Cut(std::size_t end) {
  const std::string_view bytes(buffer_.get() + begin_, end - begin_);
  const std::uint64_t at = read_ - (end_ - begin_);
  begin_ = end;
  longLineSearched_ = 0;
  const TextSurvey survey = SurveyText(bytes, breaksChecked_ ? Breaks::Checked : Breaks::Left);
  if (survey.size < bytes.size()) {
    if (nul_ == Nul::Refused) RefuseCutShortText();
    atEnd_ = true;
    begin_ = end_;
  }
  const std::string_view piece = bytes.substr(0, survey.size);
  crLfOnly_ = crLfOnly_ && (survey.crLfOnly || !breaksChecked_);
  if (!survey.ascii) Judge(piece, at);
  return piece;
}

// The judgement takes each byte of the text once, also when it is read again after Rewind. A
// piece ends after a line break, so the part of one not judged yet starts between two characters.
void TextPieces::Judge(std::string_view piece, std::uint64_t at) {
  const std::uint64_t pieceEnd = at + piece.size();
  if (pieceEnd <= judged_) return;
  if (at < judged_) piece.remove_prefix(static_cast<std::size_t>(judged_ - at));
  judged_ = pieceEnd;
  judgement_.Take(piece);
}

void TextPieces::Rewind() {
  decodedGiven_ = false;
  if (!StoredAsBytes(encoding_)) return;
  source_->Rewind();
  begin_ = end_ = 0;
  longLineSearched_ = 0;
  read_ = 0;
  atEnd_ = false;
  ReadMarkBytes();
  begin_ = std::min(end_, ByteOrderMark(encoding_).size());
}

// Moves the bytes not yet returned to the front and reads, `readSize_` bytes at a time, until they
// hold a line break that can end a piece, or the text ends: the pieces are cut from bytes just
// read, still in the cache, and the part of the buffer that long lines need is touched only by
// them. The buffer grows for a longer line and keeps its size after it: a second pass (after
// Rewind) finds its pages in place.
void TextPieces::Fill() {
  const std::size_t left = end_ - begin_;
  if (begin_ > 0) std::memmove(buffer_.get(), buffer_.get() + begin_, left);
  begin_ = 0;
  end_ = left;
  while (!atEnd_) {
    if (end_ == capacity_) {
      if (PieceEnd() > begin_) return;
      Grow();
    }
    const std::size_t got =
        source_->Read(buffer_.get() + end_, std::min(capacity_ - end_, readSize_));
    atEnd_ = got == 0;
    end_ += got;
    read_ += got;
    if (PieceEnd() > begin_) return;
  }
}

// Room for the rest of a long line: all that the source has left, when it says how much, so a
// huge line costs one allocation.
void TextPieces::Grow() {
  const std::uint64_t rest = source_->Size() > read_ ? source_->Size() - read_ : 0;
  const std::size_t wanted =
      std::max<std::size_t>(capacity_ * 2, capacity_ + NextChunk(rest + 1, SIZE_MAX / 2));
  Resize(wanted);
}

// Where the next piece ends: after the last line break within a slice's size of the buffered
// bytes. A line longer than that ends its piece: with the rest of the text once the text has
// ended (it was read whole), or after its break once that is read. begin_ when the bytes buffered
// hold no end yet. The slice of a line already known to be longer is not searched again.
std::size_t TextPieces::PieceEnd() {
  const std::size_t limit = std::min(end_, begin_ + pieceSize_ / kSlicesPerBuffer);
  if (atEnd_ && limit == end_) return end_;
  if (begin_ + longLineSearched_ < limit) {
    const std::size_t inSlice = LastBreakBefore(limit);
    if (inSlice > begin_) return inSlice;
  }
  if (atEnd_) return end_;
  return LongLineEnd(limit);
}

// The end of a line longer than a slice, or begin_ while its break is not read yet. The bytes
// searched are remembered, so each byte of a long line is looked at once as it comes in, and the
// buffer holds no more than the line.
std::size_t TextPieces::LongLineEnd(std::size_t limit) {
  const std::size_t from = std::max(limit, begin_ + longLineSearched_);
  const std::size_t lineBreak = FindLineBreak({buffer_.get(), end_}, from);
  const std::size_t lineEnd = lineBreak < end_ ? EndAfterBreak(lineBreak) : 0;
  if (lineEnd != 0) return lineEnd;
  longLineSearched_ = lineBreak - begin_;  // a CR that ends the bytes read is looked at again
  return begin_;
}

// Just past the last line break before `limit` that can end a piece (and its LF, for a CR LF
// pair); begin_ when there is none.
std::size_t TextPieces::LastBreakBefore(std::size_t limit) const {
  const std::string_view bytes(buffer_.get(), end_);
  std::size_t after = LineBegin(bytes, limit, begin_);
  if (after > begin_ && EndAfterBreak(after - 1) == 0) after = LineBegin(bytes, after - 1, begin_);
  return after > begin_ ? EndAfterBreak(after - 1) : begin_;
}

// Where a piece can end after the line break at `at`: past the LF of a CR LF pair; 0 while that
// is not known, when the bytes read so far end with a CR.
std::size_t TextPieces::EndAfterBreak(std::size_t at) const {
  if (buffer_[at] == '\n') return at + 1;
  if (at + 1 < end_) return at + (buffer_[at + 1] == '\n' ? 2 : 1);
  return atEnd_ ? at + 1 : 0;
}

// The refusal says what cuts the text short: a NUL byte in 8-bit or UTF-8 text, U+0000 in UTF-16
// text, or a last byte that is half a UTF-16 unit.
void TextPieces::RefuseCutShortText() const {
  const char* what = "it holds a NUL byte";
  if (IsUtf16(encoding_)) {
    what = decoded_.text.size() < decoded_.storage.Size() ? "it is UTF-16 text that holds U+0000"
                                                          : "it is UTF-16 text of an odd size";
  }
  throw Failure("'" + name_ + "' cannot be saved back whole (" + what +
                "), so it is left as it was");
}

}  // namespace zv
