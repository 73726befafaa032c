#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "encoding.h"

// The program's texts (arguments, names) as a text file holds them, and back.
namespace zv {

// The program's text (see platform/code_page.h) in the form a file of `encoding` holds its text in:
// ANSI for 8-bit text, UTF-8 for the others; nothing when the text has no exact form there.
std::optional<std::string> TextInFileForm(std::string_view text, TextEncoding encoding);
// The same, or a zv::Failure that names the file `fileName`, which is left as it was, when its
// encoding cannot hold the text.
std::string TextInFileFormOrFail(std::string_view text, TextEncoding encoding,
                                 std::string_view fileName);
// A file's text, held in the form above, as the program's text.
std::string FileFormToText(std::string_view text, TextEncoding encoding);

}  // namespace zv
