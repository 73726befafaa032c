#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

namespace zv {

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
