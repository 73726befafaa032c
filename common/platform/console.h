#pragma once

// The process's console: its arguments and the lines it prints.

#include <optional>
#include <string>
#include <string_view>

#include "args.h"

namespace zv::platform {

// Called first in a run: makes sure that the standard streams are open (on POSIX descriptors 0
// to 2, each one that is closed opened on the null device), so that no file the run opens can
// take one's place and receive its lines. Lines written to a standard output that was closed
// fail as they would have (see FinishStandardOutput).
void OpenStandardStreams();

// The program's arguments: on Windows split from the raw command line with SplitCommandLine, on
// POSIX argv as the shell split it. Empty arguments are dropped on both.
Args ProgramArguments(int argc, char** argv);

// Writes a line of the program's text to standard output: as wide text to a console window; where
// the output is redirected, in one encoding for every redirected line of the run, the console's
// code page when it holds them all, else UTF-8 (lines that are not ASCII are then held until the
// run ends, when the choice is made); on POSIX the bytes as they are.
void WriteLine(std::string_view text);
// The same for standard error, once standard output is flushed.
void WriteErrorLine(std::string_view text);

// Writes the lines still held and flushes standard output. Why some of what the run wrote there
// did not get there (a full disk, a closed pipe), or nothing when all of it did. What is written
// afterwards goes out at once.
std::optional<std::string> FinishStandardOutput();

}  // namespace zv::platform
