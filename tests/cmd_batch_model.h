#pragma once

// A small model of how cmd reads and runs a batch file of one SET command, with delayed
// expansion off, for the tests of the SetROM.bat line. It follows cmd's phases in order:
//
// 1. Reading: a line ends at a line feed, and at the character 1A; a NUL ends it too.
// 2. Percent expansion, before anything else and whatever the quotes: %% gives %, %0 to %9 and
//    %* give the batch's arguments, %name% the variable's value; a lone % is dropped.
// 3. Carriage returns are dropped.
// 4. Special characters: every " flips the quote state; outside quotes, ^ takes the next
//    character as it is (at the end of the line it joins the next line), & and | end the command
//    and < and > redirect it.
// 5. SET: /? anywhere in its argument shows its help; an argument that starts with " is taken
//    from after it to the last ", else whole; the variable's name ends at the first =.
//
// What the model cannot run as SET (a second command, a redirection, a second line, a change
// made by expansion) it reports rather than runs.

#include <optional>
#include <string>
#include <string_view>

namespace zv::cmd_model {

struct BatchRun {
  std::optional<std::string> variable;  // the name SET was given, when it ran
  std::optional<std::string> value;     // the value it was given
  // Something beyond the one SET: a command separator, a redirection, another line, an
  // expansion of a variable or an argument, or SET's help.
  bool somethingElse = false;
};

namespace detail {

// Stands where an expansion happened: the value is then not what the file says.
constexpr std::string_view kExpanded = "\x01expanded\x01";

inline std::string_view FirstLine(std::string_view file, bool& more) {
  const std::size_t end = file.find_first_of(std::string_view("\n\x1a\0", 3));
  if (end == std::string_view::npos) return file;
  more = file.find_first_not_of(std::string_view("\n\x1a\0", 3), end) != std::string_view::npos;
  return file.substr(0, end);
}

inline std::string PercentExpanded(std::string_view line, bool& expanded) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out += line[i];
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    const std::size_t next = i + 1 < line.size() ? i + 1 : std::string_view::npos;
    if (next != std::string_view::npos &&
        ((line[next] >= '0' && line[next] <= '9') || line[next] == '*' || line[next] == '~')) {
      out += kExpanded;
      expanded = true;
      i = next;
      continue;
    }
    const std::size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) continue;  // a lone % is dropped
    out += kExpanded;
    expanded = true;
    i = close;
  }
  return out;
}

inline std::string WithoutCarriageReturns(std::string_view line) {
  std::string out;
  for (const char c : line) {
    if (c != '\r') out += c;
  }
  return out;
}

// The command as it reaches SET, with escapes and quoting resolved; stops at the first character
// that would end the command or redirect it.
inline std::string SpecialsResolved(std::string_view line, bool& somethingElse) {
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '^') {
      if (i + 1 == line.size()) {
        somethingElse = true;  // joins the next line
        return out;
      }
      out += line[++i];
      continue;
    } else if (!quoted && (c == '&' || c == '|' || c == '<' || c == '>')) {
      somethingElse = true;
      return out;
    }
    out += c;
  }
  return out;
}

inline bool IsDelimiter(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
}

inline void RunSet(std::string_view command, BatchRun& run) {
  std::size_t at = 0;
  while (at < command.size() && IsDelimiter(command[at]))
    ++at;
  std::string word;
  for (; at < command.size() && !IsDelimiter(command[at]); ++at)
    word += static_cast<char>(command[at] >= 'A' && command[at] <= 'Z' ? command[at] + 32
                                                                       : command[at]);
  if (word != "set") {
    run.somethingElse = true;
    return;
  }
  while (at < command.size() && (command[at] == ' ' || command[at] == '\t'))
    ++at;
  std::string_view argument = command.substr(at);
  if (argument.find("/?") != std::string_view::npos) {
    run.somethingElse = true;
    return;
  }
  if (argument.starts_with('"')) {
    const std::size_t last = argument.rfind('"');
    argument = last == 0 ? argument.substr(1) : argument.substr(1, last - 1);
  }
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) {
    run.somethingElse = true;
    return;
  }
  run.variable = std::string(argument.substr(0, equals));
  run.value = std::string(argument.substr(equals + 1));
}

}  // namespace detail

// Runs the batch file `file` (its bytes) through the model.
inline BatchRun RunBatch(std::string_view file) {
  BatchRun run;
  const std::string_view line = detail::FirstLine(file, run.somethingElse);
  const std::string expanded = detail::PercentExpanded(line, run.somethingElse);
  const std::string command =
      detail::SpecialsResolved(detail::WithoutCarriageReturns(expanded), run.somethingElse);
  detail::RunSet(command, run);
  return run;
}

}  // namespace zv::cmd_model
