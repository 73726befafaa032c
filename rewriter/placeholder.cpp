#include "placeholder.h"

namespace zv::rewriter {
namespace {

template <typename Char, typename Upper>
std::basic_string<Char> Replace(std::basic_string_view<Char> line,
                                std::basic_string_view<Char> pattern,
                                std::basic_string_view<Char> folder, Upper upper,
                                std::size_t* replaced) {
  const std::basic_string<Char> upperPattern = upper(pattern);
  if (upperPattern.empty()) return std::basic_string<Char>(line);
  const std::basic_string<Char> upperLine = upper(line);
  std::basic_string<Char> result;
  std::size_t from = 0;
  for (std::size_t at = upperLine.find(upperPattern); at != std::basic_string<Char>::npos;
       at = upperLine.find(upperPattern, from)) {
    result.append(line.substr(from, at - from));
    result.append(folder);
    from = at + upperPattern.size();
    if (replaced != nullptr) ++*replaced;
  }
  result.append(line.substr(from));
  return result;
}

}  // namespace

std::string ReplacePlaceholder(std::string_view line, std::string_view pattern,
                               std::string_view folder, Uppercasing upper) {
  return Replace(line, pattern, folder, upper, nullptr);
}

std::u16string ReplacePlaceholder(std::u16string_view line, std::u16string_view pattern,
                                  std::u16string_view folder, Uppercasing16 upper,
                                  std::size_t* replaced) {
  return Replace(line, pattern, folder, upper, replaced);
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
