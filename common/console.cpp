#include "console.h"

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

void ReportFailure(std::string_view tool, std::string_view description) {
  std::fflush(stdout);
  const std::string line = std::string(tool) + ": " + std::string(description) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int RunTool(std::string_view tool, int (*mainRoutine)(const Args&), int argc, char** argv) {
  try {
    return mainRoutine(platform::ProgramArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    ReportFailure(tool, "out of memory");
  } catch (const std::exception& failure) {
    ReportFailure(tool, failure.what());
  }
  return 1;
}

}  // namespace zv
