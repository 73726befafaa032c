// Saving a file's new content on Windows: the contract is at the top of save.h. The target is
// opened for the run (save_open_windows.cpp); a rewrite is a temporary file beside the target's
// final name, flushed, then put in its place by ReplaceFileW, which keeps the old file under a
// temporary name until the new one is in place; a file with other hard links, or one whose replace
// the file system refuses, is rewritten in place (save_in_place_windows.cpp).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "byte_buffer.h"
#include "failure.h"
#include "platform/save.h"
#include "platform/save_calls_windows.h"
#include "platform/save_steps_windows.h"
#include "platform/system_windows.h"

namespace zv::platform {
namespace {

// How often a commit is tried again while another program holds the target open.
constexpr int kReplaceTries = 20;
constexpr DWORD kReplacePause = 50;  // milliseconds

// Errors of a replace that another handle on the target may cause, for a moment.
bool MayPassSoon(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_ACCESS_DENIED;
}

// Refusals of a replace that leave the old file in place and that a rewrite in place may pass.
bool InPlaceMayPass(DWORD error) {
  return MayPassSoon(error) || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SAME_DEVICE;
}

}  // namespace

struct EditedFile::State : OpenedTarget {
  std::string asGiven;
  std::optional<std::string> leftoverBackup;
  std::wstring temporary;
  Handle content;
  BY_HANDLE_FILE_INFORMATION made{};  // the new content's file, while it is not open
  std::uint64_t contentSize = 0;
  std::wstring backupSlot;  // the name the old file goes to while it is replaced
  bool keepTemporary = false;

  ~State() {
    content.Close();
    RemoveBackupSlot();
    if (temporary.empty() || keepTemporary) return;
    Calls().deleteFile(temporary.c_str());
    TemporaryFiles::Forget(temporary);
  }

  // ---- Opening

  // The temporary files of runs on the target that were ended go; a backup of one is named.
  void Open(Presence presence) {
    OpenForTheRun(asGiven, presence == Presence::Optional, *this);
    if (!exists) return;
    if (locked) RemoveLeftoverTemporaries(target);
    if (const std::optional<std::wstring> backup = BackupLeftBeside(target)) {
      leftoverBackup = ShownBeside(shownFolder, *backup);
    }
  }

  // ---- The new content

  void MakeContent() {
    if (content.Valid()) return;
    content.Reset(CreateTemporaryBeside(target, temporary));
    if (!content.Valid()) Fail("cannot create a file in the folder of", asGiven, ::GetLastError());
  }

