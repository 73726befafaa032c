#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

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
  explicit ByteBuffer(std::size_t size) : data_(new char[size]), size_(size) {}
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

}  // namespace zv
