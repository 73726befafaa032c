#pragma once

// Files as the tools find and read them. Paths are passed exactly as the user typed them. On
// POSIX a backslash in a path counts as a separator when the file system is touched (so
// "D:\Roms" and "roms\sub" work); a drive prefix is kept as a plain name. Failures that the
// tools do not expect throw zv::Failure with a message that names the file and the system's
// reason.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "byte_buffer.h"

namespace zv::platform {

// True for an existing entry that is not a directory (a symlink counts by what it points to).
bool FileExists(std::string_view path);

// True for an existing file on a disk, as every input (a list, a game list, an exclusion file)
// must be: a device (NUL, COM1, on Windows also roms\COM1.txt), a pipe, a socket or a directory is
// none. What is no such file is never opened: a serial port or a pipe would keep the run waiting.
bool DiskFileExists(std::string_view path);

// Calls `visit` with the name of every entry of `folder` that is not a directory, hidden ones
// included, in the order the file system lists them. Throws when the folder cannot be listed.
void ForEachFileIn(std::string_view folder, const std::function<void(std::string_view)>& visit);

// A file open for reading from its start; others may read it meanwhile. Throws when it cannot be
// opened or read, and when the path names anything but a file on a disk (opened, if at all, so
// that it cannot keep the run waiting).
class InputFile {
 public:
  explicit InputFile(std::string_view path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file's size when it was opened (it may change while it is read).
  std::uint64_t SizeWhenOpened() const;
  // Reads up to `size` bytes into `data`; returns how many, 0 at the end.
  std::size_t Read(char* data, std::size_t size);
  // Goes back to the start, to read the file again.
  void Rewind();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole content of a file. Throws when it cannot be opened or read.
inline ByteBuffer ReadWholeFile(std::string_view path) {
  InputFile file(path);
  return ReadAll(file.SizeWhenOpened(), {},
                 [&](char* data, std::size_t size) { return file.Read(data, size); });
}

// Another name of the existing file `path` that holds plain ASCII only (its 8.3 short path on
// Windows, where the file system keeps one); nothing where there is none.
std::optional<std::string> AsciiPathOf(std::string_view path);

}  // namespace zv::platform
