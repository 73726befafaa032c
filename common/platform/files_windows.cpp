// Files on Windows: what a path names, folder listings, and files opened for reading.

#include <algorithm>
#include <memory>
#include <string>

#include "failure.h"
#include "platform/files.h"
#include "platform/system_windows.h"

namespace zv::platform {
// A device (NUL, CON) has no attributes to ask for: it exists when it opens.
bool FileExists(std::string_view path) {
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.starts_with(kDevicePrefix)) return OpensWithoutAccess(systemPath);
  return IsFile(::GetFileAttributesW(systemPath.c_str()));
}

// A device name is refused by the name the system resolved it to, before anything is opened; any
// other path is opened without access to ask the system what it is.
bool DiskFileExists(std::string_view path) {
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.starts_with(kDevicePrefix)) return false;
  return IsFile(::GetFileAttributesW(systemPath.c_str())) && !NamesOtherThanDiskFile(systemPath);
}

void ForEachFileIn(std::string_view folder, const std::function<void(std::string_view)>& visit) {
  std::string pattern(folder);
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/')) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      ::FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &entry,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;
    Fail("cannot list the folder", folder, error);
  }
  const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, ::FindClose);
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(Utf8(entry.cFileName));
  } while (::FindNextFileW(search, &entry));
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) Fail("cannot list the folder", folder, error);
}

namespace {

// A path outside the device namespace may still lead to a device or a pipe (an extended-length
// path, a link): the handle tells.
void RefuseUnlessOnADisk(HANDLE file, std::string_view asGiven) {
  const DWORD type = ::GetFileType(file);
  if (type == FILE_TYPE_DISK) return;
  const DWORD error = ::GetLastError();
  if (type == FILE_TYPE_UNKNOWN && error != NO_ERROR) Fail("cannot read", asGiven, error);
  throw NotARegularFile(asGiven);
}

}  // namespace

struct InputFile::State {
  std::string asGiven;
  Handle file;
  std::uint64_t size = 0;
};

// Others may read the file meanwhile, but not change it.
InputFile::InputFile(std::string_view path) : state_(std::make_unique<State>()) {
  state_->asGiven = path;
  const std::wstring systemPath = SystemPath(path);
  if (systemPath.starts_with(kDevicePrefix)) throw NotARegularFile(path);
  state_->file.Reset(::CreateFileW(systemPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!state_->file.Valid()) Fail("cannot open", path, ::GetLastError());
  RefuseUnlessOnADisk(state_->file.Get(), path);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(state_->file.Get(), &size)) Fail("cannot read", path, ::GetLastError());
  state_->size = static_cast<std::uint64_t>(size.QuadPart);
}

InputFile::~InputFile() = default;

std::uint64_t InputFile::SizeWhenOpened() const {
  return state_->size;
}

void InputFile::Rewind() {
  if (!::SetFilePointerEx(state_->file.Get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    Fail("cannot read", state_->asGiven, ::GetLastError());
  }
}

std::size_t InputFile::Read(char* data, std::size_t size) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!::ReadFile(state_->file.Get(), data, wanted, &got, nullptr)) {
    Fail("cannot read", state_->asGiven, ::GetLastError());
  }
  return got;
}

// The short name of the path as given (a relative path stays relative); a path too long for
// that is asked for in its extended-length form, and the answer given without the prefix.
std::optional<std::string> AsciiPathOf(std::string_view path) {
  std::optional<std::wstring> shortPath = ShortPathName(WithBackslashes(path));
  if (!shortPath) {
    shortPath = ShortPathName(SystemPath(path));
    if (shortPath) shortPath = WithoutExtendedPrefix(*shortPath);
  }
  if (!shortPath || shortPath->empty() ||
      !std::all_of(shortPath->begin(), shortPath->end(), [](wchar_t c) { return c < 0x80; })) {
    return std::nullopt;
  }
  return Utf8(*shortPath);
}

}  // namespace zv::platform
