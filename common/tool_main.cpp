#include "tool_main.h"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "platform/console.h"
#include "warnings.h"

namespace zv {

void ConsoleLine(std::string_view text) {
  platform::WriteLine(text);
}

namespace {

std::string& ToolName() {
  static std::string name = "zarvex";
  return name;
}

// Writes "<tool>: <text>" to standard error: a failure, a warning.
void WriteToolMessage(std::string_view text) {
  platform::WriteErrorLine(ToolName() + ": " + std::string(text));
}

int RunMainRoutine(int (*mainRoutine)(const Args&), int argc, char** argv,
                   std::string_view failureLine) {
  try {
    return mainRoutine(platform::ProgramArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    WriteToolMessage("out of memory");
  } catch (const std::exception& failure) {
    WriteToolMessage(failure.what());
  }
  if (!failureLine.empty()) ConsoleLine(failureLine);
  return 1;
}

// Whether every line the run printed reached standard output. One that did not (a full disk, a
// closed pipe) is reported, and fails the run; the files the run wrote stay as they are.
bool StandardOutputComplete() {
  const std::optional<std::string> failure = platform::FinishStandardOutput();
  if (failure) WriteToolMessage("cannot write to standard output: " + *failure);
  return !failure;
}

// Writes "<tool>: warning: <text>" to standard error: the sink of the shared rooms' warnings.
void ReportWarning(std::string_view text) {
  WriteToolMessage("warning: " + std::string(text));
}

}  // namespace

int RunTool(std::string_view tool, int (*mainRoutine)(const Args&), int argc, char** argv,
            std::string_view failureLine) {
  platform::OpenStandardStreams();
  ToolName() = tool;
  SetWarningSink(ReportWarning);
  const int status = RunMainRoutine(mainRoutine, argc, argv, failureLine);
  return StandardOutputComplete() ? status : 1;
}

}  // namespace zv
