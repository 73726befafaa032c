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
#include "line_list.h"
#include "platform.h"
#include "text.h"
#include "text_file.h"

namespace zv::picker {
namespace {

constexpr std::string_view kExclusionFile = "excluderoms.lst";
constexpr std::string_view kResultScript = "SetROM.bat";

// The state of the run.
struct {
  std::string RomFolder;
  ExclusionList ExcludeList;
  std::string GameListPath;
  std::string PickedName;
  bool ListArgIsRmvext = false;
  bool RemoveExtension = false;
  bool IncludeDir = false;
} run;

bool IsKeyword(std::string_view argument, std::string_view keyword) {
  return AsciiLowered(argument) == keyword;
}

void PrintUsage() {
  ConsoleLine("Number of parameter is incorrect!");
  ConsoleLine("- Syntax is : Luckdip <folder> [<gamelist>] [rmvext]");
  ConsoleLine("Luckdip, random game picker of the Zarvex batch tools");
}

void LoadExclusions() {
  const std::string path = run.RomFolder + std::string(kExclusionFile);
  if (!platform::FileExists(path)) {
    ConsoleLine(path + " not found, roms exclusion ignored.");
    return;
  }
  LineList entries;
  entries.LoadFromFile(path);
  entries.ConvertToNarrow();
  run.ExcludeList = ExclusionList(entries);
}

void ReadKeywords(const Args& args) {
  run.ListArgIsRmvext = IsKeyword(args[2], "rmvext");
  run.RemoveExtension = run.ListArgIsRmvext || IsKeyword(args[3], "rmvext");
  run.IncludeDir = IsKeyword(args[2], "includedir") || IsKeyword(args[3], "includedir") ||
                   IsKeyword(args[4], "includedir");
}

bool FolderModeChosen(const Args& args) {
  return args.Count() == 1 || run.ListArgIsRmvext || IsKeyword(args[2], "includedir");
}

bool Admitted(std::string_view candidate) {
  return !run.ExcludeList.IsExcluded(candidate);
}

// One admitted file of the folder, trimmed. The folder is listed once and no name is kept but
// the pick.
std::string PickFromFolder(const std::string& folder) {
  std::mt19937_64 generator = SeededGenerator();
  UniformPick pick(generator);
  std::size_t files = 0;
  platform::ForEachFileIn(folder, [&](std::string_view name) {
    ++files;
    if (Admitted(name)) pick.Offer(name);
  });
  if (files == 0) throw Failure("no file to pick from in the folder '" + folder + "'");
  if (pick.Offered() == 0) {
    throw Failure("every file of the folder '" + folder + "' is excluded by " +
                  std::string(kExclusionFile));
  }
  return std::string(Trimmed(pick.Picked()));
}

// Sets `drawn` to one admitted line of the game list; leaves it as it was, with a message, when
// the list is missing or empty.
void PickFromList(const std::string& listPath, std::string& drawn) {
  if (!platform::FileExists(listPath)) {
    ConsoleLine("GameList not found");
    return;
  }
  const FileText list = DecodeFileText(platform::ReadWholeFile(listPath));
  const LineIndex games(UpToFirstNul(list.storage.View()));
  if (games.Count() == 0) {
    ConsoleLine("GameList empty");
    return;
  }
  // The lines of a UTF-16 list are names in the platform's 8-bit text.
  const auto game = [&](std::size_t i) {
    const std::string_view line = games.Line(i);
    return list.encoding == TextEncoding::Bytes ? std::string(line) : platform::Utf8ToNarrow(line);
  };
  std::mt19937_64 generator = SeededGenerator();
  const auto index = DrawAdmitted(
      games.Count(), [&](std::size_t i) { return Admitted(game(i)); }, generator);
  if (!index) {
    throw Failure("every line of the game list '" + listPath + "' is excluded by " +
                  std::string(kExclusionFile));
  }
  drawn = game(*index);
}

void WriteResultScript() {
  LineList script;
  script.Append("set ROMPICKED=" + (run.IncludeDir ? run.RomFolder : "") + run.PickedName);
  script.SaveToFile(kResultScript);
}

int Luckdip(const Args& args) {
  if (args.Count() == 0) {
    PrintUsage();
    return 0;
  }
  run.RomFolder = WithTrailingBackslash(args[1]);
  LoadExclusions();
  ReadKeywords(args);
  if (FolderModeChosen(args)) {
    ConsoleLine("Pick from folder:" + run.RomFolder);
    run.PickedName = PickFromFolder(run.RomFolder);
  } else {
    run.GameListPath = run.RomFolder + args[2];
    ConsoleLine("Pick from list:" + run.GameListPath);
    std::string drawn;
    PickFromList(run.GameListPath, drawn);
    run.PickedName = Trimmed(drawn);
  }
  ConsoleLine("-->Rom picked:" + run.PickedName);
  if (run.RemoveExtension) run.PickedName = StripExtension(run.PickedName);
  WriteResultScript();
  return 0;
}

}  // namespace
}  // namespace zv::picker

int main(int argc, char** argv) {
  return zv::RunTool("luckdip", zv::picker::Luckdip, argc, argv);
}
