#pragma once

// The lock a save on POSIX holds on its target for the run. Only the POSIX save sources include
// this file.

#include <string_view>

namespace zv::platform {

// Takes an exclusive flock on the open file `file` without waiting where it is free; where another
// program holds a lock on it, waits a bounded time, saying so (see LockWait; ZARVEX_LOCK_WAIT
// sets the bound), and then fails (zv::Failure naming `asGiven`). False on a file system without
// locks, where the run goes on without.
bool LockForTheRun(int file, std::string_view asGiven);

// Before the run opens its target again, found replaced by another program once it was locked:
// fails (zv::Failure naming `asGiven`) once the run's bound for its waits has passed.
void BeforeReopen(std::string_view asGiven);

}  // namespace zv::platform
