// The console on POSIX: arguments as the shell split them, lines written as bytes.

#include <fcntl.h>
#include <unistd.h>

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

// Whether descriptor 1 was closed when the run started (it now leads to the null device).
bool& StandardOutputWasClosed() {
  static bool closed = false;
  return closed;
}

void FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) NoteStandardOutputError(errno);
}

bool IsClosed(int descriptor) {
  return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

void OpenStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (!IsClosed(descriptor)) continue;
    // The lowest free descriptor is the one just found closed.
    const int opened = ::open("/dev/null", (descriptor == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (opened != descriptor) {
      constexpr std::string_view kNoNull = "cannot open /dev/null for a closed standard stream\n";
      if (!IsClosed(2)) (void)::write(2, kNoNull.data(), kNoNull.size());
      ::_exit(1);
    }
    if (descriptor == 1) StandardOutputWasClosed() = true;
  }
}

Args ProgramArguments(int argc, char** argv) {
  return Args(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

void WriteLine(std::string_view text) {
  if (StandardOutputWasClosed() && StandardOutputError() == 0) StandardOutputError() = EBADF;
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
