#pragma once

// The system calls of the Windows save, kept in one table. The shipped executables use the
// system's own functions; a test build (ZV_FAULT_SEAM) links another table in their place, whose
// calls fail on purpose (tests/windows/failing_save_calls.cpp), so that every outcome of a save
// can be tried under Wine. Only the platform layer's Windows sources include this file.

#include <windows.h>

namespace zv::platform {

struct SaveCalls {
  decltype(&::CreateFileW) createFile;
  decltype(&::ReadFile) readFile;
  decltype(&::WriteFile) writeFile;
  decltype(&::FlushFileBuffers) flushFileBuffers;
  decltype(&::SetFileInformationByHandle) setFileInformation;
  decltype(&::LockFileEx) lockFileEx;
  decltype(&::ReplaceFileW) replaceFile;
  decltype(&::MoveFileExW) moveFileEx;
  decltype(&::DeleteFileW) deleteFile;
};

// The table the save goes through.
const SaveCalls& Calls();

}  // namespace zv::platform
