#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "target_file.h"
#include "text_pieces.h"

namespace zv {

// The text file that Linekeep or Pathstamp rewrites: open (and locked) for the whole run, its old
// content read in pieces. A NUL (a NUL byte, or U+0000 in UTF-16 text) is refused as the
// content is read, since a text cut short could not be saved back whole.
class TargetText {
 public:
  // Throws zv::Failure when the file cannot be opened or read.
  explicit TargetText(std::string_view path);
  TargetText(const TargetText&) = delete;
  TargetText& operator=(const TargetText&) = delete;

  // What becomes of a text that the target's encoding cannot hold: the run fails (the file is
  // left as it was), or the text is left empty, in no line.
  enum class Unfit { Fails, Empty };
  // The program's texts in the form the target holds its lines in (see TextInFileForm), once the
  // target's encoding is decided for them; each is put into that form in its place.
  std::vector<std::string> InItsForm(std::vector<std::string> texts, Unfit unfit);

  TextPieces& Pieces() { return pieces_; }
  TargetFile& File() { return file_; }

 private:
  std::string path_;
  TargetFile file_;
  TextPieces pieces_;
};

}  // namespace zv
