// The parts of the platform layer that are written once, over the system-specific ones.

#include <cstring>

#include "platform.h"

namespace zv::platform {

ByteBuffer ReadWholeFile(std::string_view path) {
  InputFile file(path);
  return ReadToEnd(file);
}

ByteBuffer ReadToEnd(InputFile& file) {
  // One byte more than the size, so a file that grew meanwhile is noticed and read to its end.
  ByteBuffer content(file.SizeWhenOpened() + 1);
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

}  // namespace zv::platform
