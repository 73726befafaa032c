// Files on POSIX: what a path names, folder listings, and files opened for reading.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "byte_buffer.h"
#include "failure.h"
#include "platform/files.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

// A listing is read this many bytes at a time: a folder of about two thousand files in one call.
constexpr std::size_t kListingBytes = 64 * 1024;

// Whether an entry of the open folder `folder` is a folder, or a link to one.
bool IsDirectoryEntry(int folder, const char* name, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::fstatat(folder, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// Calls `visit(name, type)` for each entry of the `size` bytes of a listing.
template <typename Visit>
void ForEachEntry(const char* listing, std::size_t size, Visit visit) {
  for (std::size_t at = 0; at < size;) {
    const char* entry = listing + at;
    unsigned short length = 0;
    std::memcpy(&length, entry + offsetof(dirent64, d_reclen), sizeof length);
    const auto type = static_cast<unsigned char>(entry[offsetof(dirent64, d_type)]);
    visit(entry + offsetof(dirent64, d_name), type);
    at += length;
  }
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

// The listing is read straight from the kernel, in large blocks.
void ForEachFileIn(std::string_view folder, const std::function<void(std::string_view)>& visit) {
  const Descriptor listed(
      ::open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!listed.Valid()) Fail("cannot list the folder", folder, errno);
  ByteBuffer listing(kListingBytes);
  for (;;) {
    const ssize_t got = ::getdents64(listed.Get(), listing.Data(), listing.Size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("cannot list the folder", folder, errno);
    if (got == 0) return;
    ForEachEntry(listing.Data(), static_cast<std::size_t>(got),
                 [&](const char* name, unsigned char type) {
                   if (!IsDirectoryEntry(listed.Get(), name, type)) visit(name);
                 });
  }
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
