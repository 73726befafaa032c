#include "target_text.h"

#include "file_form.h"

namespace zv {

TargetText::TargetText(std::string_view path)
    : path_(path),
      file_(path, TargetFile::Presence::Required),
      pieces_(file_.OldContent(), path_, TextPieces::Nul::Refused) {}

std::vector<std::string> TargetText::InItsForm(std::vector<std::string> texts, Unfit unfit) {
  pieces_.DecideEncodingFor(texts);
  for (std::string& text : texts) {
    text = unfit == Unfit::Fails ? TextInFileFormOrFail(text, pieces_.Encoding(), path_)
                                 : TextInFileForm(text, pieces_.Encoding()).value_or("");
  }
  return texts;
}

}  // namespace zv
