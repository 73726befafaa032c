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
#include <optional>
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

// Throws zv::Failure when `path` names something that is not a regular file (a device, a FIFO, a
// socket): a file that a tool rewrites must be one. A missing path passes.
void RefuseUnlessRegularFile(std::string_view path);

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

// The whole content of a file. Throws when it cannot be opened or read.
ByteBuffer ReadWholeFile(std::string_view path);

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
// program and, when it is missing there, in the 64-bit view; `defaultValue` when the key or the
// value is missing, cannot be read, or holds no text. The text is taken up to its first NUL; an
// expandable value has its %VARIABLES% expanded from the environment. On POSIX a regedit export
// file stands in for the registry: the one that ZARVEX_REGISTRY names, else
// /etc/zarvex/registry.reg (see reg_file.h for what it may hold).
std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue);

// `text` upper-cased by the user's locale, byte for byte, so every position still matches the
// original: on Windows by the ANSI code page, on POSIX by the C library under the user's LC_CTYPE.
// The ASCII letters always fold, whatever the locale.
std::string LocaleUppered(std::string_view text);

// The program's own text is UTF-8 on Windows (arguments, names of files, registry values, all
// converted from the wide system calls) and bytes as the system gives them on POSIX. An 8-bit
// file without a Unicode form is in the ANSI code page on Windows and plain bytes on POSIX.
//
// AnsiToText converts such a file's text to the program's (every byte has a form); TextToAnsi the
// other way, with nothing when a character has no exact form in the code page: never a '?' or a
// look-alike. On POSIX both keep the bytes as they are.
std::string AnsiToText(std::string_view ansi);
std::optional<std::string> TextToAnsi(std::string_view text);

// The program's text as UTF-8: on POSIX the bytes when they are valid UTF-8, else nothing (a text
// that a Unicode file cannot hold); on Windows the text itself.
std::optional<std::string> TextToUtf8(std::string_view text);

// The program's text in the code page cmd reads a batch file in: the console's code page when
// the program has a console, else the OEM code page; nothing when a character has no exact form
// there. On POSIX the bytes as they are.
std::optional<std::string> TextToBatchCodePage(std::string_view text);

// Another name of the existing file `path` that holds plain ASCII only (its 8.3 short path on
// Windows, where the file system keeps one); nothing where there is none.
std::optional<std::string> AsciiPathOf(std::string_view path);

// Writes a line of the program's text to standard output: as wide text to a console window, in
// the console's code page when the output is redirected (UTF-8 when a character has no form
// there); on POSIX the bytes as they are.
void WriteLine(std::string_view text);

// UTF-16 text upper-cased by the user's locale, unit for unit.
std::u16string LocaleUppered(std::u16string_view text);

}  // namespace zv::platform
