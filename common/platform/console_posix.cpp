// The console on POSIX: arguments as the shell split them, lines written as bytes.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"

namespace zv::platform {
namespace {

// Why writing to standard output first failed, or 0. The stream's error flag stays set once a
// write failed, so the reason is taken from errno right then.
int& StandardOutputError() {
  static int error = 0;
  return error;
}

void NoteStandardOutputError(int error) {
  if (StandardOutputError() == 0 && std::ferror(stdout) != 0) {
    StandardOutputError() = error != 0 ? error : EIO;
  }
}

void FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) NoteStandardOutputError(errno);
}

}  // namespace

Args ProgramArguments(int argc, char** argv) {
  return Args(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

void WriteLine(std::string_view text) {
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  NoteStandardOutputError(errno);
}

void WriteErrorLine(std::string_view text) {
  FlushStandardOutput();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

std::optional<std::string> FinishStandardOutput() {
  FlushStandardOutput();
  if (StandardOutputError() == 0) return std::nullopt;
  return std::string(std::strerror(StandardOutputError()));
}

}  // namespace zv::platform
