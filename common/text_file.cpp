#include "text_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "failure.h"
#include "platform.h"

namespace zv {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// True when, in text[from, to), every LF comes right after a CR and every CR right before an LF
// (the pairs across `from` included). A loop the compiler turns into vector code.
bool BreaksPairUp(std::string_view text, std::size_t from, std::size_t to) {
  unsigned char mismatch = 0;
  for (std::size_t at = std::max<std::size_t>(from, 1); at < to; ++at) {
    mismatch |= static_cast<unsigned char>((text[at] == '\n') != (text[at - 1] == '\r'));
  }
  return mismatch == 0;
}

// Cuts the text at its first NUL and tells whether its breaks are all CR LF, in one pass over
// memory: each block is searched for a NUL and then checked while it is still in the cache. A CR
// as the very last byte counts as a CR LF break: the CR LF written for it is the same bytes.
void Examine(LoadedText& loaded) {
  constexpr std::size_t kBlock = 16 * 1024;
  const std::string_view bytes = loaded.storage.View();
  loaded.crLfOnly = bytes.empty() || bytes.front() != '\n';
  loaded.text = bytes;
  for (std::size_t from = 0; from < bytes.size(); from += kBlock) {
    const std::size_t nul = bytes.substr(from, kBlock).find('\0');
    const std::size_t to =
        nul == std::string_view::npos ? std::min(from + kBlock, bytes.size()) : from + nul;
    loaded.crLfOnly = loaded.crLfOnly && BreaksPairUp(bytes, from, to);
    if (nul != std::string_view::npos) {
      loaded.text = bytes.substr(0, to);
      loaded.whole = false;
      return;
    }
  }
}

constexpr std::size_t kPiece = 1 << 20;

[[noreturn]] void RefuseCutShortText(std::string_view path) {
  throw Failure("'" + std::string(path) +
                "' cannot be saved back whole (it holds a NUL byte and is not UTF-16 text with a "
                "byte-order mark), so it is left as it was");
}

}  // namespace

FileText DecodeFileText(ByteBuffer bytes) {
  FileText file;
  file.encoding = DetectEncoding(bytes.View());
  if (file.encoding == TextEncoding::Bytes) {
    file.storage = std::move(bytes);
    return file;
  }
  const DecodedText decoded =
      DecodeUtf16(bytes.View().substr(ByteOrderMark(file.encoding).size()), file.encoding);
  bytes = ByteBuffer();
  file.storage = ByteBuffer(decoded.utf8.size());
  std::copy(decoded.utf8.begin(), decoded.utf8.end(), file.storage.Data());
  file.exact = decoded.exact;
  return file;
}

LoadedText TextFromBytes(ByteBuffer bytes) {
  FileText file = DecodeFileText(std::move(bytes));
  LoadedText loaded;
  loaded.storage = std::move(file.storage);
  loaded.encoding = file.encoding;
  Examine(loaded);
  loaded.whole = loaded.whole && file.exact;
  return loaded;
}


TextPieces::TextPieces(std::string_view path) : path_(path), file_(path), buffer_(kPiece) {
  Fill();
  encoding_ = DetectEncoding({buffer_.data(), end_});
  if (encoding_ == TextEncoding::Bytes) return;
  file_.Rewind();
  decoded_ = TextFromBytes(platform::ReadToEnd(file_));
  if (!decoded_.whole) RefuseCutShortText(path_);
  buffer_ = {};
}

std::string_view TextPieces::Next() {
  if (encoding_ != TextEncoding::Bytes) {
    crLfOnly_ = decoded_.crLfOnly;
    return std::exchange(decodedGiven_, true) ? std::string_view() : decoded_.text;
  }
  Fill();
  const std::size_t cut = CutAfterLastBreak();
  const std::string_view piece(buffer_.data() + begin_, cut - begin_);
  begin_ = cut;
  if (piece.find('\0') != std::string_view::npos) RefuseCutShortText(path_);
  // A CR that ends a piece with more text after it is a lone one (the next byte is no LF).
  const bool loneCrAtTheEnd = !piece.empty() && piece.back() == '\r' && !(atEnd_ && cut == end_);
  crLfOnly_ = (piece.empty() || piece.front() != '\n') && !loneCrAtTheEnd &&
              BreaksPairUp(piece, 0, piece.size());
  return piece;
}

void TextPieces::Rewind() {
  decodedGiven_ = false;
  if (encoding_ != TextEncoding::Bytes) return;
  file_.Rewind();
  begin_ = end_ = 0;
  atEnd_ = false;
}

