// Linekeep: appends a line to a text file unless some line already contains its text, or removes
// every line that contains a text. The text is given on the command line or, one per line, in an
// occurrence list file.
//
// usage: LINEKEEP <filenamesource> <occurence or file> [NORMAL|FILE] [DEL]
//
//   <filenamesource>       the target file that is edited
//   <occurence or file>    the occurrence text; in FILE mode the occurrence list file
//   NORMAL | FILE          the mode (default NORMAL); case ignored
//   DEL                    delete instead of add; read only as the fourth of exactly four
//                          arguments; case ignored
//
// A line contains an occurrence when the occurrence is a part of it, ASCII case ignored; the
// empty occurrence is contained in none, and so is one that the target's encoding cannot hold.
// Any change rewrites the whole target with CR LF breaks, once, at the end of the run, in its own
// encoding (UTF-16, UTF-8 with or without its mark, or 8-bit text). Exit status 0, also when an
// argument is refused or a file is missing; 1 when a file cannot be read or written, the target
// holds a NUL (a NUL byte, or U+0000 in UTF-16 text), or an occurrence to add cannot be written in
// it (described on standard error, the target left as it was).
//
// The target is read in pieces and searched for all the occurrences at once: a run costs one pass
// over the target to find what changes and one more to write it, whatever the number of
// occurrences, and about a piece's memory beside the occurrence list. 8-bit text is read through
// once more first, to tell its encoding, where an occurrence holds a character beyond ASCII or the
// ANSI code page has characters of two bytes (which are then decoded whole, in memory).

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "failure.h"
#include "file_form.h"
#include "occurrences.h"
#include "platform/files.h"
#include "target_text.h"
#include "text.h"
#include "text_decoder.h"
#include "tool_main.h"

namespace zv::lineedit {
namespace {

enum class Mode { Normal, File };

struct Options {
  std::string targetFile;
  std::string occurrence;  // the occurrence, or in FILE mode the occurrence list file
  Mode mode = Mode::Normal;
  OccurrenceEdit::Action action = OccurrenceEdit::Action::Add;
};

void PrintUsage() {
  ConsoleLine("Number of parameter is incorrect!");
  ConsoleLine("- Syntax is : LINEKEEP <filenamesource> <occurence or file> [FILE]");
}

std::string NotFound(std::string_view file) {
  return "fichier:" + std::string(file) + " not found!";
}

// The options of a command line of two or more arguments, or the line that refuses it. The
// checks run in this order: mode, occurrence list file, action, target file.
std::variant<Options, std::string> ParseOptions(const Args& args) {
  Options options{args[1], args[2]};
  if (args.Count() >= 3) {
    const std::string mode = AsciiUppered(args[3]);
    if (mode != "FILE" && mode != "NORMAL") return mode + " not supported.";
    options.mode = mode == "FILE" ? Mode::File : Mode::Normal;
    if (options.mode == Mode::File && !platform::DiskFileExists(options.occurrence)) {
      return NotFound(options.occurrence);
    }
  }
  if (args.Count() == 4) {
    const std::string action = AsciiUppered(args[4]);
    if (action != "DEL") return action + " not supported.";
    options.action = OccurrenceEdit::Action::Delete;
  }
  if (!platform::FileExists(options.targetFile)) return NotFound(options.targetFile);
  return options;
}

// The occurrences as the program's text: the argument, or the lines of the list file.
std::vector<std::string> OccurrenceTexts(const Options& options) {
  if (options.mode == Mode::Normal) return {options.occurrence};
  const TextLines list = ReadTextLines(options.occurrence);
  std::vector<std::string> texts;
  texts.reserve(list.lines.size());
  for (const std::string_view line : list.lines)
    texts.push_back(FileFormToText(line, list.file.encoding));
  return texts;
}

// Applies the occurrences to the target, which stays open (and locked) from its first read to the
// commit. A target that could not be saved back whole (it holds a NUL byte, or U+0000) is
// refused by the reader before anything is written, also when nothing would change. The lines
// are printed once the file is written.
// An occurrence that the target's encoding cannot hold is in none of its lines, and cannot be
// added to it.
void EditTarget(const Options& options) {
  TargetText target(options.targetFile);
  const bool deleting = options.action == OccurrenceEdit::Action::Delete;
  const std::vector<std::string> texts = target.InItsForm(
      OccurrenceTexts(options), deleting ? TargetText::Unfit::Empty : TargetText::Unfit::Fails);
  OccurrenceEdit edit({texts.begin(), texts.end()}, options.action);
  const std::size_t changes = edit.Run(target.Pieces(), target.File());
  if (changes == 0) return;
  target.File().Commit();
  for (std::size_t change = 0; change < changes; ++change)
    ConsoleLine(deleting ? "Occurence deleted!" : "Occurence added!");
}

int Linekeep(const Args& args) {
  if (args.Count() < 2) {
    PrintUsage();
    return 0;
  }
  const auto parsed = ParseOptions(args);
  if (const auto* refusal = std::get_if<std::string>(&parsed)) {
    ConsoleLine(*refusal);
    return 0;
  }
  EditTarget(std::get<Options>(parsed));
  return 0;
}

}  // namespace
}  // namespace zv::lineedit

int main(int argc, char** argv) {
  return zv::RunTool("linekeep", zv::lineedit::Linekeep, argc, argv);
}
