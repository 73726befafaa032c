#pragma once

// Starting a program for a case: its folder, its environment, its standard streams, and a deadline.

#include <chrono>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// What a child's standard streams are: standard error is always a pipe the harness reads.
struct ChildStreams {
  bool console = false;  // standard input is a terminal, else /dev/null
  Output output = Output::Read;
};

// Runs `command` in `folder` with `environment` added to the harness's own, and collects its
// output until it ends. A child still running at `timeout` is killed, and the case fails.
Outcome Spawn(const std::vector<std::string>& command, const fs::path& folder,
              const std::vector<std::string>& environment, ChildStreams streams,
              std::chrono::seconds timeout);

}  // namespace e2e
