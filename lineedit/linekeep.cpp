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
// empty occurrence is contained in none. Any change rewrites the whole target with CR LF breaks,
// once, at the end of the run; a UTF-16 target (with its byte-order mark) is edited and saved in
// its own encoding. Exit status 0, also when an argument is refused or a file is missing; 1 when a
// file cannot be read or written, or the target holds a NUL byte and is no UTF-16 text
// (described on standard error, the target left as it was).
//
// The target is searched whole for all the occurrences at once, so a run costs one pass over the
// target and the list, whatever their sizes, and about the target's size in memory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "failure.h"
#include "line_list.h"
#include "occurrences.h"
#include "platform.h"
#include "replacement_writer.h"
#include "text.h"
#include "text_file.h"

namespace zv::lineedit {
namespace {

// The state of the run.
struct {
  std::string TargetFile;
  std::optional<TextPieces> TargetLines;  // the target, read in pieces of whole lines
  std::string Mode;
  std::string Action;
} run;

void PrintUsage() {
  ConsoleLine("Number of parameter is incorrect!");
  ConsoleLine("- Syntax is : LINEKEEP <filenamesource> <occurence or file> [FILE]");
}

// Answers a refused command line: one line, status 0, no file touched.
int Refuse(const std::string& message) {
  ConsoleLine(message);
  return 0;
}

std::string NotFound(std::string_view file) {
  return "fichier:" + std::string(file) + " not found!";
}

// A target that could not be saved back whole (a NUL byte that is not UTF-16 text) is refused by
// the reader before anything is written, also when nothing would change: every pass that could
// leave the target as it is reads it to its end.
void OpenTarget() {
  run.TargetLines.emplace(run.TargetFile);
}

// A text in the form the target holds its lines in: UTF-8 for a UTF-16 target, the platform's
// 8-bit text otherwise. `unicode` tells which form the text is in now.
std::string InTargetForm(std::string_view text, bool unicode) {
  const bool targetUnicode = run.TargetLines->Encoding() != TextEncoding::Bytes;
  if (unicode == targetUnicode) return std::string(text);
  return targetUnicode ? platform::NarrowToUtf8(text) : platform::Utf8ToNarrow(text);
}

std::vector<std::string> OccurrencesOfList(const std::string& listFile) {
  LineList list;
  list.LoadFromFile(listFile);
  const bool unicode = list.Encoding() != TextEncoding::Bytes;
  std::vector<std::string> occurrences;
  occurrences.reserve(list.Count());
  for (const std::string_view line : list.Lines()) {
    occurrences.push_back(InTargetForm(line, unicode));
  }
  return occurrences;
}

// Writes the target's new content beside it: its bytes copied as they stand when only lines are
// added to a text whose breaks are all CR LF, else a second pass over the target.
void WriteEdited(OccurrenceEdit& edit, ReplacementWriter& file) {
  TextPieces& target = *run.TargetLines;
  if (edit.KeepsTargetBytes() && target.Encoding() == TextEncoding::Bytes) {
    file.PutFileStart(run.TargetFile, edit.ExaminedSize());
    file.Put(edit.BreakToClose());
  }
  CrLfOutput out(target.Encoding(), [&](std::string_view bytes) { file.Put(bytes); });
  if (!edit.KeepsTargetBytes() || target.Encoding() != TextEncoding::Bytes) {
    target.Rewind();
    for (std::string_view piece = target.Next(); !piece.empty(); piece = target.Next()) {
      edit.Write(piece, target.CrLfOnly(), out);
    }
  }
  edit.Finish(out);
}

// Applies the run's occurrences to the target: a first pass over the target tells whether it
// changes; only then its new content is written, which replaces it once the target is closed.
// The lines printed are those of one edit after the other, once the file is written.
void Apply(const std::vector<std::string>& texts) {
  const bool deleting = run.Action == "DEL";
  OccurrenceEdit edit({texts.begin(), texts.end()},
                      deleting ? OccurrenceEdit::Action::Delete : OccurrenceEdit::Action::Add);
  TextPieces& target = *run.TargetLines;
  for (std::string_view piece = target.Next();
       !piece.empty() && edit.Examine(piece, target.CrLfOnly()); piece = target.Next()) {
  }
  if (!edit.ChangesTarget()) return;
  ReplacementWriter file(run.TargetFile);
  WriteEdited(edit, file);
  run.TargetLines.reset();
  file.Commit();
  const std::size_t changes = edit.Changes();
  for (std::size_t change = 0; change < changes; ++change) {
    ConsoleLine(deleting ? "Occurence deleted!" : "Occurence added!");
  }
}

int Linekeep(const Args& args) {
  if (args.Count() < 2) {
    PrintUsage();
    return 0;
  }
  run.TargetFile = args[1];
  const std::string& occurrenceArgument = args[2];
  run.Mode = "NORMAL";
  if (args.Count() >= 3) {
    run.Mode = AsciiUppered(args[3]);
    if (run.Mode != "FILE" && run.Mode != "NORMAL") return Refuse(run.Mode + " not supported.");
    if (run.Mode == "FILE" && !platform::FileExists(occurrenceArgument)) {
      return Refuse(NotFound(occurrenceArgument));
    }
  }
  run.Action = "NODEL";
  if (args.Count() == 4) {
    run.Action = AsciiUppered(args[4]);
    if (run.Action != "DEL") return Refuse(run.Action + " not supported.");
  }
  if (!platform::FileExists(run.TargetFile)) return Refuse(NotFound(run.TargetFile));

  OpenTarget();
  if (run.Mode == "FILE") {
    Apply(OccurrencesOfList(occurrenceArgument));
  } else {
    Apply({InTargetForm(occurrenceArgument, false)});
  }
  return 0;
}

}  // namespace
}  // namespace zv::lineedit

int main(int argc, char** argv) {
  return zv::RunTool("linekeep", zv::lineedit::Linekeep, argc, argv);
}
