#pragma once

#include <string_view>

#include "args.h"

namespace zv {

// Writes `text` and a line break to standard output.
void ConsoleLine(std::string_view text);

// Runs a tool's main routine with its arguments, once the standard streams are open (closed ones
// lead to the null device, so that no file the run opens takes their place). An exception that
// escapes it is the one failure report of the run: "<tool>: <description>" on standard error, then
// `failureLine` (when the tool has one) on standard output, and the run ends with status 1. So does
// a run whose lines did not all reach standard output (a full disk, a closed pipe), with "<tool>:
// cannot write to standard output: <reason>"; what it did to its files is not undone.
int RunTool(std::string_view tool, int (*mainRoutine)(const Args&), int argc, char** argv,
            std::string_view failureLine = {});

}  // namespace zv
