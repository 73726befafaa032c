#include "placeholder.h"

namespace zv::rewriter {

std::string ReplacePlaceholder(std::string_view line, std::string_view pattern,
                               std::string_view folder, Uppercasing upper) {
  const std::string upperPattern = upper(pattern);
  if (upperPattern.empty()) return std::string(line);
  const std::string upperLine = upper(line);
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = upperLine.find(upperPattern); at != std::string::npos;
       at = upperLine.find(upperPattern, from)) {
    result.append(line.substr(from, at - from));
    result.append(folder);
    from = at + upperPattern.size();
  }
  result.append(line.substr(from));
  return result;
}

std::string AdjustedForModereg2(std::string folder) {
  const std::size_t first = folder.find('\\');
  if (first == std::string::npos) return folder;
  folder.insert(first, 1, '\\');
  const std::size_t run = folder.find("\\\\\\");
  if (run != std::string::npos) folder.erase(run, 1);
  return folder;
}

}  // namespace zv::rewriter
