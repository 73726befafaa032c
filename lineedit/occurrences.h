#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "line_list.h"

// The two edits of Linekeep, applied to a target's lines in memory. Both take the whole run's
// occurrences at once and give exactly the lines, and the count of changes, that applying the
// occurrences one after the other would give; the caller saves the lines once at the end.
namespace zv::lineedit {

// True when `occurrence`, ASCII upper-cased, is a substring of `line`, ASCII upper-cased. The
// empty occurrence is contained in no line, not even in an empty one.
bool LineContains(std::string_view line, std::string_view occurrence);

// Appends, in order, each occurrence that no line contains at its turn, counting the lines
// appended for the earlier occurrences. Occurrences are appended exactly as given. Returns how
// many were appended.
std::size_t AddOccurrences(LineList& lines, const std::vector<std::string_view>& occurrences);

// Removes every line that contains one of the occurrences. Returns how many occurrences, taken
// in order, each removed at least one line that the earlier ones had left.
std::size_t DeleteOccurrences(LineList& lines, const std::vector<std::string_view>& occurrences);

}  // namespace zv::lineedit
