#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zv {

// The waits of a run for another program that holds its file: a lock, a file replaced while the
// run waited for it (and, on Windows, a share mode that keeps the run out). Never silent, never
// endless: the first refused try says on standard error that the run waits, and one bound counts
// from that moment for every wait of the run together; once it has passed, the run fails and the
// file stays as it was. A reader's shared lock and a stopped process that holds one block an edit
// for no longer than that.
class LockWait {
 public:
  // The bound unless ZARVEX_LOCK_WAIT gives another.
  static constexpr std::chrono::seconds kDefaultBound{60};

  // `setting` is the value of ZARVEX_LOCK_WAIT (whole seconds; 0 waits not at all), empty when it
  // is not set; a value that is no such number leaves the default.
  LockWait(std::string_view path, std::string_view setting);

  // After a try that found the file held: how long to pause before the next try. Says that the
  // run waits the first time in the run; throws zv::Failure once the run's bound has passed.
  std::chrono::milliseconds Refused();

  // After the run found its file replaced by another program (which held it meanwhile), before it
  // opens the new one: throws zv::Failure once the run's bound has passed. Nothing is said.
  void Replaced();

 private:
  // How long the run has waited so far; starts the run's clock at its first wait.
  std::chrono::milliseconds Waited() const;
  [[noreturn]] void Fail() const;

  std::string path_;
  std::chrono::milliseconds bound_;
  std::chrono::milliseconds pause_{1};
};

}  // namespace zv
