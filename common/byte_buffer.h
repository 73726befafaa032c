#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "failure.h"
#include "platform/memory.h"

namespace zv {

// How many of `left` bytes one call moves when a call moves at most `most`. File sizes and
// offsets count in 64 bits on every build; what one call moves fits its size type.
constexpr std::size_t NextChunk(std::uint64_t left, std::size_t most) {
  return left < most ? static_cast<std::size_t>(left) : most;
}

// A block of bytes in one allocation, left uninitialised until written: a whole file's content.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t size) : data_(new char[size]), size_(size) {
    platform::AdviseLargeBuffer(data_.get(), size);
  }
  static ByteBuffer CopyOf(std::string_view bytes) {
    ByteBuffer copy(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.Data());
    return copy;
  }

  char* Data() { return data_.get(); }
  std::size_t Size() const { return size_; }
  std::string_view View() const { return {data_.get(), size_}; }
  // Keeps only the first `size` bytes (never grows).
  void Truncate(std::size_t size) { size_ = size < size_ ? size : size_; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// Everything `read(data, size)` gives until it gives 0, after the bytes `already` read, in one
// block. `expected` is the whole size as known beforehand; one byte more is asked for, so a source
// that grew meanwhile is noticed and read to its end.
template <typename Read>
ByteBuffer ReadAll(std::uint64_t expected, std::string_view already, Read read) {
  if (expected >= SIZE_MAX / 2) throw Failure("a file is too large to be read into memory");
  ByteBuffer content(std::max(static_cast<std::size_t>(expected), already.size()) + 1);
  std::copy(already.begin(), already.end(), content.Data());
  std::size_t used = already.size();
  for (;;) {
    if (used == content.Size()) {
      ByteBuffer larger(content.Size() * 2 + 65536);
      std::copy(content.Data(), content.Data() + used, larger.Data());
      content = std::move(larger);
    }
    const std::size_t got = read(content.Data() + used, content.Size() - used);
    if (got == 0) break;
    used += got;
  }
  content.Truncate(used);
  return content;
}

}  // namespace zv
