// Pathstamp: rewrites a configuration file in place, putting the Zarvex application's install
// folder wherever a placeholder path stands.
//
// usage: Pathstamp <filename> <repinstall> [<pattern to replace>]
//
//   <filename>     the file to rewrite
//   <repinstall>   the install folder to put in; MODEREG takes it from the registry value
//                  InstallFolder of HKEY_LOCAL_MACHINE\Software\Zarvex, and MODEREG2 then doubles
//                  its first backslash (keywords matched whole, case ignored)
//   <pattern>      the placeholder, found with case ignored; default c:\Zarvex123
//
// The whole file is saved again, so its line breaks become CR LF. A UTF-16 file (with its
// byte-order mark) is edited and saved in its own encoding; any other file that holds a NUL byte
// is never rewritten. Exit status 0 once the file is rewritten, and after the usage text; 1 when
// the registry value or the file is missing, and after any other failure ("Error: Unexpected!", the
// reason on standard error).

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "console.h"
#include "failure.h"
#include "placeholder.h"
#include "placeholder_stamp.h"
#include "platform.h"
#include "replacement_writer.h"
#include "text.h"
#include "text_file.h"
#include "utf16.h"

namespace zv::rewriter {
namespace {

constexpr std::string_view kDefaultPattern = "c:\\Zarvex123";
constexpr std::string_view kRegistryKey = "Software\\Zarvex";
constexpr std::string_view kRegistryValue = "InstallFolder";
constexpr std::string_view kMissingValue = "?";

// The state of the run.
struct {
  std::string FileName;
  std::string InstallFolder;
  std::string Pattern;
} run;

void PrintUsage() {
  ConsoleLine("Number of parameter is incorrect!");
  ConsoleLine("- Syntax is : Pathstamp <filename> <repinstall> <pattern to replace>");
  ConsoleLine("- if pattern parameter not specified, default pattern used : C:\\zarvex123 ");
  ConsoleLine(
      "- if repinstall parameter is MODEREG ,the install folder is got from Zarvex registry key");
  ConsoleLine("Pathstamp, install folder placeholder rewriter of the Zarvex batch tools");
}

bool IsKeyword(std::string_view argument, std::string_view keyword) {
  return AsciiUppered(argument) == keyword;
}

// Writes the file's lines with the install folder in place of every placeholder, each with CR LF
// after it, whether a placeholder was in it or not. The lines of a UTF-16 file are compared in
// UTF-16, with the command-line texts converted to it.
void StampPieces(TextPieces& pieces, CrLfOutput& out) {
  const PlaceholderStamp stamp(run.Pattern, run.InstallFolder);
  const std::u16string pattern16 = Utf8ToUtf16(platform::NarrowToUtf8(run.Pattern));
  const std::u16string folder16 = Utf8ToUtf16(platform::NarrowToUtf8(run.InstallFolder));
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    if (pieces.Encoding() == TextEncoding::Bytes) {
      stamp.Rewrite(piece, pieces.CrLfOnly(), out);
      continue;
    }
    ForEachLine(piece, [&](std::string_view line) {
      out.PutLine(Utf16ToUtf8(ReplacePlaceholder(Utf8ToUtf16(line), pattern16, folder16)));
    });
  }
}

// The file is read in pieces while its new content is written beside it, and it is closed again
// before the new content takes its place.
void RewriteFile() {
  std::optional<TextPieces> pieces(std::in_place, run.FileName);
  ReplacementWriter file(run.FileName);
  CrLfOutput out(pieces->Encoding(), [&](std::string_view bytes) { file.Put(bytes); });
  StampPieces(*pieces, out);
  pieces.reset();
  file.Commit();
}

int Rewrite(const Args& args) {
  run.FileName = args[1];
  run.InstallFolder = args[2];
  if (IsKeyword(args[2], "MODEREG") || IsKeyword(args[2], "MODEREG2")) {
    run.InstallFolder = platform::ReadRegistryString(kRegistryKey, kRegistryValue, kMissingValue);
    if (IsKeyword(args[2], "MODEREG2")) run.InstallFolder = AdjustedForModereg2(run.InstallFolder);
    if (run.InstallFolder == kMissingValue) {
      ConsoleLine("Registry Key for Zarv not found. Can not proceed!");
      return 1;
    }
    ConsoleLine("Install Folder found:" + run.InstallFolder);
  }
  run.Pattern = args.Count() >= 3 ? args[3] : kDefaultPattern;
  if (!platform::FileExists(run.FileName)) {
    ConsoleLine("Error: File not found:" + run.FileName);
    return 1;
  }
  RewriteFile();
  ConsoleLine("Completed!");
  return 0;
}

// The one handler for every failure of the rewrite: the reason on standard error, then the line
// that scripts look for.
int ReportUnexpected(std::string_view reason) {
  std::fflush(stdout);
  const std::string line = "pathstamp: " + std::string(reason) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  ConsoleLine("Error: Unexpected!");
  return 1;
}

int Pathstamp(const Args& args) {
  if (args.Count() < 2) {
    PrintUsage();
    return 0;
  }
  try {
    return Rewrite(args);
  } catch (const std::bad_alloc&) {
    return ReportUnexpected("out of memory");
  } catch (const std::exception& failure) {
    return ReportUnexpected(failure.what());
  }
}

}  // namespace
}  // namespace zv::rewriter

int main(int argc, char** argv) {
  return zv::RunTool("pathstamp", zv::rewriter::Pathstamp, argc, argv);
}
