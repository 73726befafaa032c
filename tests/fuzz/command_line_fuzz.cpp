// Splits arbitrary command lines and checks what every word must be: not empty, free of quotes
// and NUL bytes, and made only of bytes of the line, in order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::size_t searchFrom = 0;
  for (const std::string& word : zv::SplitCommandLine(line)) {
    if (word.empty() || word.find('"') != std::string::npos ||
        word.find('\0') != std::string::npos) {
      std::abort();
    }
    // The word's bytes appear in the line in the same order (quotes between them dropped).
    for (const char c : word) {
      searchFrom = line.find(c, searchFrom);
      if (searchFrom == std::string_view::npos) std::abort();
      ++searchFrom;
    }
  }
  return 0;
}
