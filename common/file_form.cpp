#include "file_form.h"

#include <utility>

#include "failure.h"
#include "platform/code_page.h"

namespace zv {

std::optional<std::string> TextInFileForm(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Ansi:
      return platform::TextToAnsi(text);
    case TextEncoding::Oem:
      return platform::TextToOem(text);
    case TextEncoding::MultiByte:
      if (!platform::TextToAnsi(text)) return std::nullopt;
      return std::string(text);
    default:
      return platform::TextToUtf8(text);
  }
}

std::string TextInFileFormOrFail(std::string_view text, TextEncoding encoding,
                                 std::string_view fileName) {
  std::optional<std::string> inForm = TextInFileForm(text, encoding);
  if (!inForm) {
    throw Failure("'" + std::string(text) + "' cannot be written into '" + std::string(fileName) +
                  "' in its encoding; the file is left as it was");
  }
  return std::move(*inForm);
}

std::string FileFormToText(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::Ansi) return platform::AnsiToText(text);
  if (encoding == TextEncoding::Oem) return platform::OemToText(text);
  return std::string(text);
}

}  // namespace zv
