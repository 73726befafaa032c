#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zv {

// The wait of a run for a lock that another program holds on the file it rewrites: never silent,
// never endless. The first refused try says on standard error that the run waits; once the bound
// has passed, the run fails and the file stays as it was. A reader's shared lock and a stopped
// process that holds one block an edit for no longer than that.
class LockWait {
 public:
  // The bound unless ZARVEX_LOCK_WAIT gives another.
  static constexpr std::chrono::seconds kDefaultBound{60};

  // `setting` is the value of ZARVEX_LOCK_WAIT (whole seconds; 0 waits not at all), empty when it
  // is not set; a value that is no such number leaves the default.
  LockWait(std::string_view path, std::string_view setting);

  // After a try that found the lock held: how long to pause before the next try. Says that the
  // run waits the first time; throws zv::Failure once the bound has passed.
  std::chrono::milliseconds Refused();

  std::chrono::milliseconds Bound() const { return bound_; }

 private:
  std::string path_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds bound_;
  std::chrono::milliseconds pause_{1};
  bool announced_ = false;
};

}  // namespace zv
