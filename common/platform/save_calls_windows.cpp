// The system's own calls for the Windows save.

#include "platform/save_calls_windows.h"

namespace zv::platform {

const SaveCalls& Calls() {
  static const SaveCalls kSystem{::CreateFileW,
                                 ::ReadFile,
                                 ::WriteFile,
                                 ::FlushFileBuffers,
                                 ::SetFileInformationByHandle,
                                 ::LockFileEx,
                                 ::ReplaceFileW,
                                 ::MoveFileExW,
                                 ::DeleteFileW};
  return kSystem;
}

}  // namespace zv::platform
