#pragma once

#include <string_view>

#include "args.h"

namespace zv {

// Writes `text` and a line break to standard output.
void ConsoleLine(std::string_view text);

// Writes "<tool>: warning: <text>" to standard error.
void ReportWarning(std::string_view text);

// Runs a tool's main routine with its arguments. An exception that escapes it is reported as
// "<tool>: <description>" on standard error and ends the run with status 1.
int RunTool(std::string_view tool, int (*mainRoutine)(const Args&), int argc, char** argv);

}  // namespace zv
