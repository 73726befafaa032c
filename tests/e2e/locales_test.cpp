// Files in the code pages of the user's locale, as users and cmd make them. Wine takes its code
// pages from the locale: C.UTF-8 gives the ANSI code page 1252 and the OEM one 437, ru_RU.UTF-8
// 1251 and 866, ja_JP.UTF-8 932 for both, zh_CN.UTF-8 936, ko_KR.UTF-8 949, zh_TW.UTF-8 950,
// cs_CZ.UTF-8 1250 and 852 (locale_ties_test.cpp), lt_LT.UTF-8 1257 and 775 (likewise). cmd writes
// what it redirects in the OEM code page when it has a console, and in UTF-16 without a mark under
// `cmd /u`; the tools must read such files as the user meant them, and a batch must then find what
// they picked.
//
// The tables of other locales run in a lane of their own (--locales=); every batch here
// prints `chcp` first, so each row shows the console code page it ran in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "locale_rows.h"

namespace {

using e2e::Case;
using e2e::File;
using e2e::Lanes;
using namespace e2e::locale_rows;

const std::string kRussianLocale = "ru_RU.UTF-8";
const std::string kJapaneseLocale = "ja_JP.UTF-8";
const std::string kChineseLocale = "zh_CN.UTF-8";
const std::string kKoreanLocale = "ko_KR.UTF-8";
const std::string kTaiwanLocale = "zh_TW.UTF-8";

// What `chcp` prints in each locale, in its console code page.
const std::string kCodePage437 = "Active code page: 437";
const std::string kCodePage866 =
    "\x80\xaa\xe2\xa8\xa2\xad\xa0\xef \xaa\xae\xa4\xae\xa2\xa0\xef \xe1\xe2\xe0\xa0\xad\xa8\xe6\xa0"
    ": 866";
const std::string kCodePage932 = "\x8c\xbb\x8d\xdd\x82\xcc\x83R\x81[\x83h \x83y\x81[\x83W: 932";
const std::string kCodePage936 = "\xb5\xb1\xc7\xb0\xb4\xfa\xc2\xeb\xd2\xb3: 936";
const std::string kCodePage949 = "\xc8\xb0\xbc\xba \xc4\xda\xb5\xe5 \xc6\xe4\xc0\xcc\xc1\xf6: 949";
const std::string kCodePage950 = "\xa8\xcf\xa5\xce\xa4\xa4\xaa\xba\xa6r\xbdX\xad\xb6: 950";

// Señor in code page 437 (ñ is A4; in code page 1252 A4 is ¤) and in code page 1252.
const std::string kSenor = "Se\xc3\xb1or";
const std::string kSenor437 = "Se\xa4or";
const std::string kSenor1252 = "Se\xf1or";

const Case kCmdMadeFiles[] = {
    Tagged(Named("DirListingFindsTheGame",
                 DirListingFindsTheGame("", kCodePage437, "dir /b roms\\*.zip", kSenor + ".zip",
                                        kSenor437 + ".zip", kSenor437 + ".zip\r\n"))),
    Named(
        "UnicodeDirListingFindsTheGame",
        DirListingFindsTheGame("", kCodePage437, "cmd /u /c dir /b roms\\*.zip", kSenor + ".zip",
                               kSenor437 + ".zip", e2e::Utf16Le(u"Se\u00f1or.zip\r\n").substr(2))),
    Named("EchoedExclusionBarsTheGame",
          EchoedExclusionBarsTheGame("", kCodePage437, kSenor + ".zip", kSenor437 + ".zip")),
    Named("EchoedListDeletesFromAnAnsiTarget",
          EchoedListDeletesFromAnAnsiTarget("", kCodePage437, kSenor437,
                                            kSenor1252 + "=1\r\nZelda=2\r\n", "Zelda=2\r\n")),
    Tagged(Named("CmdMadeTargetGetsAnOemLine",
                 CmdMadeTargetGetsAnOemLine("", kCodePage437, kSenor437, "Ni\xa4o"))),
};

E2E_TABLE(CmdMadeFiles, kCmdMadeFiles);

// Игра in code page 866 and in code page 1251, Мир and Игры likewise.
const std::string kIgra = "\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0";
const std::string kIgra866 = "\x88\xa3\xe0\xa0";
const std::string kIgra1251 = "\xc8\xe3\xf0\xe0";
const std::string kMir866 = "\x8c\xa8\xe0";
const std::string kMir1251 = "\xcc\xe8\xf0";
const std::string kIgry866 = "\x88\xa3\xe0\xeb";
const std::string kIgry1251 = "\xc8\xe3\xf0\xfb";
const std::string kIGRYCapitals = "\xd0\x98\xd0\x93\xd0\xa0\xd0\xab";  // ИГРЫ
const std::string kiGRY1251 = "\xe8\xc3\xd0\xdb";                      // иГРЫ
// Путь не найден, the system's text for a path that is not found, in code page 866.
const std::string kPathNotFound866 = "\x8f\xe3\xe2\xec \xad\xa5 \xad\xa0\xa9\xa4\xa5\xad";

const Case kRussian[] = {
    Tagged(Named("DirListingFindsTheGame",
                 DirListingFindsTheGame(kRussianLocale, kCodePage866, "dir /b roms\\*.zip",
                                        kIgra + ".zip", kIgra866 + ".zip", kIgra866 + ".zip\r\n"))),
    Named("EchoedExclusionBarsTheGame",
          EchoedExclusionBarsTheGame(kRussianLocale, kCodePage866, kIgra + ".zip",
                                     kIgra866 + ".zip")),
    // A list and an exclusion file that a program wrote in the ANSI code page.
    Named(
        "AnsiListAndExclusionsWork",
        InConsole(
            kRussianLocale,
            {.given = {{"roms/" + kIgra + ".zip", ""},
                       {"roms/games.txt", kMir1251 + ".zip\r\n" + kIgra1251 + ".zip\r\n"},
                       {"roms/excluderoms.lst", kMir1251 + ".zip\r\n"},
                       Batch({kLuckdip + "roms games.txt includedir", "call SetROM.bat", kFindIt})},
             .out = {kCodePage866, kFromList, "-->Rom picked:" + kIgra866 + ".zip", "found"},
             .after = {{"SetROM.bat", "set ROMPICKED=roms\\" + kIgra866 + ".zip\r\n"}}})),
    Named("EchoedListDeletesFromAnAnsiTarget",
          EchoedListDeletesFromAnAnsiTarget(kRussianLocale, kCodePage866, kIgra866,
                                            kIgra1251 + "=1\r\n" + kMir1251 + "=2\r\n",
                                            kMir1251 + "=2\r\n")),
    Named("CmdMadeTargetGetsAnOemLine",
          CmdMadeTargetGetsAnOemLine(kRussianLocale, kCodePage866, kIgra866, kMir866)),
    // The folder's name and the system's message share the log file's one encoding.
    Tagged(Named(
        "SystemErrorInTheConsoleCodePage",
        InConsole(
            kRussianLocale,
            {.given = {Batch({kLuckdip + "C:\\" + kIgry866 + " > log.txt 2>&1"})},
             .out = {kCodePage866},
             .status = 1,
             .after = {{"log.txt", "C:\\" + kIgry866 +
                                       "\\excluderoms.lst not found, roms exclusion "
                                       "ignored.\r\nPick from folder:C:\\" +
                                       kIgry866 + "\\\r\nluckdip: cannot list the folder 'C:\\" +
                                       kIgry866 + "\\': " + kPathNotFound866 + "\r\n"}}}))),
    // An 8-bit configuration file in the ANSI code page: Cyrillic folds by it.
    Tagged(Named(
        "AnsiConfigFoldsCyrillic",
        InLocale(kRussianLocale, {.tool = "pathstamp",
                                  .args = {"a.ini", "D:\\Z", "C:\\" + kIGRYCapitals},
                                  .given = {{"a.ini", "a=C:\\" + kIgry1251 + "\\roms\r\nb=c:\\" +
                                                          kiGRY1251 + "\r\n"}},
                                  .out = {"Completed!"},
                                  .after = {{"a.ini", "a=D:\\Z\\roms\r\nb=D:\\Z\r\n"}}}))),
};

E2E_TABLE(RussianLocale, kRussian);

// Shift-JIS (code page 932): a lead byte 81-9F or E0-FC and a trail byte 40-FC, which may be an
// ASCII letter, `\` or `|`.
const std::string kMario = "\x83}\x83\x8a\x83I";                   // マリオ: オ is 83 49 (I)
const std::string kMarina = "\x83}\x83\x8a\x83i";                  // マリナ: ナ is 83 69 (i)
const std::string kGame = "\x83Q\x81[\x83\x80";                    // ゲーム
const std::string kSoftware = "\x83\\\x83t\x83g\x88\xea\x97\x97";  // ソフト一覧: ソ is 83 5C
const std::string kPokemon = "\x83|\x83P\x83\x82\x83\x93";         // ポケモン: ポ is 83 7C
const std::string kKyaAB =
    "\x83L\x83\x83"
    "AB";  // キャAB: ャ then A is 83 83 41
const std::string kAI =
    "\x83"
    "A\x83"
    "C";  // アイ: ア is 83 41
const std::string kI =
    "\x83"
    "C";  // イ
const std::string kLoneLeadByte = "\x83";

Case LinekeepDeletesIn(const std::string& locale, const std::string& occurrence,
                       const std::string& target, const std::string& rest) {
  return InLocale(locale, {.tool = "linekeep",
                           .args = {"a.lst", occurrence, "NORMAL", "DEL"},
                           .given = {{"a.lst", target}},
                           .out = {"Occurence deleted!"},
                           .after = {{"a.lst", rest}}});
}

Case LinekeepDeletes(const std::string& occurrence, const std::string& target,
                     const std::string& rest) {
  return LinekeepDeletesIn(kJapaneseLocale, occurrence, target, rest);
}

const Case kJapanese[] = {
    Named("LinekeepDeletesTheWholeCharacter",
          LinekeepDeletes("マリオ", kMario + "\r\n" + kMarina + "\r\n", kMarina + "\r\n")),
    // The one line that holds a real backslash goes.
    Tagged(Named("BackslashIsNoTrailByte",
                 LinekeepDeletes("\\", kSoftware + "\r\nC:\\roms\r\n", kSoftware + "\r\n"))),
    Named("BarIsNoTrailByte", LinekeepDeletes("|", kPokemon + "\r\na|b\r\n", kPokemon + "\r\n")),
    Named("CharacterIsNoPairAcrossTwo",
          LinekeepDeletes("ア", kKyaAB + "\r\n" + kAI + "\r\n", kKyaAB + "\r\n")),
    // The added line is in the file's code page; a byte that is no character stays as it was.
    Tagged(Named("LinekeepAddsBesideALookAlike",
                 InConsole(kJapaneseLocale,
                           {.given = {{"a.lst", kMarina + "\r\nend" + kLoneLeadByte + "\r\n"},
                                      Batch({"\"%TOOLS%\\linekeep.exe\" a.lst " + kMario})},
                            .out = {kCodePage932, "Occurence added!"},
                            .after = {{"a.lst", kMarina + "\r\nend" + kLoneLeadByte + "\r\n" +
                                                    kMario + "\r\n"}}}))),
    Tagged(Named("PathstampReplacesTheWholeCharacter",
                 InLocale(kJapaneseLocale,
                          {.tool = "pathstamp",
                           .args = {"a.ini", "C:\\ゲーム", "C:\\マリオ"},
                           .given = {{"a.ini", "a=C:\\" + kMario + "\\roms\r\nb=c:\\" + kMario +
                                                   "\\roms\r\nc=C:\\" + kMarina +
                                                   "\\roms\r\nd=end" + kLoneLeadByte + "\r\n"}},
                           .out = {"Completed!"},
                           .after = {{"a.ini", "a=C:\\" + kGame + "\\roms\r\nb=C:\\" + kGame +
                                                   "\\roms\r\nc=C:\\" + kMarina +
                                                   "\\roms\r\nd=end" + kLoneLeadByte + "\r\n"}}}))),
    Named("PlaceholderInsideACharacterStays",
          InLocale(kJapaneseLocale,
                   {.tool = "pathstamp",
                    .args = {"b.ini", "D:\\Z"},
                    .given = {{"b.ini", "memo=" + kI + ":\\zarvex123\r\npath=c:\\zarvex123\r\n"}},
                    .out = {"Completed!"},
                    .after = {{"b.ini", "memo=" + kI + ":\\zarvex123\r\npath=D:\\Z\r\n"}}})),
    // ｃ：＼ａ in the file, Ｃ：＼Ａ given.
    Named("FullWidthLettersFold",
          InLocale(kJapaneseLocale, {.tool = "pathstamp",
                                     .args = {"x.ini", "D:\\Z", "Ｃ：＼Ａ"},
                                     .given = {{"x.ini",
                                                "p=\x82\x83\x81"
                                                "F\x81_\x82\x81\\roms\r\n"}},
                                     .out = {"Completed!"},
                                     .after = {{"x.ini", "p=D:\\Z\\roms\r\n"}}})),
};

E2E_TABLE(JapaneseLocale, kJapanese);

// The Chinese (936), Korean (949) and Taiwanese (950) code pages take two bytes per character as
// 932 does; in 936 and 950 a trail byte may be `\` or `|`. None of the names here is a UTF-8
// sequence.
const std::string kYouxi936 = "\xd3\xce\xcf\xb7";        // 游戏
const std::string kGeim949 = "\xb0\xd4\xc0\xd3";         // 게임
const std::string kYouxi950 = "\xb9\x43\xc0\xb8";        // 遊戲
const std::string kCheng936 = "\x81\\";                  // 乗 is 81 5C
const std::string kQuotedBar936 = "a\"\x81|&b";          // 亅 is 81 7C
const std::string kXuGongGai950 = "\xb3\\\xa5\\\xbb\\";  // 許功蓋: each ends in 5C
// Names whose bytes happen to be valid UTF-8 (two-byte sequences of Latin letters): files of them
// are still text of the ANSI code page.
const std::string kQuantou936 = "\xc8\xad\xcd\xb7";   // 拳头
const std::string kZhanshi936 = "\xd5\xbd\xca\xbf";   // 战士
const std::string kTou936 = "\xcd\xb7";               // 头
const std::string kZhongwen936 = "\xd6\xd0\xce\xc4";  // 中文
const std::string kKing949 = "\xc5\xb7";              // 킹
const std::string kLuo950 = "\xc3\xb9";               // 羅

// The folder's one game is barred by an entry of the exclusion file, in the ANSI code page.
Case ExclusionBarsTheGame(const std::string& locale, const std::string& fileName,
                          const std::string& entry) {
  return InLocale(locale, {.tool = "luckdip",
                           .args = {"roms"},
                           .given = {{"roms/" + fileName, ""},
                                     {"roms/excluderoms.lst", ".lst\r\n" + entry + "\r\n"},
                                     kOlderPick},
                           .out = {"Pick from folder:roms\\"},
                           .status = 1,
                           .after = {kOlderPick},
                           .err = "excluded"});
}

const Case kChinese[] = {
    Named("DirListingFindsTheGame",
          DirListingFindsTheGame(kChineseLocale, kCodePage936, "dir /b roms\\*.zip", "游戏.zip",
                                 kYouxi936 + ".zip", kYouxi936 + ".zip\r\n")),
    // After a quote in the name, cmd's special characters stand outside quotes and are escaped;
    // a trail byte that looks like one (亅 is 81 7C, `|`) is part of its character and is not.
    Named("QuoteBeforeATrailByteLikeABar",
          InConsole(kChineseLocale,
                    {.given = {{"roms/games.txt", kQuotedBar936 + "\r\n"},
                               kOnlyGames,
                               Batch({kLuckdip + "roms games.txt >nul", "call SetROM.bat",
                                      "set ROMPICKED"})},
                     .out = {kCodePage936, "ROMPICKED=" + kQuotedBar936},
                     .after = {{"SetROM.bat", "set \"ROMPICKED=a\"\x81|^&b\"\r\n"}}})),
    Tagged(Named("BackslashIsNoTrailByte",
                 LinekeepDeletesIn(kChineseLocale, "\\", kCheng936 + "\r\nC:\\roms\r\n",
                                   kCheng936 + "\r\n"))),
    Named("PathstampWritesTheFolderInTheFilesCodePage",
          InLocale(kChineseLocale, {.tool = "pathstamp",
                                    .args = {"b.cfg", "D:\\游戏"},
                                    .given = {{"b.cfg", "name=" + kQuantou936 +
                                                            "\r\npath=c:\\zarvex123\\roms\r\n"}},
                                    .out = {"Completed!"},
                                    .after = {{"b.cfg", "name=" + kQuantou936 + "\r\npath=D:\\" +
                                                            kYouxi936 + "\\roms\r\n"}}})),
    Named("LinekeepAddsInTheFilesCodePage",
          InLocale(kChineseLocale,
                   {.tool = "linekeep",
                    .args = {"a.txt", "中文"},
                    .given = {{"a.txt", kQuantou936 + "\r\n"}},
                    .out = {"Occurence added!"},
                    .after = {{"a.txt", kQuantou936 + "\r\n" + kZhongwen936 + "\r\n"}}})),
    Tagged(Named("LinekeepDeletesATwoByteLine",
                 LinekeepDeletesIn(kChineseLocale, "拳头",
                                   kQuantou936 + "\r\n" + kZhanshi936 + "\r\n" + kTou936 + "\r\n",
                                   kZhanshi936 + "\r\n" + kTou936 + "\r\n"))),
    Named("ExclusionEntryBarsItsGame",
          ExclusionBarsTheGame(kChineseLocale, "战士.nes", kZhanshi936 + ".nes")),
};

E2E_TABLE(ChineseLocale, kChinese);

const Case kKorean[] = {
    Tagged(Named("DirListingFindsTheGame",
                 DirListingFindsTheGame(kKoreanLocale, kCodePage949, "dir /b roms\\*.zip",
                                        "게임.zip", kGeim949 + ".zip", kGeim949 + ".zip\r\n"))),
    Tagged(Named("LinekeepDeletesATwoByteLine",
                 LinekeepDeletesIn(kKoreanLocale, "킹", kKing949 + "\r\nking\r\n", "king\r\n"))),
    Tagged(Named("ExclusionEntryBarsItsGame",
                 ExclusionBarsTheGame(kKoreanLocale, "킹.nes", kKing949 + ".nes"))),
};

E2E_TABLE(KoreanLocale, kKorean);

const Case kTaiwan[] = {
    Named("DirListingFindsTheGame",
          DirListingFindsTheGame(kTaiwanLocale, kCodePage950, "dir /b roms\\*.zip", "遊戲.zip",
                                 kYouxi950 + ".zip", kYouxi950 + ".zip\r\n")),
    Tagged(Named("BackslashIsNoTrailByte",
                 LinekeepDeletesIn(kTaiwanLocale, "\\", kXuGongGai950 + "\r\nC:\\roms\r\n",
                                   kXuGongGai950 + "\r\n"))),
    Named("PathstampWritesTheFolderInTheFilesCodePage",
          InLocale(
              kTaiwanLocale,
              {.tool = "pathstamp",
               .args = {"b.cfg", "D:\\遊戲"},
               .given = {{"b.cfg", "title=" + kLuo950 + "\r\npath=c:\\zarvex123\r\n"}},
               .out = {"Completed!"},
               .after = {{"b.cfg", "title=" + kLuo950 + "\r\npath=D:\\" + kYouxi950 + "\r\n"}}})),
    Tagged(Named(
        "LinekeepAddsBesideATwoByteLine",
        InLocale(kTaiwanLocale, {.tool = "linekeep",
                                 .args = {"a.txt", "遊戲"},
                                 .given = {{"a.txt", kLuo950 + "\r\n"}},
                                 .out = {"Occurence added!"},
                                 .after = {{"a.txt", kLuo950 + "\r\n" + kYouxi950 + "\r\n"}}}))),
};

E2E_TABLE(TaiwanLocale, kTaiwan);

}  // namespace
