#include "args.h"

#include <algorithm>

#include "lines.h"
#include "text.h"

namespace zv {
namespace {

// Skips separators and "" pairs up to where the next word begins.
std::size_t StartOfNextWord(std::string_view line, std::size_t at) {
  while (at < line.size()) {
    if (IsBlankByte(line[at])) {
      ++at;
    } else if (line.substr(at, 2) == "\"\"") {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  const std::string_view line = UpToFirstNul(commandLine);
  std::vector<std::string> words;
  for (std::size_t at = StartOfNextWord(line, 0); at < line.size();
       at = StartOfNextWord(line, at)) {
    std::string word;
    bool quoted = false;
    for (; at < line.size() && (quoted || !IsBlankByte(line[at])); ++at) {
      if (line[at] == '"') {
        quoted = !quoted;
      } else {
        word += line[at];
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

Args::Args(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {
  std::erase_if(arguments_, [](const std::string& argument) { return argument.empty(); });
}

const std::string& Args::operator[](std::size_t position) const {
  static const std::string kAbsent;
  if (position < 1 || position > arguments_.size()) return kAbsent;
  return arguments_[position - 1];
}

}  // namespace zv
