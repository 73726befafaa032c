#include "text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "failure.h"
#include "platform/code_page.h"
#include "platform/files.h"

namespace zv {
namespace {

constexpr std::string_view kCrLf = "\r\n";

class FileSource : public ByteSource {
 public:
  explicit FileSource(std::string_view path) : file_(path) {}
  std::size_t Read(char* data, std::size_t size) override { return file_.Read(data, size); }
  void Rewind() override { file_.Rewind(); }
  std::uint64_t Size() const override { return file_.SizeWhenOpened(); }

 private:
  platform::InputFile file_;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(std::string bytes, std::size_t readSize)
      : bytes_(std::move(bytes)), readSize_(std::max<std::size_t>(readSize, 1)) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t got = std::min({size, readSize_, bytes_.size() - at_});
    std::memcpy(data, bytes_.data() + at_, got);
    at_ += got;
    return got;
  }
  void Rewind() override { at_ = 0; }
  std::uint64_t Size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t readSize_;
  std::size_t at_ = 0;
};

}  // namespace

FileText DecodeFileText(ByteBuffer bytes) {
  FileText file;
  file.encoding = EncodingByMark(bytes.View());
  const std::size_t markSize = ByteOrderMark(file.encoding).size();
  std::size_t textBegin = markSize;
  if (StoredAsBytes(file.encoding)) {
    file.storage = std::move(bytes);
  } else {
    const DecodedText decoded = DecodeUtf16(bytes.View().substr(markSize), file.encoding);
    bytes = ByteBuffer();
    file.storage = ByteBuffer::CopyOf(decoded.utf8);
    file.exact = decoded.exact;
    file.wellFormed = decoded.wellFormed;
    textBegin = 0;
  }
  file.text = UpToFirstNul(file.storage.View().substr(textBegin));
  file.whole = file.exact && textBegin + file.text.size() == file.storage.Size();
  if (file.encoding == TextEncoding::Bytes) file.encoding = EncodingWithoutMark(file.text);
  return file;
}

TextLines ReadTextLines(std::string_view path) {
  TextLines lines{DecodeFileText(platform::ReadWholeFile(path)), {}};
  lines.lines = SplitLines(lines.file.text);
  return lines;
}

TextPieces::TextPieces(std::string_view path, Nul nul)
    : TextPieces(std::make_unique<FileSource>(path), std::string(path), nul, 1 << 20, 1 << 20) {}

TextPieces::TextPieces(std::unique_ptr<ByteSource> source, std::string name, Nul nul)
    : TextPieces(std::move(source), std::move(name), nul, 1 << 20, 1 << 20) {}

TextPieces TextPieces::InMemory(std::string bytes, Nul nul, std::size_t pieceSize,
                                std::size_t readSize) {
  return TextPieces(std::make_unique<MemorySource>(std::move(bytes), readSize), "(memory)", nul,
                    pieceSize, readSize);
}

TextPieces::TextPieces(std::unique_ptr<ByteSource> source, std::string name, Nul nul,
                       std::size_t pieceSize, std::size_t readSize)
    : source_(std::move(source)),
      name_(std::move(name)),
      nul_(nul),
      pieceSize_(std::max<std::size_t>(pieceSize, 4)),  // room for a byte-order mark
      readSize_(readSize),
      buffer_(new char[pieceSize_]),
      capacity_(pieceSize_) {
  DetectEncoding();
}

TextPieces::TextPieces(TextPieces&&) noexcept = default;
TextPieces::~TextPieces() = default;

// Reads until the buffer holds a byte-order mark's worth of bytes, or the text ends.
void TextPieces::ReadMarkBytes() {
  while (!atEnd_ && end_ < 3) {
    const std::size_t got = source_->Read(buffer_.get() + end_, capacity_ - end_);
    atEnd_ = got == 0;
    end_ += got;
    read_ += got;
  }
}

// The byte-order mark decides; a UTF-16 text is then read and decoded whole, and the mark of a
// UTF-8 one is passed over.
void TextPieces::DetectEncoding() {
  ReadMarkBytes();
  encoding_ = EncodingByMark({buffer_.get(), end_});
  begin_ = ByteOrderMark(encoding_).size();
  if (StoredAsBytes(encoding_)) return;
  decoded_ = DecodeFileText(
      ReadAll(source_->Size(), {buffer_.get(), end_},
              [&](char* data, std::size_t size) { return source_->Read(data, size); }));
  begin_ = 0;
  if (!decoded_.whole && nul_ == Nul::Refused) RefuseCutShortText();
  buffer_.reset();
  capacity_ = begin_ = end_ = 0;
}

void TextPieces::DecideUtf8() {
  if (encoding_ != TextEncoding::Bytes) return;
  while (!Next().empty()) {
  }
  encoding_ = EncodingReadSoFar();
  Rewind();
}

TextEncoding TextPieces::EncodingReadSoFar() const {
  return encoding_ == TextEncoding::Bytes && nonAscii_ && !notUtf8_ ? TextEncoding::Utf8
                                                                    : encoding_;
}

