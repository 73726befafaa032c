#pragma once

// Saving a file's new content.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "byte_buffer.h"
#include "failure.h"
#include "platform/files.h"

namespace zv::platform {

// A new content for a file, written to a temporary file beside it and put in its place only by
// Commit, so the old content survives every failure. The target's permissions are kept; a
// symlink target stays a link and the file it points to is replaced. An uncommitted replacement
// removes its temporary file.
class FileReplacement {
 public:
  explicit FileReplacement(std::string_view target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void Write(const char* data, std::size_t size);
  // Writes the first `size` bytes of the file `source` (inside the system where it can). Throws
  // when they cannot be read, or are no longer there.
  void CopyFrom(std::string_view source, std::uint64_t size);
  void Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The portable CopyFrom: read and written through memory.
inline void CopyByReading(std::string_view source, std::uint64_t size, FileReplacement& target) {
  InputFile file(source);
  ByteBuffer buffer(NextChunk(size, 1 << 20));
  while (size > 0) {
    const std::size_t got = file.Read(buffer.Data(), NextChunk(size, buffer.Size()));
    if (got == 0) throw Failure("'" + std::string(source) + "' changed while it was read");
    target.Write(buffer.Data(), got);
    size -= got;
  }
}

}  // namespace zv::platform
