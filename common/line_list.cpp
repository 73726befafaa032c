#include "line_list.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform.h"
#include "replacement_writer.h"
#include "text_file.h"

namespace zv {
namespace {

constexpr std::size_t kOwnBlockSize = 64 * 1024;

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  text = UpToFirstNul(text);
  std::vector<std::string_view> lines;
  // At most one line per break byte (and one more); the room a CR LF leaves unused is never
  // touched, so it costs no memory.
  lines.reserve(static_cast<std::size_t>(std::count_if(
                    text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; })) +
                1);
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = FindLineBreak(text, from);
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

void LineList::LoadFromFile(std::string_view path) {
  LoadFromBytes(platform::ReadWholeFile(path));
}

void LineList::SaveToFile(std::string_view path) const {
  ReplacementWriter out(path);
  PutLines([&](std::string_view bytes) { out.Put(bytes); });
  out.Commit();
}

void LineList::PutLines(const std::function<void(std::string_view)>& sink) const {
  CrLfOutput output(encoding_, sink);
  for (const std::string_view line : lines_)
    output.PutLine(line);
}

LineList LineList::FromBytes(std::string_view bytes) {
  ByteBuffer copy(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.Data(), bytes.data(), bytes.size());
  LineList list;
  list.LoadFromBytes(std::move(copy));
  return list;
}

std::string LineList::ToBytes() const {
  std::string bytes;
  PutLines([&](std::string_view piece) { bytes += piece; });
  return bytes;
}

}  // namespace zv
