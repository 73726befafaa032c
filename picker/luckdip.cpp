// Luckdip: picks a random game file from a folder or from a game list and hands it to the
// calling batch script by writing SetROM.bat, which sets ROMPICKED.
//
// usage: Luckdip <folder> [<gamelist>] [rmvext] [includedir]
//
//   <folder>     the folder of the games and of the exclusion file excluderoms.lst
//   <gamelist>   a game list in that folder, one game per line; without it the folder's files
//                are the candidates
//   rmvext       (2nd or 3rd argument) write the name without its extension
//   includedir   (2nd, 3rd or 4th argument) write the folder in front of the name
//
// Keywords are matched whole, case ignored. Exit status 0 once SetROM.bat is written; 1 when no
// game can be picked or a file cannot be read or written (described on standard error).

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "exclusions.h"
#include "failure.h"
#include "file_form.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "result_script.h"
#include "sample.h"
#include "target_file.h"
#include "text.h"
#include "text_pieces.h"
#include "tool_main.h"

namespace zv::picker {
namespace {

constexpr std::string_view kExclusionFile = "excluderoms.lst";
constexpr std::string_view kResultScript = "SetROM.bat";

// Where the candidates come from.
enum class Source { Folder, List };

struct Options {
  std::string romFolder;  // ends in a backslash
  Source source = Source::Folder;
  std::string gameListPath;  // the folder followed by the game list's name, in list mode
  bool removeExtension = false;
  bool includeDir = false;
};

bool IsKeyword(std::string_view argument, std::string_view keyword) {
  return AsciiLowered(argument) == keyword;
}

void PrintUsage() {
  ConsoleLine("Number of parameter is incorrect!");
  ConsoleLine("- Syntax is : Luckdip <folder> [<gamelist>] [rmvext]");
  ConsoleLine("Luckdip, random game picker of the Zarvex batch tools");
}

// The options of a command line of one or more arguments. "rmvext" counts second or third,
// "includedir" second to fourth; either keyword second chooses the folder's files.
Options ParseOptions(const Args& args) {
  Options options;
  options.romFolder = WithTrailingBackslash(args[1]);
  const bool listArgIsRmvext = IsKeyword(args[2], "rmvext");
  options.removeExtension = listArgIsRmvext || IsKeyword(args[3], "rmvext");
  options.includeDir = IsKeyword(args[2], "includedir") || IsKeyword(args[3], "includedir") ||
                       IsKeyword(args[4], "includedir");
  const bool folderMode = args.Count() == 1 || listArgIsRmvext || IsKeyword(args[2], "includedir");
  if (!folderMode) {
    options.source = Source::List;
    options.gameListPath = options.romFolder + args[2];
  }
  return options;
}

// Whether lines of this encoding stand in the list as 8-bit text of a code page.
bool HeldInCodePage(TextEncoding encoding) {
  return encoding == TextEncoding::Ansi || encoding == TextEncoding::Oem;
}

// The other code page's reading of a line of 8-bit text.
std::string OtherReading(std::string_view line, TextEncoding encoding) {
  return encoding == TextEncoding::Oem ? platform::AnsiToText(line) : platform::OemToText(line);
}

// Calls `visit(line, name)` with each line of a game list or an exclusion file as it stands, and
// the name it gives in the program's text, whatever the list's encoding; ASCII is the same text in
// every code page.
template <typename Visit>
void ForEachLineAndName(TextPieces& list, TextEncoding encoding, Visit visit) {
  ForEachPiece(list, [&](std::string_view piece) {
    if (!HeldInCodePage(encoding) || IsAscii(piece)) {
      ForEachLine(piece, [&](std::string_view line) { visit(line, line); });
    } else {
      ForEachLine(piece, [&](std::string_view line) {
        visit(line, std::string_view(FileFormToText(line, encoding)));
      });
    }
  });
}

// The folder's exclusion file, or no exclusion (with the line that says so) when it is missing.
// Its lines are names in the program's text, whatever the file's encoding; a line of 8-bit text
// bars what it names under either code page's reading, since a file may hold lines written by an
// editor (ANSI) and lines that cmd added (OEM). It is read in pieces, so a file of many names
// costs about their size.
ExclusionList LoadExclusions(const Options& options) {
  const std::string path = options.romFolder + std::string(kExclusionFile);
  ExclusionList exclusions;
  if (!platform::DiskFileExists(path)) {
    ConsoleLine(path + " not found, roms exclusion ignored.");
    exclusions.Seal();
    return exclusions;
  }
  TextPieces entries(path, TextPieces::Nul::EndsText);
  entries.DecideEncoding();
  exclusions.Reserve(entries.SourceSize());
  const TextEncoding encoding = entries.Encoding();
  ForEachLineAndName(entries, encoding, [&](std::string_view line, std::string_view name) {
    exclusions.Add(name);
    if (name != line) exclusions.Add(OtherReading(line, encoding));
  });
  exclusions.Seal();
  return exclusions;
}

// One admitted file of the folder, named exactly as its file is (blanks at either end are part of
// a file's name; the exclusion test alone trims). The folder is listed once and no name is kept
// but the pick.
std::string PickFromFolder(const std::string& folder, const ExclusionList& exclusions) {
  RandomBits generator = RandomBits::Seeded();
  UniformPick pick(generator);
  std::size_t files = 0;
  platform::ForEachFileIn(folder, [&](std::string_view name) {
    ++files;
    if (!exclusions.IsExcluded(name)) pick.Offer(name);
  });
  if (files == 0) throw Failure("no file to pick from in the folder '" + folder + "'");
  if (pick.Offered() == 0) {
    throw Failure("every file of the folder '" + folder + "' is excluded by " +
                  std::string(kExclusionFile));
  }
  return pick.Picked();
}

// The number of lines drawn before every line of a game list is tested: drawing until one is
// admitted picks uniformly among the admitted lines, and so does taking the first admitted one
// of a random sample in a random order.
constexpr std::size_t kDraws = 32;

// One admitted line of the game list as it stands in the list, chosen uniformly among them in at
// most two passes over the list: the first counts its lines and keeps a random sample, which is
// tested in a random order; only when no line of the sample is admitted, the second tests every
// line as it comes.
std::optional<std::string> DrawFromList(TextPieces& list, const ExclusionList& exclusions,
                                        std::size_t& lines) {
  RandomBits generator = RandomBits::Seeded();
  ReservoirSample sample(kDraws, generator);
  ForEachPiece(list, [&](std::string_view piece) {
    ForEachLine(piece, [&](std::string_view line) { sample.Offer(line); });
  });
  lines = sample.Offered();
  const TextEncoding encoding = list.EncodingReadSoFar();
  for (const std::string& line : sample.Shuffled()) {
    if (!exclusions.IsExcluded(FileFormToText(line, encoding))) return line;
  }
  if (lines <= kDraws) return std::nullopt;
  UniformPick pick(generator);
  list.Rewind();
  ForEachLineAndName(list, encoding, [&](std::string_view line, std::string_view name) {
    if (!exclusions.IsExcluded(name)) pick.Offer(line);
  });
  if (pick.Offered() == 0) return std::nullopt;
  return pick.Picked();
}

// The name a line of the game list gives, in the list's encoding. A line of 8-bit text is read in
// the other code page when only that reading names a file of the folder: a list written by an
// editor may have lines that cmd added, and the other way round.
std::string NameOfLine(const std::string& line, TextEncoding encoding, const std::string& folder) {
  std::string name = FileFormToText(line, encoding);
  if (!HeldInCodePage(encoding) || IsAscii(line)) return name;
  std::string other = OtherReading(line, encoding);
  const auto names = [&](const std::string& reading) {
    return platform::FileExists(folder + std::string(Trimmed(reading)));
  };
  return other != name && !names(name) && names(other) ? other : name;
}

// Sets `drawn` to one admitted line of the game list; leaves it as it was, with a message, when
// the list is missing or empty.
void PickFromList(const Options& options, const ExclusionList& exclusions, std::string& drawn) {
  const std::string& listPath = options.gameListPath;
  if (!platform::DiskFileExists(listPath)) {
    ConsoleLine("GameList not found");
    return;
  }
  TextPieces list(listPath, TextPieces::Nul::EndsText);
  std::size_t lines = 0;
  const std::optional<std::string> line = DrawFromList(list, exclusions, lines);
  if (lines == 0) {
    ConsoleLine("GameList empty");
    return;
  }
  if (!line) {
    throw Failure("every line of the game list '" + listPath + "' is excluded by " +
                  std::string(kExclusionFile));
  }
  drawn = NameOfLine(*line, list.EncodingReadSoFar(), options.romFolder);
}

// The value of ROMPICKED: the picked name, without its extension with rmvext, after the folder
// with includedir.
std::string ResultValue(const Options& options, std::string_view folder, std::string_view name) {
  if (options.removeExtension) name = StripExtension(name);
  return std::string(options.includeDir ? folder : "") + std::string(name);
}

// Where the last `parts` components of `path` begin.
std::size_t LastComponentsBegin(std::string_view path, std::size_t parts) {
  std::size_t separator = path.size();
  for (; parts > 0; --parts) {
    if (separator == 0) return 0;
    separator = path.find_last_of("\\/", separator - 1);
    if (separator == std::string_view::npos) return 0;
  }
  return separator + 1;
}

// The picked file's name, and its folder, in ASCII where the picked ones are not. The name may
// hold folders of its own (a game list line such as sub\game.zip), as many as the short path
// keeps at its end.
std::optional<std::string> AsciiFormOfPick(const Options& options, const std::string& pickedName) {
  const std::string path = options.romFolder + pickedName;
  if (!platform::FileExists(path)) return std::nullopt;
  const std::optional<std::string> ascii = platform::AsciiPathOf(path);
  if (!ascii) return std::nullopt;
  const auto separators = static_cast<std::size_t>(std::count_if(
      pickedName.begin(), pickedName.end(), [](char c) { return c == '\\' || c == '/'; }));
  const std::size_t nameBegin = LastComponentsBegin(*ascii, separators + 1);
  return ResultValue(options, std::string_view(*ascii).substr(0, nameBegin),
                     std::string_view(*ascii).substr(nameBegin));
}

// The line of SetROM.bat in the code page that cmd reads it in. The line is made from the
// program's text and converted whole, so that cmd's quoting and escapes stand before characters,
// never inside a character of two bytes. A name that code page cannot hold is given by another
// name of the same file, in ASCII, where the file system has one. A line that cmd would cut is
// refused.
std::string LineForBatch(const Options& options, const std::string& pickedName) {
  const std::string value = ResultValue(options, options.romFolder, pickedName);
  if (std::optional<std::string> inCodePage = platform::TextToBatchCodePage(ResultLine(value))) {
    return WholeForCmd(std::move(*inCodePage), value);
  }
  if (std::optional<std::string> ascii = AsciiFormOfPick(options, pickedName)) {
    return WholeForCmd(ResultLine(*ascii), *ascii);
  }
  throw Failure("the name '" + value +
                "' cannot be written into SetROM.bat: the console's code page cannot hold it, and "
                "the file has no other name that it can");
}

// The line is made before SetROM.bat is opened: a name that cannot be written leaves it as it was.
void WriteResultScript(const Options& options, const std::string& pickedName) {
  const std::string line = LineForBatch(options, pickedName);
  TargetFile script(kResultScript, TargetFile::Presence::Optional);
  script.Put(line);
  script.Commit();
}

int Luckdip(const Args& args) {
  if (args.Count() == 0) {
    PrintUsage();
    return 0;
  }
  const Options options = ParseOptions(args);
  const ExclusionList exclusions = LoadExclusions(options);
  std::string pickedName;
  if (options.source == Source::Folder) {
    ConsoleLine("Pick from folder:" + options.romFolder);
    pickedName = PickFromFolder(options.romFolder, exclusions);
  } else {
    ConsoleLine("Pick from list:" + options.gameListPath);
    std::string drawn;
    PickFromList(options, exclusions, drawn);
    pickedName = Trimmed(drawn);
  }
  ConsoleLine("-->Rom picked:" + pickedName);
  WriteResultScript(options, pickedName);
  return 0;
}

}  // namespace
}  // namespace zv::picker

int main(int argc, char** argv) {
  return zv::RunTool("luckdip", zv::picker::Luckdip, argc, argv);
}
