#pragma once

#include <cstdint>
#include <string_view>

namespace zv {

// Where the new content of a file goes, as an editor writes it.
class ContentWriter {
 public:
  virtual ~ContentWriter() = default;
  virtual void Put(std::string_view bytes) = 0;
  // The first `size` bytes of the file being replaced, as they stand.
  virtual void PutTargetStart(std::uint64_t size) = 0;
};

}  // namespace zv
