// The console on Windows: the raw command line, and lines written as wide text to a console
// window or in the console's code page.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/system_windows.h"

namespace zv::platform {
namespace {

// Why writing to standard output first failed: a console window that took no more, or the
// stream's error (its flag stays set once a write failed, so the reason is taken right then).
std::optional<std::string>& StandardOutputFailure() {
  static std::optional<std::string> failure;
  return failure;
}

void NoteStandardOutputFailure(std::string reason) {
  if (!StandardOutputFailure()) StandardOutputFailure() = std::move(reason);
}

void NoteStreamError(std::FILE* file, int error) {
  if (file == stdout && std::ferror(stdout) != 0) {
    NoteStandardOutputFailure(std::strerror(error != 0 ? error : EIO));
  }
}

void FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) NoteStreamError(stdout, errno);
}

// Writes a line to a standard stream when that is a console window, as wide text, which shows
// every character whatever the console's code page. False when the stream is no console.
bool WroteToConsoleWindow(std::string_view text, DWORD stream, std::FILE* file) {
  const HANDLE output = ::GetStdHandle(stream);
  DWORD mode = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) {
    return false;
  }
  if (file == stdout) {
    FlushStandardOutput();
  } else {
    std::fflush(file);
  }
  const std::wstring line = Wide(text) + L"\r\n";
  // Written in pieces that keep every surrogate pair whole.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t piece = std::min(line.size() - at, kPiece);
    if (at + piece < line.size() && IsHighSurrogate(line[at + piece - 1])) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(output, line.data() + at, static_cast<DWORD>(piece), &written, nullptr) ||
        written == 0) {
      if (file == stdout) NoteStandardOutputFailure(SystemMessage(::GetLastError()));
      break;
    }
    at += written;
  }
  return true;
}

// A line that is not for a console window goes out in the console's code page, which a redirected
// stream is read in; the C library's text mode ends it with CR LF. A line the code page cannot
// hold goes out as UTF-8 rather than with '?'.
void WriteStreamLine(std::string_view text, DWORD stream, std::FILE* file) {
  if (WroteToConsoleWindow(text, stream, file)) return;
  const std::string bytes = TextInCodePage(text, ConsoleCodePage()).value_or(std::string(text));
  errno = 0;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fputc('\n', file);
  NoteStreamError(file, errno);
}

}  // namespace

Args ProgramArguments(int, char**) {
  std::vector<std::string> words = SplitCommandLine(Utf8(::GetCommandLineW()));
  if (!words.empty()) words.erase(words.begin());
  return Args(std::move(words));
}

void WriteLine(std::string_view text) {
  WriteStreamLine(text, STD_OUTPUT_HANDLE, stdout);
}

void WriteErrorLine(std::string_view text) {
  FlushStandardOutput();
  WriteStreamLine(text, STD_ERROR_HANDLE, stderr);
}

std::optional<std::string> FinishStandardOutput() {
  FlushStandardOutput();
  return StandardOutputFailure();
}

// A standard handle that is closed stays so: no file the run opens can take its place.
void OpenStandardStreams() {}

}  // namespace zv::platform
