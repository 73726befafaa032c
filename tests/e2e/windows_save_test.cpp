// The Windows save under Wine: a file with other hard links rewritten in place, a backup left by
// an earlier run, and, in the test build whose system calls fail on purpose (ZARVEX_FAIL, see
// tests/windows/failing_save_calls.cpp), every failure of the save's calls in turn. After each
// the target holds its old content or its new one, no file is left that the message does not
// name, and the status says which.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Case;
using e2e::File;
using e2e::Lanes;

const std::string kOld = "a\r\n";
const std::string kNew = "a\r\nb\r\n";
const std::string kAdded = "Occurence added!";
const std::string kBackup = ".a.txt.zv-old";
const std::vector<std::string> kAdd = {"a.txt", "b"};
const std::vector<std::string> kRun = {"/c", "run.bat"};

File Target(const std::string& bytes) {
  return {"a.txt", bytes};
}

// A batch that gives a.txt a second name, b.txt, then adds "b" to it.
File AddToHardLinked() {
  return {"run.bat",
          "@echo off\r\nmklink /h b.txt a.txt >nul\r\n\"%TOOLS%\\linekeep.exe\" a.txt b\r\n"
          "echo status=%ERRORLEVEL%\r\n"};
}

std::vector<std::string> Failing(const std::string& calls) {
  return {"ZARVEX_FAIL=" + calls, "ZARVEX_LOCK_WAIT=1"};
}

// A name whose backup ".NAME.zv-old" would be longer than a name may be.
const std::string kLongName = std::string(246, 'x') + ".txt";

