// The parts of the platform layer that are written once, over the system-specific ones.

#include <algorithm>
#include <cstring>
#include <string>

#include "failure.h"

#include "platform.h"

namespace zv::platform {

ByteBuffer ReadWholeFile(std::string_view path) {
  InputFile file(path);
  return ReadAll(file.SizeWhenOpened(), {},
                 [&](char* data, std::size_t size) { return file.Read(data, size); });
}

void CopyByReading(std::string_view source, std::uint64_t size, FileReplacement& target) {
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
