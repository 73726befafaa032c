#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace zv::rewriter {

// An upper-casing that keeps every unit in its place (the result is as long as the text).
using Uppercasing = std::string (*)(std::string_view);
using Uppercasing16 = std::u16string (*)(std::u16string_view);

// The UTF-16 `line` with `folder` put in place of every occurrence of `pattern`, case ignored by
// `upper`: occurrences are found left to right and never overlap, the inserted folder is not
// searched again, and the text around them stays as read. An empty pattern occurs nowhere. The
// number of occurrences replaced is added to `*replaced` when given.
std::u16string ReplacePlaceholder(std::u16string_view line, std::u16string_view pattern,
                                  std::u16string_view folder,
                                  Uppercasing16 upper = platform::LocaleUppered,
                                  std::size_t* replaced = nullptr);

// The install folder as the MODEREG2 keyword wants it: the first backslash doubled, then the first
// run of three backslashes cut to two (so a folder that begins with two stays as it was).
std::string AdjustedForModereg2(std::string folder);

}  // namespace zv::rewriter
