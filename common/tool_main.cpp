#include "tool_main.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "platform/console.h"

namespace zv {

void ConsoleLine(std::string_view text) {
  platform::WriteLine(text);
}

namespace {

std::string& ToolName() {
  static std::string name = "zarvex";
  return name;
}

void ReportFailure(std::string_view description) {
  platform::WriteErrorLine(ToolName() + ": " + std::string(description));
}

}  // namespace

void ReportWarning(std::string_view text) {
  ReportFailure("warning: " + std::string(text));
}

int RunTool(std::string_view tool, int (*mainRoutine)(const Args&), int argc, char** argv,
            std::string_view failureLine) {
  ToolName() = tool;
  try {
    return mainRoutine(platform::ProgramArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    ReportFailure("out of memory");
  } catch (const std::exception& failure) {
    ReportFailure(failure.what());
  }
  if (!failureLine.empty()) ConsoleLine(failureLine);
  return 1;
}

}  // namespace zv
