#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "encoding.h"

// Text files as the tools write them: CR LF after every line, in the file's own encoding.
namespace zv {

// Writes text with CR LF after every line, in a given encoding (its byte-order mark first), to a
// sink of bytes. Lines that already end in CR LF pass in long runs as they stand.
class CrLfOutput {
 public:
  using Sink = std::function<void(std::string_view)>;
  CrLfOutput(TextEncoding encoding, Sink sink);

  // Text of a source, which may end inside a line but not inside a CR LF pair; every break
  // becomes CR LF.
  void PutText(std::string_view text);
  // Whether the text put from now on comes from a reader that checked it: no NUL, and no break
  // but CR LF. Such text passes without a second look.
  void KnowCrLfOnly(bool known) { knownCrLfOnly_ = known; }
  // Bytes put into the current line as they stand (a replacement inside a line).
  void PutInLine(std::string_view bytes);
  // Ends the current line with CR LF, when a line is open.
  void EndText();
  // A whole line of its own, after the text.
  void PutLine(std::string_view line);

 private:
  void Put(std::string_view bytes);

  TextEncoding encoding_;
  Sink sink_;
  std::string encoded_;
  bool lineOpen_ = false;  // bytes of a line were put and its break not yet
  bool knownCrLfOnly_ = false;
};

}  // namespace zv
