// The parts of the platform layer that are written once, over the system-specific ones.

#include <algorithm>
#include <cstring>
#include <string>

#include "failure.h"

#include "platform.h"

namespace zv::platform {

ByteBuffer ReadWholeFile(std::string_view path) {
  InputFile file(path);
  return ReadToEnd(file);
}

ByteBuffer ReadToEnd(InputFile& file) {
  // One byte more than the size, so a file that grew meanwhile is noticed and read to its end.
  const std::uint64_t size = file.SizeWhenOpened();
  if (size >= SIZE_MAX / 2) throw Failure("a file is too large to be read into memory");
  ByteBuffer content(static_cast<std::size_t>(size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == content.Size()) {
      ByteBuffer larger(content.Size() * 2 + 65536);
      std::memcpy(larger.Data(), content.Data(), used);
      content = std::move(larger);
    }
    const std::size_t got = file.Read(content.Data() + used, content.Size() - used);
    if (got == 0) break;
    used += got;
  }
  content.Truncate(used);
  return content;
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
