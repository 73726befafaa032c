// Files that cmd writes in the Czech (ANSI 1250, OEM 852) and Lithuanian (1257, 775) locales,
// whose code pages read common words with as many letters each: the OEM reading wins by the
// letters of the language it gives where words have them (docs/encodings.md). Run in a lane of
// their own, as the other locales' tables (locales_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "locale_rows.h"

namespace {

using e2e::Case;
using namespace e2e::locale_rows;

const std::string kCzechLocale = "cs_CZ.UTF-8";
const std::string kLithuanianLocale = "lt_LT.UTF-8";
// What `chcp` prints in each, in its console code page.
const std::string kCodePage852 = "Active code page: 852";
const std::string kCodePage775 = "Aktyvi kod\xd6 lentel\xd3: 775";

// The batch writes a target with one line and adds a word that that line holds: nothing changes.
Case CmdMadeLineIsFound(const std::string& locale, const std::string& chcp,
                        const std::string& word) {
  return InConsole(locale,
                   {.given = {Batch({"echo " + word + "> a.txt", kLinekeep + "a.txt " + word})},
                    .out = {chcp},
                    .after = {{"a.txt", word + "\r\n"}}});
}

// The batch writes a configuration file with the placeholder before a word; the folder comes in
// the file's own code page, the OEM one. Both are in the console's code page.
Case PathstampWritesIntoACmdMadeFile(const std::string& locale, const std::string& chcp,
                                     const std::string& word, const std::string& folder) {
  return InConsole(locale, {.given = {Batch({"echo path=c:\\zarvex123\\" + word + "> emu.cfg",
                                             "\"%TOOLS%\\pathstamp.exe\" emu.cfg " + folder})},
                            .out = {chcp, "Completed!"},
                            .after = {{"emu.cfg", "path=" + folder + "\\" + word + "\r\n"}}});
}

// cestina, Prilis, Mesto (with their hacek and acute letters), Zatec and Hry in code page 852, and
// Mesto in code page 1250.
const std::string kCestina852 =
    "\x9f"
    "e\xe7tina";
const std::string kPrilis852 = "P\xfd\xa1li\xe7";
const std::string kMesto852 = "M\xd8sto";
const std::string kMesto1250 = "M\xecsto";
const std::string kHryZatec852 =
    "D:\\Hry\\\xa6"
    "atec";

const Case kCzech[] = {
    Tagged(Named(
        "DirListingFindsTheGame",
        DirListingFindsTheGame(kCzechLocale, kCodePage852, "dir /b roms\\*.zip", "čeština.zip",
                               kCestina852 + ".zip", kCestina852 + ".zip\r\n"))),
    Tagged(Named("EchoedListDeletesFromAnAnsiTarget",
                 EchoedListDeletesFromAnAnsiTarget(kCzechLocale, kCodePage852, kMesto852,
                                                   kMesto1250 + "=1\r\nHry=2\r\n", "Hry=2\r\n"))),
    Named("CmdMadeTargetGetsAnOemLine",
          CmdMadeTargetGetsAnOemLine(kCzechLocale, kCodePage852, kPrilis852, kCestina852)),
    Tagged(Named("CmdMadeLineIsFound", CmdMadeLineIsFound(kCzechLocale, kCodePage852, kMesto852))),
    Tagged(Named(
        "PathstampWritesIntoACmdMadeFile",
        PathstampWritesIntoACmdMadeFile(kCzechLocale, kCodePage852, kCestina852, kHryZatec852))),
};

E2E_TABLE(CzechLocale, kCzech);

// Zaidimai (its Z with a hacek) and Lietuviu (its u with an ogonek) in code page 775 and 1257.
const std::string kZaidimai775 =
    "\xcf"
    "aidimai";
const std::string kLietuviu775 = "Lietuvi\xd6";
const std::string kLietuviu1257 = "Lietuvi\xf8";
const std::string kZaidimaiFolder775 =
    "D:\\\xcf"
    "aidimai";

const Case kLithuanian[] = {
    Tagged(Named(
        "DirListingFindsTheGame",
        DirListingFindsTheGame(kLithuanianLocale, kCodePage775, "dir /b roms\\*.zip",
                               "Žaidimai.zip", kZaidimai775 + ".zip", kZaidimai775 + ".zip\r\n"))),
    Named("EchoedListDeletesFromAnAnsiTarget",
          EchoedListDeletesFromAnAnsiTarget(kLithuanianLocale, kCodePage775, kLietuviu775,
                                            kLietuviu1257 + "=1\r\nkalba=2\r\n", "kalba=2\r\n")),
    Tagged(Named(
        "CmdMadeTargetGetsAnOemLine",
        CmdMadeTargetGetsAnOemLine(kLithuanianLocale, kCodePage775, kZaidimai775, kLietuviu775))),
    Tagged(Named("CmdMadeLineIsFound",
                 CmdMadeLineIsFound(kLithuanianLocale, kCodePage775, kZaidimai775))),
    Named("PathstampWritesIntoACmdMadeFile",
          PathstampWritesIntoACmdMadeFile(kLithuanianLocale, kCodePage775, kLietuviu775,
                                          kZaidimaiFolder775)),
};

E2E_TABLE(LithuanianLocale, kLithuanian);

}  // namespace