// Moves the bytes not yet returned to the front and reads until the buffer holds a line break
// that can end a piece (the buffer grows for a longer line), or the file ends.
void TextPieces::Fill() {
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
            buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
  end_ -= begin_;
  begin_ = 0;
  while (!atEnd_) {
    if (end_ == buffer_.size()) {
      if (CutAfterLastBreak() > 0) return;
      buffer_.resize(buffer_.size() * 2);
    }
    const std::size_t got = file_.Read(buffer_.data() + end_, buffer_.size() - end_);
    atEnd_ = got == 0;
    end_ += got;
  }
}

// Where the buffered bytes can be cut: after the last LF, or after the last CR that is known not
// to start a CR LF pair; at their end once the file has ended.
std::size_t TextPieces::CutAfterLastBreak() const {
  if (atEnd_) return end_;
  for (std::size_t at = end_; at > begin_; --at) {
    const char byte = buffer_[at - 1];
    if (byte == '\n' || (byte == '\r' && at < end_)) return at;
  }
  return begin_;
}

// Eight bytes are tested at a time: a byte equal to CR or LF turns the high bit of its lane on,
// and the lowest such lane is exact (borrows only run towards higher lanes).
std::size_t FindLineBreak(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t at = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, 8);
      const std::uint64_t cr = word ^ (kOnes * '\r');
      const std::uint64_t lf = word ^ (kOnes * '\n');
      const std::uint64_t hits =
          ((cr - kOnes) & ~cr & kHighBits) | ((lf - kOnes) & ~lf & kHighBits);
      if (hits != 0) return at + static_cast<std::size_t>(std::countr_zero(hits) / 8);
    }
  }
  while (at < text.size() && text[at] != '\r' && text[at] != '\n')
    ++at;
  return at;
}

std::string_view UpToFirstNul(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return text;
  return text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

std::size_t LineBegin(std::string_view text, std::size_t at) {
  while (at > 0 && !IsLineBreak(text[at - 1]))
    --at;
  return at;
}

std::size_t LineEnd(std::string_view text, std::size_t at) {
  at = FindLineBreak(text, at);
  if (at == text.size()) return at;
  return at + (text.substr(at, 2) == kCrLf ? 2 : 1);
}

void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& visit) {
  while (!text.empty()) {
    const std::size_t breakAt = FindLineBreak(text, 0);
    visit(text.substr(0, breakAt));
    text.remove_prefix(LineEnd(text, breakAt));
  }
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
  for (std::size_t block = 0; block < text.size(); block += kBlock) {
    startsBefore_.push_back(count_);
    const std::size_t end = std::min(block + kBlock, text.size());
    // A line begins at the start and after every break but the CR of a CR LF pair.
    std::size_t starts = block == 0 ? 1 : 0;
    for (std::size_t at = std::max<std::size_t>(block, 1); at < end; ++at) {
      starts += static_cast<std::size_t>(text[at - 1] == '\n') +
                static_cast<std::size_t>(text[at - 1] == '\r' && text[at] != '\n');
    }
    count_ += starts;
  }
}

bool LineIndex::IsLineStart(std::size_t at) const {
  if (at == 0) return !text_.empty();
  return at < text_.size() &&
         (text_[at - 1] == '\n' || (text_[at - 1] == '\r' && text_[at] != '\n'));
}

std::string_view LineIndex::Line(std::size_t index) const {
  const auto next = std::upper_bound(startsBefore_.begin(), startsBefore_.end(), index);
  const auto block = static_cast<std::size_t>(next - startsBefore_.begin()) - 1;
  std::size_t at = block * kBlock;
  if (!IsLineStart(at)) at = LineEnd(text_, at);
  for (std::size_t line = startsBefore_[block]; line < index; ++line)
    at = LineEnd(text_, at);
  return text_.substr(at, FindLineBreak(text_, at) - at);
}

CrLfOutput::CrLfOutput(TextEncoding encoding, Sink sink)
    : encoding_(encoding), sink_(std::move(sink)) {
  sink_(ByteOrderMark(encoding_));
}

void CrLfOutput::PutLines(std::string_view lines, bool crLfOnly) {
  if (crLfOnly) {
    // Up to the last LF the lines stand as they are; only a last line without a break is left.
    const std::size_t lastLf = lines.rfind('\n');
    const std::size_t asTheyStand = lastLf == std::string_view::npos ? 0 : lastLf + 1;
    Put(lines.substr(0, asTheyStand));
    lines.remove_prefix(asTheyStand);
  }
  ForEachLine(lines, [&](std::string_view line) { PutLine(line); });
}

void CrLfOutput::PutLine(std::string_view line) {
  Put(line);
  Put(kCrLf);
}

void CrLfOutput::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (encoding_ == TextEncoding::Bytes) {
    sink_(bytes);
    return;
  }
  encoded_.clear();
  AppendUtf16(bytes, encoding_, encoded_);
  sink_(encoded_);
}

}  // namespace zv
