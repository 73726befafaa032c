/*
 * Takes the run's flock on its target. While another program holds a lock, it pauses for spans
 * that LockWait chooses and bounds, and the bound comes from ZARVEX_LOCK_WAIT.
 */
#include "platform/save_lock_posix.h"

#include <sys/file.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "lock_wait.h"
#include "platform/system_posix.h"

namespace zv::platform {
namespace {

// Waits `pause`; a signal that ends the run ends the wait too.
void Pause(std::chrono::milliseconds pause) {
  struct timespec span {};
  span.tv_sec = static_cast<time_t>(pause.count() / 1000);
  // Milliseconds are split into a timespec: for example, 1500 becomes 1 s and 500000000 ns.
  span.tv_nsec = static_cast<long>(pause.count() % 1000) * 1000000L;
  ::nanosleep(&span, nullptr);
}

LockWait WaitFor(std::string_view asGiven) {
  const char* setting = std::getenv("ZARVEX_LOCK_WAIT");
  // An unset variable reaches LockWait as an empty setting.
  return LockWait(asGiven, setting != nullptr ? setting : "");
}

}  // namespace

bool LockForTheRun(int file, std::string_view asGiven) {
  LockWait wait = WaitFor(asGiven);
  while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      Pause(wait.Refused());
      continue;
    }
    // These errors mean the file system takes no flock, so the run goes on unlocked.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) return false;
    Fail("cannot lock", asGiven, errno);
  }
  return true;
}

void BeforeReopen(std::string_view asGiven) {
  WaitFor(asGiven).Replaced();
}

}  // namespace zv::platform
