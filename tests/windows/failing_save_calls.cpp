// The save's system calls for the fault-injecting test build of the Windows executables
// (ZV_FAULT_SEAM): each is the system's own unless ZARVEX_FAIL names it. The variable holds
// entries "CALL:ERROR[:N[+]]" separated by commas: the Nth call of CALL (1 unless given; with
// "+" that one and every later one) fails with system error ERROR and does nothing else, except
// where the documented failure of the call leaves a change behind (ReplaceFileW with
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 has moved the replaced file to the backup name). Example:
// ZARVEX_FAIL=WriteFile:112:2,MoveFileExW:5:1+

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/save_calls_windows.h"

namespace zv::platform {
namespace {

enum Call {
  kCreateFile,
  kReadFile,
  kWriteFile,
  kFlushFileBuffers,
  kSetFileInformation,
  kLockFileEx,
  kReplaceFile,
  kMoveFileEx,
  kDeleteFile,
  kCallCount
};

constexpr std::array<std::string_view, kCallCount> kCallNames = {
    "CreateFileW", "ReadFile",     "WriteFile",   "FlushFileBuffers", "SetFileInformationByHandle",
    "LockFileEx",  "ReplaceFileW", "MoveFileExW", "DeleteFileW"};

struct Fault {
  Call call = kCallCount;
  DWORD error = 0;
  unsigned first = 1;
  bool andLater = false;
};

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

unsigned Number(std::string_view text) {
  return static_cast<unsigned>(std::strtoul(std::string(text).c_str(), nullptr, 10));
}

Fault ParseFault(std::string_view entry) {
  const std::vector<std::string_view> fields = Split(entry, ':');
  Fault fault;
  for (std::size_t call = 0; call < kCallNames.size(); ++call) {
    if (fields[0] == kCallNames[call]) fault.call = static_cast<Call>(call);
  }
  if (fields.size() > 1) fault.error = Number(fields[1]);
  if (fields.size() > 2) {
    std::string_view count = fields[2];
    fault.andLater = count.ends_with('+');
    if (fault.andLater) count.remove_suffix(1);
    fault.first = Number(count);
  }
  return fault;
}

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = [] {
    std::vector<Fault> parsed;
    const char* setting = std::getenv("ZARVEX_FAIL");
    if (setting == nullptr) return parsed;
    for (const std::string_view entry : Split(setting, ',')) {
      if (!entry.empty()) parsed.push_back(ParseFault(entry));
    }
    return parsed;
  }();
  return faults;
}

// Counts the call; the error it is to fail with, 0 when it is to run.
DWORD Failing(Call call) {
  static std::array<unsigned, kCallCount> counts{};
  const unsigned count = ++counts[call];
  for (const Fault& fault : Faults()) {
    if (fault.call == call && (count == fault.first || (fault.andLater && count > fault.first))) {
      return fault.error;
    }
  }
  return 0;
}

template <typename Result>
Result FailWith(DWORD error, Result failed) {
  ::SetLastError(error);
  return failed;
}

HANDLE WINAPI CreateFileFaulty(LPCWSTR name, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE model) {
  if (const DWORD error = Failing(kCreateFile)) return FailWith(error, INVALID_HANDLE_VALUE);
  return ::CreateFileW(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI ReadFileFaulty(HANDLE file, LPVOID data, DWORD size, LPDWORD got,
                           LPOVERLAPPED overlapped) {
  if (const DWORD error = Failing(kReadFile)) return FailWith(error, FALSE);
  return ::ReadFile(file, data, size, got, overlapped);
}

BOOL WINAPI WriteFileFaulty(HANDLE file, LPCVOID data, DWORD size, LPDWORD put,
                            LPOVERLAPPED overlapped) {
  if (const DWORD error = Failing(kWriteFile)) return FailWith(error, FALSE);
  return ::WriteFile(file, data, size, put, overlapped);
}

BOOL WINAPI FlushFileBuffersFaulty(HANDLE file) {
  if (const DWORD error = Failing(kFlushFileBuffers)) return FailWith(error, FALSE);
  return ::FlushFileBuffers(file);
}

BOOL WINAPI SetFileInformationFaulty(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data,
                                     DWORD size) {
  if (const DWORD error = Failing(kSetFileInformation)) return FailWith(error, FALSE);
  return ::SetFileInformationByHandle(file, kind, data, size);
}

BOOL WINAPI LockFileExFaulty(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                             LPOVERLAPPED overlapped) {
  if (const DWORD error = Failing(kLockFileEx)) return FailWith(error, FALSE);
  return ::LockFileEx(file, flags, reserved, low, high, overlapped);
}

// The documented failures of the replace, with what each leaves behind.
BOOL WINAPI ReplaceFileFaulty(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                              LPVOID exclude, LPVOID reserved) {
  const DWORD error = Failing(kReplaceFile);
  if (error == 0) return ::ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT && backup == nullptr) {
    ::DeleteFileW(replaced);
  } else if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && backup != nullptr) {
    ::MoveFileExW(replaced, backup, MOVEFILE_REPLACE_EXISTING);
  }
  return FailWith(error, FALSE);
}

BOOL WINAPI MoveFileExFaulty(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (const DWORD error = Failing(kMoveFileEx)) return FailWith(error, FALSE);
  return ::MoveFileExW(from, to, flags);
}

BOOL WINAPI DeleteFileFaulty(LPCWSTR name) {
  if (const DWORD error = Failing(kDeleteFile)) return FailWith(error, FALSE);
  return ::DeleteFileW(name);
}

}  // namespace

const SaveCalls& Calls() {
  static const SaveCalls kFaulty{
      CreateFileFaulty,       ReadFileFaulty,           WriteFileFaulty,
      FlushFileBuffersFaulty, SetFileInformationFaulty, LockFileExFaulty,
      ReplaceFileFaulty,      MoveFileExFaulty,         DeleteFileFaulty};
  return kFaulty;
}

}  // namespace zv::platform
