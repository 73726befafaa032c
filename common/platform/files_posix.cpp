// Files on POSIX: what a path names, folder listings, and files opened for reading.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "failure.h"
#include "platform/files.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

bool IsDirectoryEntry(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::stat((folder + '/' + entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool FileExists(std::string_view path) {
  struct stat info {};
  return ::stat(NativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DiskFileExists(std::string_view path) {
  struct stat info {};
  return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void ForEachFileIn(std::string_view folder, const std::function<void(std::string_view)>& visit) {
  const std::string native = NativePath(folder);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(native.c_str()), ::closedir);
  if (dir == nullptr) Fail("cannot list the folder", folder, errno);
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsDirectoryEntry(native, *entry)) visit(entry->d_name);
    errno = 0;
  }
  if (errno != 0) Fail("cannot list the folder", folder, errno);
}

struct InputFile::State {
  std::string asGiven;
  Descriptor file;
  std::uint64_t size = 0;
};

InputFile::InputFile(std::string_view path) : state_(std::make_unique<State>()) {
  state_->asGiven = path;
  // Without O_NONBLOCK, opening a FIFO waits for a writer and a terminal for its carrier.
  state_->file.Reset(
      ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (state_->file.Get() < 0) Fail("cannot open", path, errno);
  struct stat info {};
  if (::fstat(state_->file.Get(), &info) != 0) Fail("cannot read", path, errno);
  if (!S_ISREG(info.st_mode)) throw NotARegularFile(path);
  const int flags = ::fcntl(state_->file.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(state_->file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Fail("cannot read", path, errno);
  }
  state_->size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
}

InputFile::~InputFile() = default;

std::uint64_t InputFile::SizeWhenOpened() const {
  return state_->size;
}

void InputFile::Rewind() {
  if (::lseek(state_->file.Get(), 0, SEEK_SET) != 0) Fail("cannot read", state_->asGiven, errno);
}

std::size_t InputFile::Read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(state_->file.Get(), data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail("cannot read", state_->asGiven, errno);
  }
}

std::optional<std::string> AsciiPathOf(std::string_view) {
  return std::nullopt;
}

}  // namespace zv::platform
