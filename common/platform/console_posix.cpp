// The console on POSIX: arguments as the shell split them, lines written as bytes.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"

namespace zv::platform {
Args ProgramArguments(int argc, char** argv) {
  return Args(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

void WriteLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void WriteErrorLine(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace zv::platform
