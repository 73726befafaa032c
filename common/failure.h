#pragma once

#include <stdexcept>

namespace zv {

// An unexpected failure of the run (a file that cannot be read or written, a folder that cannot
// be listed, ...). Its text describes what went wrong for the report on standard error.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zv