const Case kSaves[] = {
    {.name = "HardLinkedFileIsRewrittenInPlace",
     .tool = "cmd",
     .args = kRun,
     .given = {Target(kOld), AddToHardLinked()},
     .out = {kAdded, "status=0"},
     .after = {Target(kNew), {"b.txt", kNew}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "HardLinkedFileEmptiedInPlace",
     .tool = "cmd",
     .args = kRun,
     .given = {Target(kOld),
               {"run.bat",
                "@echo off\r\nmklink /h b.txt a.txt >nul\r\n"
                "\"%TOOLS%\\linekeep.exe\" a.txt a NORMAL DEL\r\n"}},
     .out = {"Occurence deleted!"},
     .after = {Target(""), {"b.txt", ""}},
     .lanes = Lanes::WineOnly},
    {.name = "HardLinkedReadOnlyFileIsLeftAsItWas",
     .tool = "cmd",
     .args = kRun,
     .given = {Target(kOld),
               {"run.bat",
                "@echo off\r\nmklink /h b.txt a.txt >nul\r\nattrib +r a.txt\r\n"
                "\"%TOOLS%\\linekeep.exe\" a.txt b\r\necho status=%ERRORLEVEL%\r\n"
                "attrib -r a.txt\r\n"}},
     .out = {"status=1"},
     .after = {{"b.txt", kOld}},
     .err = "linekeep: cannot write 'a.txt': ",
     .lanes = Lanes::WineOnly},
    {.name = "HardLinkedLongNameIsRewrittenInPlace",
     .tool = "cmd",
     .args = kRun,
     .given = {{kLongName, kOld},
               {"run.bat", "@echo off\r\nmklink /h b.txt " + kLongName +
                               " >nul\r\n\"%TOOLS%\\linekeep.exe\" " + kLongName + " b\r\n"}},
     .out = {kAdded},
     .after = {{kLongName, kNew}, {"b.txt", kNew}},
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "BackupOfAnEarlierRunIsNamedAndNotReplaced",
     .tool = "cmd",
     .args = kRun,
     .given = {Target(kOld), {kBackup, "older\r\n"}, AddToHardLinked()},
     .out = {"status=1"},
     .status = 1,
     .after = {{"b.txt", kOld}},
     .err = "'a.txt' is not rewritten: '.a.txt.zv-old' holds its content from before an earlier "
            "rewrite that did not finish: if 'a.txt' is torn, copy that back (copy /y /b "
            "\".a.txt.zv-old\" \"a.txt\"); then remove '.a.txt.zv-old'",
     .lanes = Lanes::WineOnly,
     .in32BitLane = true},
    {.name = "BackupOfAnEarlierRunStaysBesideAReplace",
     .tool = "linekeep",
     .args = kAdd,
     .given = {Target(kOld), {kBackup, "older\r\n"}},
     .out = {kAdded},
     .after = {Target(kNew)},
     .err = "warning: an earlier rewrite of 'a.txt' did not finish; '.a.txt.zv-old' holds its "
            "content from before that rewrite: if 'a.txt' is torn, copy that back (copy /y /b "
            "\".a.txt.zv-old\" \"a.txt\"); then remove '.a.txt.zv-old'",
     .lanes = Lanes::WineOnly},
};

E2E_TABLE(WindowsSave, kSaves);

// A linekeep add whose save meets the failures `calls` (ZARVEX_FAIL).
Case Add(const std::string& name, const std::string& calls) {
  return {.name = name,
          .tool = "linekeep",
          .args = kAdd,
          .given = {Target(kOld)},
          .lanes = Lanes::FaultSeamOnly,
          .environment = Failing(calls)};
}

Case Saved(Case c, const std::string& err = "") {
  c.out = {kAdded};
  c.after = {Target(kNew)};
  c.err = err;
  return c;
}

Case Refused(Case c, const std::string& err) {
  c.status = 1;
  c.err = err;
  return c;
}

// The same add to a file with a second name, which is rewritten in place.
Case AddInPlace(const std::string& name, const std::string& calls) {
  return {.name = name,
          .tool = "cmd",
          .args = kRun,
          .given = {Target(kOld), AddToHardLinked()},
          .out = {"status=1"},
          .status = 1,
          .after = {{"b.txt", kOld}},
          .lanes = Lanes::FaultSeamOnly,
          .environment = Failing(calls)};
}

Case WithErr(Case c, const std::string& err) {
  c.err = err;
  return c;
}

const std::string kCannotReplace = "linekeep: cannot replace 'a.txt': ";
const std::string kCannotWrite = "linekeep: cannot write 'a.txt': ";

const Case kFaults[] = {
    // Opening and locking.
    Refused(Add("TargetCannotBeOpened", "CreateFileW:5:1+"), "linekeep: cannot open 'a.txt': "),
    Saved(Add("TargetOpenedForReadingOnly", "CreateFileW:32:1")),
    Refused(Add("LockHeldPastTheBound", "LockFileEx:33:1+"),
            "linekeep: 'a.txt' stayed locked by another program for 1 s; it is left as it was"),
    Saved(Add("LockLetGoWhileWaiting", "LockFileEx:33:1"),
          "linekeep: warning: another program holds a lock on 'a.txt'; waiting for it (at most "
          "1 s)"),
    Saved(Add("FileSystemWithoutLocks", "LockFileEx:1:1+")),
    {.name = "LockHeldByAnotherProgram",
     .tool = "lock_holder",
     .args = {"a.txt", "linekeep", "a.txt", "b"},
     .given = {Target(kOld)},
     .status = 1,
     .err = "linekeep: 'a.txt' stayed locked by another program for 1 s; it is left as it was",
     .lanes = Lanes::FaultSeamOnly,
     .environment = {"ZARVEX_LOCK_WAIT=1"}},
    // Making the new content.
    Refused(Add("TemporaryFileCannotBeCreated", "CreateFileW:112:2"),
            "linekeep: cannot create a file in the folder of 'a.txt': "),
    Refused(Add("NewContentCannotBeWritten", "WriteFile:112:1"), kCannotWrite),
    Refused(Add("NewContentCannotBeFlushed", "FlushFileBuffers:5:1"), kCannotWrite),
    Saved(Add("NoRoomForTheBackupName", "CreateFileW:5:3")),
    // The replace: a refusal that leaves the old file in its place is met by a rewrite in place.
    Saved(Add("ReplacedFileCannotBeRemoved", "ReplaceFileW:1175:1+")),
    Saved(Add("ReplacementCannotBeRenamed", "ReplaceFileW:1176:1+")),
    Saved(Add("ReplaceMeetsASharingViolation", "ReplaceFileW:32:1+")),
    Saved(Add("ReplaceIsDenied", "ReplaceFileW:5:1+")),
    Saved(Add("ReplaceIsNotSupported", "ReplaceFileW:50:1+")),
    Refused(Add("DiskFullAtTheReplace", "ReplaceFileW:112:1+"), kCannotReplace),
    // The old file, moved aside, cannot be removed: it stays under its temporary name, which the
    // next run removes (WindowsLeftovers).
    {.name = "OldFileThatCannotBeRemovedStaysAside",
     .tool = "linekeep",
     .args = kAdd,
     .given = {Target(kOld)},
     .out = {kAdded},
     .after = {Target(kNew), {"a.txt.zvt*", kOld}},
     .lanes = Lanes::FaultSeamOnly,
     .environment = Failing("DeleteFileW:5:1")},
    // The old file moved aside and the new one not moved in.
    Saved(Add("ReplacementMovedInAfterwards", "ReplaceFileW:1177:1")),
    Refused(Add("OldFilePutBack", "ReplaceFileW:1177:1,MoveFileExW:5:1"), kCannotReplace),
    {.name = "BothContentsKeptAndNamed",
     .tool = "linekeep",
     .args = kAdd,
     .given = {Target(kOld)},
     .status = 1,
     .after = {{"a.txt.zvt*", kNew}, {kBackup, kOld}},
     .gone = {"a.txt"},
     .err = "its new content is kept in 'a.txt.zvt",
     .lanes = Lanes::FaultSeamOnly,
     .environment = Failing("ReplaceFileW:1177:1,MoveFileExW:5:1,MoveFileExW:5:2")},
    {.name = "NewFileCannotBeMovedIn",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/game.nes", ""}, {"roms/excluderoms.lst", ".lst\r\n"}},
     .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes"},
     .status = 1,
     .err = "luckdip: cannot replace 'SetROM.bat': ",
     .lanes = Lanes::FaultSeamOnly,
     .environment = Failing("MoveFileExW:5:1+")},
    {.name = "NewFileMadeMeanwhileByAnother",
     .tool = "luckdip",
     .args = {"roms"},
     .given = {{"roms/game.nes", ""}, {"roms/excluderoms.lst", ".lst\r\n"}},
     .out = {"Pick from folder:roms\\", "-->Rom picked:game.nes"},
     .status = 1,
     .err = "luckdip: 'SetROM.bat' was created by another program during the run; it is left as "
            "that program made it",
     .lanes = Lanes::FaultSeamOnly,
     .environment = Failing("MoveFileExW:183:1")},
    // In place: the old content is back after every failure, or kept and named.
    WithErr(AddInPlace("BackupCannotBeFlushed", "FlushFileBuffers:5:1"),
            "linekeep: cannot keep a copy of 'a.txt': "),
    WithErr(AddInPlace("BackupCannotBeWritten", "WriteFile:112:3"),
            "linekeep: cannot keep a copy of 'a.txt': "),
    // The backup is named only once it is whole and flushed.
    WithErr(AddInPlace("BackupCannotBeNamed", "MoveFileExW:5:1"),
            "linekeep: cannot keep a copy of 'a.txt': "),
    WithErr(AddInPlace("InPlaceWriteFails", "WriteFile:112:4"), kCannotWrite),
    WithErr(AddInPlace("InPlaceCutFails", "SetFileInformationByHandle:5:2"), kCannotWrite),
    WithErr(AddInPlace("InPlaceFlushFails", "FlushFileBuffers:5:2"), kCannotWrite),
    {.name = "InPlaceWriteAndRestoreFail",
     .tool = "cmd",
     .args = kRun,
     .given = {Target(kOld), AddToHardLinked()},
     .out = {"status=1"},
     .status = 1,
     .after = {{"b.txt", kOld}, {kBackup, kOld}},
     .err = "; its old content is kept in '.a.txt.zv-old'",
     .lanes = Lanes::FaultSeamOnly,
     .environment = Failing("WriteFile:112:4+")},
};

E2E_TABLE(WindowsFaults, kFaults);

}  // namespace
