#include "line_list.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "failure.h"
#include "platform.h"
#include "replacement_writer.h"

namespace zv {
namespace {

constexpr std::size_t kOwnBlockSize = 64 * 1024;
constexpr std::string_view kLineBreak = "\r\n";

// The position of the first CR or LF at or after `from`, or the text's size when there is none.
// Eight bytes are tested at a time: a byte equal to CR or LF turns the high bit of its lane on,
// and the lowest such lane is exact (borrows only run towards higher lanes).
std::size_t NextBreak(std::string_view text, std::size_t from) {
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

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  const char* nul = static_cast<const char*>(std::memchr(text.data(), '\0', text.size()));
  if (nul != nullptr) text = text.substr(0, static_cast<std::size_t>(nul - text.data()));
  std::vector<std::string_view> lines;
  // At most one line per break byte (and one more); the room a CR LF leaves unused is never
  // touched, so it costs no memory.
  lines.reserve(static_cast<std::size_t>(std::count_if(
                    text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; })) +
                1);
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = NextBreak(text, from);
    lines.push_back(text.substr(from, end - from));
    // CR LF is one break; a lone CR, a lone LF (and so LF CR) each end a line.
    const bool crLf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
    from = end + (crLf ? 2 : 1);
  }
  return lines;
}

std::string_view LineList::Keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > ownBlockFree_) {
    const std::size_t size = std::max(kOwnBlockSize, text.size());
    ownBlocks_.emplace_back(new char[size]);
    ownBlockFree_ = size;
  }
  // The newest block is filled from its end towards its start.
  ownBlockFree_ -= text.size();
  char* at = ownBlocks_.back().get() + ownBlockFree_;
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

void LineList::Replace(std::size_t index, std::string_view text) {
  lines_[index] = Keep(text);
}

void LineList::Append(std::string_view text) {
  lines_.push_back(Keep(text));
}

void LineList::Clear() {
  encoding_ = TextEncoding::Bytes;
  cutShort_ = false;
  lines_.clear();
  ownBlocks_.clear();
  ownBlockFree_ = 0;
  loaded_ = ByteBuffer();
}

void LineList::LoadFromBytes(ByteBuffer bytes) {
  Clear();
  encoding_ = DetectEncoding(bytes.View());
  if (encoding_ == TextEncoding::Bytes) {
    loaded_ = std::move(bytes);
  } else {
    DecodedText text = DecodeUtf16(bytes.View().substr(ByteOrderMark(encoding_).size()), encoding_);
    cutShort_ = !text.exact;
    bytes = ByteBuffer();
    loaded_ = ByteBuffer(text.utf8.size());
    std::copy(text.utf8.begin(), text.utf8.end(), loaded_.Data());
  }
  cutShort_ = cutShort_ || loaded_.View().find('\0') != std::string_view::npos;
  lines_ = SplitLines(loaded_.View());
}

void LineList::ConvertToNarrow() {
  if (encoding_ == TextEncoding::Bytes) return;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    Replace(i, platform::Utf8ToNarrow(lines_[i]));
  encoding_ = TextEncoding::Bytes;
}

void LineList::AppendEncoded(std::string_view line, std::string& out) const {
  if (encoding_ == TextEncoding::Bytes) {
    out += line;
    out += kLineBreak;
  } else {
    AppendUtf16(line, encoding_, out);
    AppendUtf16(kLineBreak, encoding_, out);
  }
}

void LineList::LoadFromFile(std::string_view path) {
  LoadFromBytes(platform::ReadWholeFile(path));
}

void LineList::LoadForRewrite(std::string_view path) {
  LoadFromFile(path);
  if (!CutShort()) return;
  Clear();
  throw Failure("'" + std::string(path) +
                "' cannot be saved back whole (it holds a NUL byte and is not UTF-16 text with a "
                "byte-order mark), so it is left as it was");
}

void LineList::SaveToFile(std::string_view path) const {
  ReplacementWriter out(path);
  out.Put(ByteOrderMark(encoding_));
  std::string encoded;
  for (const std::string_view line : lines_) {
    if (encoding_ == TextEncoding::Bytes) {
      out.Put(line);
      out.Put(kLineBreak);
    } else {
      encoded.clear();
      AppendEncoded(line, encoded);
      out.Put(encoded);
    }
  }
  out.Commit();
}

LineList LineList::FromBytes(std::string_view bytes) {
  ByteBuffer copy(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.Data(), bytes.data(), bytes.size());
  LineList list;
  list.LoadFromBytes(std::move(copy));
  return list;
}

std::string TextInFormOf(const LineList& lines, std::string_view narrowText) {
  if (lines.Encoding() == TextEncoding::Bytes) return std::string(narrowText);
  return platform::NarrowToUtf8(narrowText);
}

std::string LineList::ToBytes() const {
  std::string bytes(ByteOrderMark(encoding_));
  for (const std::string_view line : lines_)
    AppendEncoded(line, bytes);
  return bytes;
}

}  // namespace zv