  void WriteContent(const char* data, std::size_t size) {
    MakeContent();
    while (size > 0) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!Calls().writeFile(content.Get(), data, chunk, &put, nullptr)) {
        Fail("cannot write", asGiven, ::GetLastError());
      }
      data += put;
      size -= put;
      contentSize += put;
    }
  }

  // ---- Committing

  // The new content is flushed to the disk before it takes the target's place, and the move is
  // written through, so that after a power cut the target holds the old content or the new one.
  // ReplaceFileW keeps the target's attributes and security; a new file is simply moved in place.
  // An interrupt waits while the target is replaced or written.
  void Commit() {
    MakeContent();
    if (exists && old.nNumberOfLinks > 1) {
      const TemporaryFiles::InterruptsWait interruptsWait;
      return CommitInPlace();
    }
    if (!Calls().flushFileBuffers(content.Get())) Fail("cannot write", asGiven, ::GetLastError());
    if (exists && !Names(target, old)) {
      throw Failure("'" + asGiven +
                    "' was replaced by another program during the run; it is left as that "
                    "program made it");
    }
    if (!exists) return CommitNew();
    LetGoOfContent();
    MakeBackupSlot();
    const TemporaryFiles::InterruptsWait interruptsWait;
    const DWORD error = Replace();
    if (error == ERROR_SUCCESS) return Done();
    Settle(error);
  }

  // The replace opens the new file for itself alone (Wine does): the run lets go of it first,
  // and a rewrite in place opens it again, as long as it is still the file the run made.
  void LetGoOfContent() {
    if (!::GetFileInformationByHandle(content.Get(), &made)) {
      Fail("cannot write", asGiven, ::GetLastError());
    }
    if (!content.Close()) Fail("cannot write", asGiven, ::GetLastError());
  }

  bool ReopenContent() {
    content.Reset(Calls().createFile(temporary.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION now{};
    return content.Valid() && ::GetFileInformationByHandle(content.Get(), &now) &&
           SameFile(now, made);
  }

  // A file that another program made meanwhile under the target's name is never replaced.
  void CommitNew() {
    content.Close();
    if (!Calls().moveFileEx(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        throw Failure("'" + asGiven +
                      "' was created by another program during the run; it is left as that "
                      "program made it");
      }
      Fail("cannot replace", asGiven, error);
    }
    Done();
  }

  // The new content has the target's name; the old file, moved aside, goes.
  void Done() {
    content.Close();
    keepTemporary = true;
    TemporaryFiles::Forget(temporary);
    if (!backupSlot.empty()) Calls().deleteFile(backupSlot.c_str());
    TemporaryFiles::Forget(backupSlot);
    backupSlot.clear();
  }

  // The name the replace moves the old file to until the new one has its name: a temporary name,
  // an empty file of this run's until then, so that no entry of another's is replaced; a run
  // ended meanwhile leaves it to the next run, which removes it. Without one the replace goes on
  // without a backup name.
  void MakeBackupSlot() { const Handle slot(CreateTemporaryBeside(target, backupSlot)); }

  void RemoveBackupSlot() {
    if (backupSlot.empty()) return;
    const std::optional<BY_HANDLE_FILE_INFORMATION> slot = Identity(backupSlot);
    if (!slot || !SameFile(*slot, old)) Calls().deleteFile(backupSlot.c_str());
    TemporaryFiles::Forget(backupSlot);
    backupSlot.clear();
  }

  // Replaces the target while it is still open and locked; tried again for a moment while
  // another program holds it.
  DWORD Replace() {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceTries; ++attempt) {
      if (attempt > 0) ::Sleep(kReplacePause);
      if (Calls().replaceFile(target.c_str(), temporary.c_str(),
                              backupSlot.empty() ? nullptr : backupSlot.c_str(),
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return ERROR_SUCCESS;
      }
      error = ::GetLastError();
      if (!MayPassSoon(error) || !Names(target, old)) return error;
    }
    return error;
  }

  // After a failed replace: the old file still in place is rewritten in place where that may
  // pass, else left as it is; where the old file left its name, the new one takes it, or the old
  // one is put back; what cannot be put right is kept and named.
  void Settle(DWORD error) {
    if (Names(target, old)) {
      RemoveBackupSlot();
      if (!writable || !InPlaceMayPass(error) || !ReopenContent()) {
        Fail("cannot replace", asGiven, error);
      }
      return CommitInPlace();
    }
    const bool oldAside = !backupSlot.empty() && Names(backupSlot, old);
    if (!Identity(target)) {
      if (Calls().moveFileEx(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return Done();
      }
      if (oldAside &&
          Calls().moveFileEx(backupSlot.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        TemporaryFiles::Forget(backupSlot);
        backupSlot.clear();
        Fail("cannot replace", asGiven, error);
      }
    }
    KeepBoth("cannot replace '" + asGiven + "': " + SystemMessage(error), oldAside);
  }

  [[noreturn]] void KeepBoth(const std::string& what, bool oldAside) {
    content.Close();
    keepTemporary = true;
    TemporaryFiles::Forget(temporary);
    Keep(temporary);
    std::string message =
        what + "; its new content is kept in '" + ShownBeside(shownFolder, temporary) + "'";
    if (oldAside) {
      message += " and its old content in '" + ShownBeside(shownFolder, KeptOldFile()) + "'";
    }
    throw Failure(message);
  }

  // A temporary file that a failed run keeps and names is made read-only, which keeps the next
  // run from removing it.
  static void Keep(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      ::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    }
  }

  // The old file, moved aside, is a whole backup: named ".NAME.zv-old" where that is free, as the
  // next run then names it too, else kept under its temporary name.
  std::wstring KeptOldFile() {
    std::wstring kept = backupSlot;
    TemporaryFiles::Forget(backupSlot);
    backupSlot.clear();
    const std::wstring backup = BackupPathBeside(target);
    if (Calls().moveFileEx(kept.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH)) return backup;
    Keep(kept);
    return kept;
  }

  void CommitInPlace() {
    if (!writable) Fail("cannot write", asGiven, writeError);
    RewriteInPlace({asGiven, shownFolder, target, file.Get(), content.Get(), contentSize});
  }
};

EditedFile::EditedFile(std::string_view path, Presence presence)
    : state_(std::make_unique<State>()) {
  state_->asGiven = path;
  state_->Open(presence);
}

EditedFile::~EditedFile() = default;

const std::optional<std::string>& EditedFile::LeftoverBackup() const {
  return state_->leftoverBackup;
}

std::uint64_t EditedFile::OldSize() const {
  if (!state_->exists) return 0;
  return (static_cast<std::uint64_t>(state_->old.nFileSizeHigh) << 32) | state_->old.nFileSizeLow;
}

std::size_t EditedFile::ReadOld(std::uint64_t offset, char* data, std::size_t size) {
  if (!state_->exists) return 0;
  std::size_t got = 0;
  if (!ReadAt(state_->file.Get(), offset, data, size, got)) {
    Fail("cannot read", state_->asGiven, ::GetLastError());
  }
  return got;
}

void EditedFile::Write(const char* data, std::size_t size) {
  state_->WriteContent(data, size);
}

void EditedFile::WriteOldStart(std::uint64_t size) {
  ByteBuffer buffer(NextChunk(size, 1 << 20));
  for (std::uint64_t offset = 0; offset < size;) {
    const std::size_t got = ReadOld(offset, buffer.Data(), NextChunk(size - offset, buffer.Size()));
    if (got == 0) throw Failure("'" + state_->asGiven + "' changed while it was read");
    state_->WriteContent(buffer.Data(), got);
    offset += got;
  }
}

void EditedFile::Commit() {
  state_->Commit();
}

}  // namespace zv::platform
