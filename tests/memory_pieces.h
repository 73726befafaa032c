#pragma once

// Text read in pieces from bytes in memory, with the sizes of the pieces and of the reads chosen
// by the test.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "text_pieces.h"

namespace zv {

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

// Over bytes in memory, read `readSize` bytes at a time into pieces of `pieceSize`.
inline TextPieces InMemoryPieces(std::string bytes, TextPieces::Nul nul,
                                 std::size_t pieceSize = 1 << 20, std::size_t readSize = 1 << 20,
                                 const EightBitCodePages& codePages = SystemCodePages()) {
  return TextPieces(std::make_unique<MemorySource>(std::move(bytes), readSize), "(memory)", nul,
                    {pieceSize, readSize}, codePages);
}

}  // namespace zv
