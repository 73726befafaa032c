#include "placeholder_stamp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text.h"

namespace zv::rewriter {
namespace {

unsigned char Byte(char c) {
  return static_cast<unsigned char>(c);
}

// The positions in a text of any of a few bytes, in increasing order.
class ByteFinder {
 public:
  ByteFinder(std::string_view text, std::string_view bytes)
      : text_(text), bytes_(bytes), next_(bytes.size(), nullptr) {}

  // The first position at or after `from` that holds one of the bytes; the text's end if none.
  const char* AtOrAfter(const char* from) {
    const char* nearest = text_.data() + text_.size();
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      if (next_[i] == nullptr || next_[i] < from) next_[i] = Find(bytes_[i], from);
      nearest = std::min(nearest, next_[i]);
    }
    return nearest;
  }

 private:
  const char* Find(char byte, const char* from) const {
    const char* end = text_.data() + text_.size();
    const void* found = std::memchr(from, byte, static_cast<std::size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
  }

  std::string_view text_;
  std::string_view bytes_;
  std::vector<const char*> next_;  // per byte: where it was found next, null before the first look
};

std::size_t Offset(std::string_view text, const char* at) {
  return static_cast<std::size_t>(at - text.data());
}

}  // namespace

PlaceholderStamp::PlaceholderStamp(std::string_view pattern, std::string_view folder,
                                   Uppercasing upper)
    : folder_(folder) {
  std::string everyByte(256, '\0');
  for (std::size_t b = 0; b < 256; ++b)
    everyByte[b] = static_cast<char>(b);
  const std::string upperBytes = upper(everyByte);
  std::copy(upperBytes.begin(), upperBytes.end(), upper_.begin());
  for (const char c : pattern)
    upperPattern_ += upper_[Byte(c)];
  anchor_ = LeastCommonByteAt(upperPattern_);
  for (std::size_t b = 0; b < 256 && !upperPattern_.empty(); ++b) {
    if (upper_[b] == upperPattern_[anchor_]) anchorBytes_ += static_cast<char>(b);
  }
}

bool PlaceholderStamp::MayHold(std::string_view line) const {
  if (upperPattern_.empty() || line.size() < upperPattern_.size()) return false;
  const std::string_view anchorRange = line.substr(anchor_, line.size() - upperPattern_.size() + 1);
  for (const char anchorByte : anchorBytes_) {
    if (std::memchr(anchorRange.data(), anchorByte, anchorRange.size()) != nullptr) return true;
  }
  return false;
}

bool PlaceholderStamp::MatchesAt(std::string_view line, std::size_t at) const {
  if (upper_[Byte(line[at + anchor_])] != upperPattern_[anchor_]) return false;
  for (std::size_t i = 0; i < upperPattern_.size(); ++i) {
    if (upper_[Byte(line[at + i])] != upperPattern_[i]) return false;
  }
  return true;
}

std::optional<std::string> PlaceholderStamp::Apply(std::string_view line) const {
  if (!MayHold(line)) return std::nullopt;
  std::string stamped;
  std::size_t from = 0;
  for (std::size_t at = 0; at + upperPattern_.size() <= line.size();) {
    if (MatchesAt(line, at)) {
      stamped.append(line.substr(from, at - from));
      stamped.append(folder_);
      at += upperPattern_.size();
      from = at;
    } else {
      ++at;
    }
  }
  if (from == 0) return std::nullopt;
  stamped.append(line.substr(from));
  return stamped;
}

void PlaceholderStamp::Rewrite(std::string_view text, bool crLfOnly, CrLfOutput& out) const {
  ByteFinder anchors(text, anchorBytes_);
  std::size_t written = 0;
  for (std::size_t at = Offset(text, anchors.AtOrAfter(text.data())); at < text.size();) {
    const std::size_t begin = LineBegin(text, at);
    const std::size_t breakAt = FindLineBreak(text, at);
    const std::size_t end = LineEnd(text, breakAt);
    if (auto stamped = Apply(text.substr(begin, breakAt - begin))) {
      out.PutLines(text.substr(written, begin - written), crLfOnly);
      out.PutLine(*stamped);
      written = end;
    }
    at = Offset(text, anchors.AtOrAfter(text.data() + end));
  }
  out.PutLines(text.substr(written), crLfOnly);
}

}  // namespace zv::rewriter
