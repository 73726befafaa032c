#pragma once

#include <memory>
#include <string_view>

#include "platform.h"

namespace zv {

// Buffered writing of a file's new content; the file is replaced only by Commit, and an
// uncommitted writer leaves the old file as it was.
class ReplacementWriter {
 public:
  explicit ReplacementWriter(std::string_view path);

  void Put(std::string_view bytes);
  // Puts the first `size` bytes of the file `source` (see platform::FileReplacement::CopyFrom).
  void PutFileStart(std::string_view source, std::size_t size);
  void Commit();

 private:
  void Flush();

  platform::FileReplacement file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace zv
