// The rewrite in place on Windows, for a file that a replace would not keep what it is (one with
// other hard links) or whose replace the file system refuses.

#include <string>

#include "failure.h"
#include "platform/save.h"
#include "platform/save_calls_windows.h"
#include "platform/save_steps_windows.h"

namespace zv::platform {
namespace {

[[noreturn]] void RefuseOverBackup(std::string_view asGiven, const std::string& shown) {
  const std::string target(asGiven);
  throw Failure("'" + target + "' is not rewritten: '" + shown +
                "' holds its content from before an earlier rewrite that did not finish: " +
                CopyBackAdvice(shown, target));
}

// `path` as one word of an interactive cmd that names the file, whatever it holds: in double
// quotes (no Windows name holds one), with backslashes for slashes, which cmd's commands would
// take for switches. cmd expands %NAME% even between quotes, and in an interactive one %% is no
// escape: each % stands outside the quotes, after a caret, so that the text up to the next %
// (which then begins with a quote) names no variable, and the caret goes before the command runs.
std::string CmdWord(std::string_view path) {
  std::string word = "\"";
  for (const char c : path) {
    if (c == '%') {
      word += "\"^%\"";
    } else {
      word += c == '/' ? '\\' : c;
    }
  }
  return word + "\"";
}

std::uint64_t SizeOf(HANDLE file, std::string_view asGiven) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) Fail("cannot read", asGiven, ::GetLastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

void Remove(const std::wstring& path) {
  Calls().deleteFile(path.c_str());
  TemporaryFiles::Forget(path);
}

}  // namespace

// copy /b writes into the file that is there, which keeps its other names; /y answers its
// question whether to overwrite it.
std::string CopyCommand(std::string_view from, std::string_view to) {
  return "copy /y /b " + CmdWord(from) + " " + CmdWord(to);
}

namespace {

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The backup of the old content, open in `backup`: made whole and flushed under a temporary name,
// and only then named `backupPath`, so that a run ended while it is copied leaves a temporary file
// (which the next run removes), never a torn backup. A backup already there is never replaced.
void MakeBackup(const InPlace& job, const std::wstring& backupPath, const std::string& shown,
                std::uint64_t oldSize, Handle& backup) {
  if (Exists(backupPath)) RefuseOverBackup(job.asGiven, shown);
  std::wstring temporary;
  backup.Reset(CreateTemporaryBeside(job.target, temporary));
  if (!backup.Valid()) Fail("cannot keep a copy of", job.asGiven, ::GetLastError());
  bool written = false;
  if (!CopyWhole(job.file, oldSize, backup.Get(), written) ||
      !Calls().moveFileEx(temporary.c_str(), backupPath.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    Remove(temporary);
    if (Exists(backupPath)) RefuseOverBackup(job.asGiven, shown);
    Fail("cannot keep a copy of", job.asGiven, error);
  }
  TemporaryFiles::Renamed(temporary, backupPath);
}

}  // namespace

void RewriteInPlace(const InPlace& job) {
  const std::wstring backupPath = BackupPathBeside(job.target);
  const std::string shown = ShownBeside(job.shownFolder, backupPath);
  const std::uint64_t oldSize = SizeOf(job.file, job.asGiven);
  Handle backup;
  MakeBackup(job, backupPath, shown, oldSize, backup);
  bool written = false;
  if (!CopyWhole(job.content, job.contentSize, job.file, written)) {
    const DWORD error = ::GetLastError();
    bool restoring = false;
    if (written && !CopyWhole(backup.Get(), oldSize, job.file, restoring)) {
      TemporaryFiles::Forget(backupPath);
      throw Failure("cannot write '" + std::string(job.asGiven) + "': " + SystemMessage(error) +
                    "; its old content is kept in '" + shown + "'");
    }
    Remove(backupPath);
    Fail("cannot write", job.asGiven, error);
  }
  Remove(backupPath);
}

}  // namespace zv::platform
