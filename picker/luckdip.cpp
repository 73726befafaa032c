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

#include <string>
#include <string_view>

#include "console.h"
#include "draw.h"
#include "failure.h"
#include "platform.h"
#include "replacement_writer.h"
#include "text.h"
#include "text_file.h"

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
  const bool folderMode =
      args.Count() == 1 || listArgIsRmvext || IsKeyword(args[2], "includedir");
  if (!folderMode) {
    options.source = Source::List;
    options.gameListPath = options.romFolder + args[2];
  }
  return options;
}

// The folder's exclusion file, or no exclusion (with the line that says so) when it is missing.
// The lines of a UTF-16 file are names in the platform's 8-bit text.
ExclusionList LoadExclusions(const Options& options) {
  const std::string path = options.romFolder + std::string(kExclusionFile);
  if (!platform::FileExists(path)) {
    ConsoleLine(path + " not found, roms exclusion ignored.");
    return ExclusionList();
  }
  const TextLines entries = ReadTextLines(path);
  if (entries.file.encoding == TextEncoding::Bytes) return ExclusionList(entries.lines);
  std::vector<std::string> narrow;
  for (const std::string_view line : entries.lines)
    narrow.push_back(platform::Utf8ToNarrow(line));
  return ExclusionList({narrow.begin(), narrow.end()});
}

// One admitted file of the folder, trimmed. The folder is listed once and no name is kept but
// the pick.
std::string PickFromFolder(const std::string& folder, const ExclusionList& exclusions) {
  std::mt19937_64 generator = SeededGenerator();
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
  return std::string(Trimmed(pick.Picked()));
}

// Sets `drawn` to one admitted line of the game list; leaves it as it was, with a message, when
// the list is missing or empty. The lines of a UTF-16 list are names in the platform's 8-bit
// text.
void PickFromList(const std::string& listPath, const ExclusionList& exclusions,
                  std::string& drawn) {
  if (!platform::FileExists(listPath)) {
    ConsoleLine("GameList not found");
    return;
  }
  const TextLines games = ReadTextLines(listPath);
  if (games.lines.empty()) {
    ConsoleLine("GameList empty");
    return;
  }
  const bool narrow = games.file.encoding == TextEncoding::Bytes;
  const auto admitted = [&](std::size_t i) {
    return narrow ? !exclusions.IsExcluded(games.lines[i])
                  : !exclusions.IsExcluded(platform::Utf8ToNarrow(games.lines[i]));
  };
  std::mt19937_64 generator = SeededGenerator();
  const auto index = DrawAdmitted(games.lines.size(), admitted, generator);
  if (!index) {
    throw Failure("every line of the game list '" + listPath + "' is excluded by " +
                  std::string(kExclusionFile));
  }
  drawn = narrow ? std::string(games.lines[*index]) : platform::Utf8ToNarrow(games.lines[*index]);
}

void WriteResultScript(const Options& options, std::string_view pickedName) {
  ReplacementWriter script(kResultScript);
  script.Put("set ROMPICKED=" + (options.includeDir ? options.romFolder : "") +
             std::string(pickedName) + "\r\n");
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
    PickFromList(options.gameListPath, exclusions, drawn);
    pickedName = Trimmed(drawn);
  }
  ConsoleLine("-->Rom picked:" + pickedName);
  if (options.removeExtension) pickedName = StripExtension(pickedName);
  WriteResultScript(options, pickedName);
  return 0;
}

}  // namespace
}  // namespace zv::picker

int main(int argc, char** argv) {
  return zv::RunTool("luckdip", zv::picker::Luckdip, argc, argv);
}
