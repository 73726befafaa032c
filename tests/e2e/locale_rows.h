#pragma once

// The rows of the tables of other locales (locales_test.cpp, locale_ties_test.cpp): batches that
// cmd runs in a console of the locale's code pages, as users and cmd make files there.

#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e::locale_rows {

// run.bat, which prints the console code page and then runs `lines`. cmd reads a batch file in
// the console's code page: the lines are bytes of that code page.
inline File Batch(const std::vector<std::string>& lines) {
  std::string text = "@echo off\r\nchcp\r\n";
  for (const std::string& line : lines)
    text += line + "\r\n";
  return {"run.bat", text};
}

// A row whose batch runs in a console, in `locale` ("" for the lane's own, C.UTF-8).
inline Case InConsole(const std::string& locale, Case c) {
  c.tool = "cmd";
  c.args = {"/c", "run.bat"};
  c.lanes = Lanes::WineOnly;
  c.console = true;
  c.locale = locale;
  return c;
}

// A row that runs a tool directly, without a console, in `locale`.
inline Case InLocale(const std::string& locale, Case c) {
  c.lanes = Lanes::WineOnly;
  c.locale = locale;
  return c;
}

inline const std::string kLuckdip = "\"%TOOLS%\\luckdip.exe\" ";
inline const std::string kLinekeep = "\"%TOOLS%\\linekeep.exe\" ";
inline const std::string kFindIt = "if exist \"%ROMPICKED%\" echo found";
inline const std::string kFromList = "Pick from list:roms\\games.txt";
inline const std::string kFromFolder = "Pick from folder:roms\\";
inline const File kOnlyGames{"roms/excluderoms.lst", ".lst\r\n"};
inline const File kOlderPick{"SetROM.bat", "set ROMPICKED=older\r\n"};

// The batch lists the folder's games into a game list, picks from it and finds the pick.
// `listing` is the command that writes the list; `name` is the game's name in the console's code
// page, `list` the list's bytes.
inline Case DirListingFindsTheGame(const std::string& locale, const std::string& chcp,
                                   const std::string& listing, const std::string& fileName,
                                   const std::string& name, const std::string& list) {
  return InConsole(
      locale,
      {.given = {{"roms/" + fileName, ""},
                 kOnlyGames,
                 Batch({listing + " > roms\\games.txt", kLuckdip + "roms games.txt includedir",
                        "call SetROM.bat", kFindIt})},
       .out = {chcp, kFromList, "-->Rom picked:" + name, "found"},
       .after = {{"roms/games.txt", list},
                 {"SetROM.bat", "set ROMPICKED=roms\\" + name + "\r\n"}}});
}

// The batch bars the folder's one game with an entry it echoes into the exclusion file, so
// nothing is left to pick: the run fails and the older SetROM.bat stays. `name` is the game's
// name in the console's code page.
inline Case EchoedExclusionBarsTheGame(const std::string& locale, const std::string& chcp,
                                       const std::string& fileName, const std::string& name) {
  return InConsole(
      locale, {.given = {{"roms/" + fileName, ""},
                         kOlderPick,
                         Batch({"echo .lst>> roms\\excluderoms.lst",
                                "echo " + name + ">> roms\\excluderoms.lst", kLuckdip + "roms"})},
               .out = {chcp, kFromFolder},
               .status = 1,
               .after = {{"roms/excluderoms.lst", ".lst\r\n" + name + "\r\n"}},
               .err = "excluded"});
}

// The batch echoes an occurrence into a list, which deletes its line from a target in the ANSI
// code page; `word` is in the console's code page.
inline Case EchoedListDeletesFromAnAnsiTarget(const std::string& locale, const std::string& chcp,
                                              const std::string& word, const std::string& target,
                                              const std::string& rest) {
  return InConsole(
      locale,
      {.given = {{"a.txt", target},
                 Batch({"echo " + word + ">> list.txt", kLinekeep + "a.txt list.txt FILE DEL"})},
       .out = {chcp, "Occurence deleted!"},
       .after = {{"list.txt", word + "\r\n"}, {"a.txt", rest}}});
}

// The batch makes a target and adds a line to it: the line comes in the target's own code page,
// the OEM one. Both words are in the console's code page (and end in no digit, which `echo`
// would take for the number of the handle to redirect).
inline Case CmdMadeTargetGetsAnOemLine(const std::string& locale, const std::string& chcp,
                                       const std::string& first, const std::string& added) {
  return InConsole(locale,
                   {.given = {Batch({"echo " + first + "> a.txt", kLinekeep + "a.txt " + added})},
                    .out = {chcp, "Occurence added!"},
                    .after = {{"a.txt", first + "\r\n" + added + "\r\n"}}});
}

inline Case Named(std::string name, Case c) {
  c.name = std::move(name);
  return c;
}

}  // namespace e2e::locale_rows
