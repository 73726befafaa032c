// lock_holder FILE TOOL ARGS...: another program that holds a lock on FILE while a tool runs.
// It opens FILE (letting others read, write and delete it), locks its first 2^63 bytes, runs
// TOOL.exe from its own folder with ARGS, and ends with the tool's exit status; a tool that is
// still running after kLongestRun is ended, and the holder exits with 124.

#include <windows.h>

#include <string>

namespace {

constexpr DWORD kLongestRun = 30000;  // milliseconds

std::wstring OwnFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

// An argument as the C run-time of the started program splits it again.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const HANDLE file =
      ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  OVERLAPPED start{};
  if (file == INVALID_HANDLE_VALUE ||
      !::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 0, 0x80000000u, &start)) {
    return 3;
  }
  const std::wstring tool = OwnFolder() + argv[2] + L".exe";
  std::wstring commandLine = Quoted(tool);
  for (int i = 3; i < argc; ++i)
    commandLine += L" " + Quoted(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return 4;
  }
  DWORD status = 124;
  if (::WaitForSingleObject(process.hProcess, kLongestRun) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(process.hProcess, &status);
  } else {
    ::TerminateProcess(process.hProcess, 124);
  }
  return static_cast<int>(status);
}
