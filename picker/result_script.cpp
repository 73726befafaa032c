#include "result_script.h"

#include <optional>

#include "failure.h"

namespace zv::picker {
namespace {

// Characters cmd acts on outside quotes: it ends the command at & and |, redirects at < and >,
// groups at ( and ), and takes the character after ^ as it is, dropping the ^.
constexpr std::string_view kActiveOutsideQuotes = "&|<>^()";

// Why no line of a batch file can hand `value` to SET intact; nothing when one can.
std::optional<std::string_view> WhyUnwritable(std::string_view value) {
  if (value.find('\n') != std::string_view::npos) return "cmd ends the line at its line break";
  if (value.find('\r') != std::string_view::npos) return "cmd drops its carriage return";
  if (value.find('\x1a') != std::string_view::npos) {
    return "cmd reads its character 1A as the end of the line";
  }
  if (value.find('\0') != std::string_view::npos) return "cmd ends the line at its NUL";
  if (value.find("/?") != std::string_view::npos) return "SET would show its help for its /?";
  return std::nullopt;
}

// The value in quotes as a message names it: whole, or where it is too long to read, its start
// (never cut inside a UTF-8 sequence) and its length.
std::string Quoted(std::string_view value) {
  constexpr std::size_t kShown = 100;
  if (value.size() <= 2 * kShown) return "'" + std::string(value) + "'";
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
    --cut;
  return "'" + std::string(value.substr(0, cut)) + "...' (" + std::to_string(value.size()) +
         " bytes)";
}

[[noreturn]] void Refuse(std::string_view value, std::string_view reason) {
  throw Failure("the name " + Quoted(value) +
                " cannot be written into SetROM.bat: " + std::string(reason));
}

std::string QuotedLine(std::string_view value) {
  std::string line = "set \"ROMPICKED=";
  bool quoted = true;
  for (const char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '%') {
      line += '%';
    } else if (!quoted && kActiveOutsideQuotes.find(c) != std::string_view::npos) {
      line += '^';
    }
    line += c;
  }
  return line + "\"\r\n";
}

}  // namespace

std::string_view StripExtension(std::string_view name) {
  const std::size_t last = name.find_last_of(".\\:");
  if (last == std::string_view::npos || name[last] != '.') return name;
  return name.substr(0, last);
}

std::string ResultLine(std::string_view value) {
  if (const std::optional<std::string_view> reason = WhyUnwritable(value)) Refuse(value, *reason);
  if (value.find_first_of("&|<>^%") == std::string_view::npos) {
    return "set ROMPICKED=" + std::string(value) + "\r\n";
  }
  return QuotedLine(value);
}

std::string WholeForCmd(std::string line, std::string_view value) {
  constexpr std::string_view kLineEnd = "\r\n";
  const std::size_t length = line.size() - (line.ends_with(kLineEnd) ? kLineEnd.size() : 0);
  if (length > kLongestBatchLine) {
    Refuse(value, "its line would be " + std::to_string(length) +
                      " characters long, and cmd reads " + std::to_string(kLongestBatchLine) +
                      " of a line and runs the rest");
  }
  return line;
}

}  // namespace zv::picker
