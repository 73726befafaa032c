#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// The line rule of every text the tools read: a line ends at CR LF, at a lone CR or at a lone LF
// (CR LF is the only two-byte break, so LF CR is two breaks); a final break gives no empty last
// line, while an empty line inside the text is a line of its own. Everything that cuts text into
// lines is built on FindLineEnd.
namespace zv {

constexpr bool IsLineBreak(char byte) {
  return byte == '\r' || byte == '\n';
}

// The position of the first CR or LF at or after `from`, or the text's size when there is none.
std::size_t FindLineBreak(std::string_view text, std::size_t from);

struct LineEnd {
  std::size_t breakAt;  // where the line's text ends: its break, or the text's end
  std::size_t next;     // where the next line begins (the text's end after the last line)
  bool IsCrLf() const { return next - breakAt == 2; }
};

// The end of the line that holds offset `from`.
LineEnd FindLineEnd(std::string_view text, std::size_t from);

// Where the line that holds offset `at` begins, looking back no further than `floor`.
std::size_t LineBegin(std::string_view text, std::size_t at, std::size_t floor = 0);

// Calls `visit` with each line of `text`, without its break.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  for (std::size_t at = 0; at < text.size();) {
    const LineEnd end = FindLineEnd(text, at);
    visit(text.substr(at, end.breakAt - at));
    at = end.next;
  }
}

// The lines of `text`, without their breaks.
std::vector<std::string_view> SplitLines(std::string_view text);

// The text up to its first NUL byte, which ends it.
std::string_view UpToFirstNul(std::string_view text);

// What one pass over bytes tells about the text they hold, which ends at the first NUL.
struct TextSurvey {
  std::size_t size;  // the text's size: where the first NUL is, or all the bytes
  bool ascii;        // no byte of the text is above 0x7F
  bool crLfOnly;     // every line break of the text is CR LF (it may end without one)
};

// Whether a survey looks at the line breaks (crLfOnly), or leaves them, and costs less.
enum class Breaks { Checked, Left };

// The facts above, found in one pass over the bytes; crLfOnly is false when the breaks are left.
TextSurvey SurveyText(std::string_view bytes, Breaks breaks = Breaks::Checked);

}  // namespace zv
