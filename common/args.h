#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Splits a raw command line into its words, the program name first. Words are separated by runs
// of bytes 1..32; a double quote opens or closes a quoted stretch in which separators are
// ordinary bytes, and the quotes themselves are dropped; an unclosed quote runs to the end.
// A "" pair where a word would begin is dropped, so no word is ever empty. A NUL byte ends the
// line.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The arguments after the program name, counted from 1. A position past the last argument reads
// as the empty string.
class Args {
 public:
  Args() = default;
  explicit Args(std::vector<std::string> arguments);

  std::size_t Count() const { return arguments_.size(); }
  const std::string& operator[](std::size_t position) const;

 private:
  std::vector<std::string> arguments_;
};

}  // namespace zv
