#pragma once

// The one place where the operating system is reached. platform_posix.cpp and
// platform_windows.cpp implement it; nothing else includes a system header.
//
// Paths are passed exactly as the user typed them. On POSIX a backslash in a path counts as a
// separator when the file system is touched (so "D:\Roms" and "roms\sub" work); a drive prefix is
// kept as a plain name. Failures that the tools do not expect throw zv::Failure with a message
// that names the file and the system's reason.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "byte_buffer.h"

namespace zv::platform {

// The program's arguments: on Windows split from the raw command line with SplitCommandLine, on
// POSIX argv as the shell split it. Empty arguments are dropped on both.
Args ProgramArguments(int argc, char** argv);

// True for an existing entry that is not a directory (a symlink counts by what it points to).
bool FileExists(std::string_view path);

// Calls `visit` with the name of every entry of `folder` that is not a directory, hidden ones
// included, in the order the file system lists them. Throws when the folder cannot be listed.
void ForEachFileIn(std::string_view folder, const std::function<void(std::string_view)>& visit);

// A file open for reading from its start; others may read it meanwhile. Throws when it cannot be
// opened or read.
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

// The whole content of a file (from where `file` stands, to its end). Throws when it cannot be
// opened or read.
ByteBuffer ReadWholeFile(std::string_view path);
ByteBuffer ReadToEnd(InputFile& file);

// A new content for a file, written to a temporary file beside it and put in its place only by
// Commit, so the old content survives every failure. The target's permissions are kept; a
// symlink target stays a link and the file it points to is replaced. An uncommitted replacement
// removes its temporary file.
class FileReplacement {
 public:
  explicit FileReplacement(std::string_view target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void Write(const char* data, std::size_t size);
  // Writes the first `size` bytes of the file `source` (inside the system where it can). Throws
  // when they cannot be read, or are no longer there.
  void CopyFrom(std::string_view source, std::uint64_t size);
  void Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The portable CopyFrom: read and written through memory.
void CopyByReading(std::string_view source, std::uint64_t size, FileReplacement& target);

// The string value `valueName` of the key `keyPath` under HKEY_LOCAL_MACHINE, as seen by a 32-bit
// program, or `defaultValue` when the key or the value is missing, cannot be read, or holds no
// text. The text is taken as stored (an expandable value is not expanded), up to its first NUL.
// On POSIX a regedit export file stands in for the registry: the one that ZARVEX_REGISTRY names,
// else /etc/zarvex/registry.reg (see reg_file.h for what it may hold).
std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue);

// `text` upper-cased by the user's locale, byte for byte, so every position still matches the
// original: on Windows by the ANSI code page, on POSIX by the C library under the user's LC_CTYPE.
// The ASCII letters always fold, whatever the locale.
std::string LocaleUppered(std::string_view text);

// Converts between the platform's 8-bit text (the ANSI code page on Windows, UTF-8 on POSIX,
// where both are the same text) and UTF-8. A character the code page lacks becomes '?'.
std::string NarrowToUtf8(std::string_view text);
std::string Utf8ToNarrow(std::string_view utf8);

// UTF-16 text upper-cased by the user's locale, unit for unit.
std::u16string LocaleUppered(std::u16string_view text);

}  // namespace zv::platform
