#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "multi_search.h"
#include "text_file.h"

// The two edits of Linekeep. A line contains an occurrence when the occurrence, ASCII
// upper-cased, is a substring of the line, ASCII upper-cased; the empty occurrence is contained
// in no line, and neither is one that holds a line break.
namespace zv::lineedit {

// A target's lines as loaded (by LineList's rules: breaks at CR LF, lone CR and lone LF, a NUL
// ends the text), with the edits of a run: lines removed and lines appended. The edits take the
// run's occurrences all at once and give exactly the lines, and the count of changes, that
// applying the occurrences one after the other would give; the caller saves the lines once at
// the end.
//
// The loaded text stays one block that is never split as a whole: an edit searches it for all
// its occurrences in one pass and looks at the lines around the matches only, so a run costs
// about the size of the file in memory, plus a little per line removed or appended.
class EditedLines {
 public:
  EditedLines() = default;
  explicit EditedLines(LoadedText loaded);
  static EditedLines FromBytes(std::string_view bytes);

  // The text is UTF-8 when the file is UTF-16 (and saved back as UTF-16).
  TextEncoding Encoding() const { return loaded_.encoding; }

  // Appends, in order, each occurrence that no line contains at its turn, counting the lines
  // appended for the earlier occurrences. Occurrences are appended exactly as given. Returns how
  // many were appended.
  std::size_t AddOccurrences(const std::vector<std::string_view>& occurrences);

  // Removes every line that contains one of the occurrences. Returns how many occurrences, taken
  // in order, each removed at least one line that the earlier ones had left.
  std::size_t DeleteOccurrences(const std::vector<std::string_view>& occurrences);

  // Writes every line followed by CR LF (an empty file when no line is left), replacing the
  // file safely (see platform::FileReplacement); throws zv::Failure on failure.
  void SaveToFile(std::string_view path) const;
  std::string ToBytes() const;

 private:
  // A stretch of the loaded text, as offsets into it.
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  template <typename Visit>
  void ForEachKeptStretch(Visit visit) const;
  // The first line of `stretch` that holds a match, with its break.
  std::optional<Span> FirstLineFound(const MultiSearch& search, Span stretch) const;
  void MergeRemoved(std::vector<Span> lines);
  void PutLines(const CrLfOutput::Sink& sink) const;
  std::string_view Text(Span span) const {
    return loaded_.text.substr(span.begin, span.end - span.begin);
  }

  LoadedText loaded_;
  // The lines removed from the loaded text, each with its break, in the order of the text.
  std::vector<Span> removed_;
  std::vector<std::string> appended_;
};

}  // namespace zv::lineedit