std::string_view TextPieces::Next() {
  if (!StoredAsBytes(encoding_)) {
    return std::exchange(decodedGiven_, true) ? std::string_view() : decoded_.text;
  }
  Fill();
  const std::string_view piece = Cut(CutAfterLastBreak());
  // A piece ends after a line break, so no UTF-8 sequence is split between two pieces.
  if (!notUtf8_ && !IsAscii(piece)) {
    nonAscii_ = true;
    notUtf8_ = !IsValidUtf8(piece);
  }
  return piece;
}

// The piece [begin_, end); a NUL in it ends the text there, or refuses it.
std::string_view TextPieces::Cut(std::size_t end) {
  std::string_view piece(buffer_.get() + begin_, end - begin_);
  begin_ = end;
  const std::string_view upToNul = UpToFirstNul(piece);
  if (upToNul.size() == piece.size()) return piece;
  if (nul_ == Nul::Refused) RefuseCutShortText();
  atEnd_ = true;
  begin_ = end_;
  return upToNul;
}

void TextPieces::Rewind() {
  decodedGiven_ = false;
  if (!StoredAsBytes(encoding_)) return;
  source_->Rewind();
  begin_ = end_ = 0;
  read_ = 0;
  atEnd_ = false;
  ReadMarkBytes();
  begin_ = std::min(end_, ByteOrderMark(encoding_).size());
}

// Moves the bytes not yet returned to the front and reads until they hold a line break that can
// end a piece, or the text ends. The buffer grows for a longer line and goes back to a piece's
// size once the bytes left fit in one.
void TextPieces::Fill() {
  const std::size_t left = end_ - begin_;
  if (capacity_ > pieceSize_ && left <= pieceSize_) {
    std::unique_ptr<char[]> smaller(new char[pieceSize_]);
    std::memcpy(smaller.get(), buffer_.get() + begin_, left);
    buffer_ = std::move(smaller);
    capacity_ = pieceSize_;
  } else {
    std::memmove(buffer_.get(), buffer_.get() + begin_, left);
  }
  begin_ = 0;
  end_ = left;
  while (!atEnd_) {
    if (end_ == capacity_) {
      if (CutAfterLastBreak() > 0) return;
      Grow();
    }
    const std::size_t got =
        source_->Read(buffer_.get() + end_, std::min(capacity_ - end_, readSize_));
    atEnd_ = got == 0;
    end_ += got;
    read_ += got;
  }
}

// Room for the rest of a long line: all that the source has left, when it says how much, so a
// huge line costs one allocation and one copy.
void TextPieces::Grow() {
  const std::uint64_t rest = source_->Size() > read_ ? source_->Size() - read_ : 0;
  const std::size_t wanted =
      std::max<std::size_t>(capacity_ * 2, capacity_ + NextChunk(rest + 1, SIZE_MAX / 2));
  std::unique_ptr<char[]> larger(new char[wanted]);
  std::memcpy(larger.get(), buffer_.get(), end_);
  buffer_ = std::move(larger);
  capacity_ = wanted;
}

// Where the buffered bytes can be cut: after the last break, unless that is a CR whose LF may
// still come; at their end once the text has ended.
std::size_t TextPieces::CutAfterLastBreak() const {
  if (atEnd_) return end_;
  for (std::size_t at = end_; at > begin_; --at) {
    const char byte = buffer_[at - 1];
    if (byte == '\n' || (byte == '\r' && at < end_)) return at;
  }
  return begin_;
}

void TextPieces::RefuseCutShortText() const {
  throw Failure("'" + name_ +
                "' cannot be saved back whole (it holds a NUL byte and is not UTF-16 text with a "
                "byte-order mark), so it is left as it was");
}

CrLfOutput::CrLfOutput(TextEncoding encoding, Sink sink)
    : encoding_(encoding), sink_(std::move(sink)) {
  if (!ByteOrderMark(encoding_).empty()) sink_(ByteOrderMark(encoding_));
}

void CrLfOutput::PutText(std::string_view text) {
  if (text.empty()) return;
  std::size_t unwritten = 0;
  for (std::size_t at = 0; at < text.size();) {
    const LineEnd end = FindLineEnd(text, at);
    if (end.breakAt < text.size() && !end.IsCrLf()) {
      Put(text.substr(unwritten, end.breakAt - unwritten));
      Put(kCrLf);
      unwritten = end.next;
    }
    at = end.next;
  }
  Put(text.substr(unwritten));
  lineOpen_ = !IsLineBreak(text.back());
}

void CrLfOutput::PutInLine(std::string_view bytes) {
  lineOpen_ = true;
  Put(bytes);
}

void CrLfOutput::EndText() {
  if (std::exchange(lineOpen_, false)) Put(kCrLf);
}

void CrLfOutput::PutLine(std::string_view line) {
  EndText();
  Put(line);
  Put(kCrLf);
}

void CrLfOutput::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (StoredAsBytes(encoding_)) {
    sink_(bytes);
    return;
  }
  encoded_.clear();
  AppendUtf16(bytes, encoding_, encoded_);
  sink_(encoded_);
}

std::optional<std::string> TextInFileForm(std::string_view text, TextEncoding encoding) {
  return encoding == TextEncoding::Bytes ? platform::TextToAnsi(text) : platform::TextToUtf8(text);
}

std::string FileFormToText(std::string_view text, TextEncoding encoding) {
  return encoding == TextEncoding::Bytes ? platform::AnsiToText(text) : std::string(text);
}

}  // namespace zv
