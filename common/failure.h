#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zv {

// An unexpected failure of the run (a file that cannot be read or written, a folder that cannot
// be listed, ...). Its text describes what went wrong for the report on standard error.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The failure of a run given something other than a regular file to write (a device, a FIFO, a
// folder), which is never written.
inline Failure NotARegularFile(std::string_view path) {
  std::string text(1, '\'');
  text.append(path).append("' is not a regular file; it is left as it is");
  return Failure(text);
}

}  // namespace zv
