// The console on Windows: the raw command line, and lines written as wide text to a console
// window or in the console's code page.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/system_windows.h"

namespace zv::platform {
namespace {

// Writes a line to standard output when that is a console window, as wide text, which shows
// every character whatever the console's code page. False when standard output is no console.
bool WroteToConsoleWindow(std::string_view text) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) {
    return false;
  }
  std::fflush(stdout);
  const std::wstring line = Wide(text) + L"\r\n";
  // Written in pieces that keep every surrogate pair whole.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t piece = std::min(line.size() - at, kPiece);
    if (at + piece < line.size() && IsHighSurrogate(line[at + piece - 1])) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(output, line.data() + at, static_cast<DWORD>(piece), &written, nullptr) ||
        written == 0) {
      break;
    }
    at += written;
  }
  return true;
}

}  // namespace

Args ProgramArguments(int, char**) {
  std::vector<std::string> words = SplitCommandLine(Utf8(::GetCommandLineW()));
  if (!words.empty()) words.erase(words.begin());
  return Args(std::move(words));
}

// Redirected output gets today's bytes: the C library's text-mode stdout ends the line with
// CR LF; a line the console's code page cannot hold goes out as UTF-8 rather than with '?'.
void WriteLine(std::string_view text) {
  if (WroteToConsoleWindow(text)) return;
  const std::string bytes = TextInCodePage(text, ConsoleCodePage()).value_or(std::string(text));
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace zv::platform
