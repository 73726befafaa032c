#include "placeholder.h"

namespace zv::rewriter {

std::u16string ReplacePlaceholder(std::u16string_view line, std::u16string_view pattern,
                                  std::u16string_view folder, Uppercasing16 upper,
                                  std::size_t* replaced) {
  const std::u16string upperPattern = upper(pattern);
  if (upperPattern.empty()) return std::u16string(line);
  const std::u16string upperLine = upper(line);
  std::u16string result;
  std::size_t from = 0;
  for (std::size_t at = upperLine.find(upperPattern); at != std::u16string::npos;
       at = upperLine.find(upperPattern, from)) {
    result.append(line.substr(from, at - from));
    result.append(folder);
    from = at + upperPattern.size();
    if (replaced != nullptr) ++*replaced;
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
