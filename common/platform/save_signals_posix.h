#pragma once

// The signals of a save on POSIX: held while the target is written, and removing named
// temporary files before they end a run. Only the POSIX save sources include this file.

#include <signal.h>

#include <array>
#include <string>

namespace zv::platform {

// The signals whose default action ends the run and that a program can catch.
constexpr std::array kEndingSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF};

// While it lives, the ending signals wait: what it guards runs to its end.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kEndingSignals)
      sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() {
    if (!kept_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // The signals wait for the rest of the run: a failure is reported before one can end it.
  void KeepHeld() { kept_ = true; }

 private:
  sigset_t before_;
  bool kept_ = false;
};

// A temporary file's folder and name, or a free place for one (folder -1).
struct NamedSlot {
  int folder = -1;
  std::array<char, 256> name{};
};

// Temporary files with a name in a folder, which an ending signal removes before the run ends
// as the signal would have ended it. The handler that does so is in place only while there is
// such a file: otherwise an ending signal keeps its default action, which ends the run even in
// the middle of a call that waits (on a FUSE file system whose process stopped, say). Signals the
// caller ignores stay ignored. Files are added and removed while the ending signals are held, so
// the handler never finds a slot half written.
class NamedTemporaries {
 public:
  // Ignores SIGXFSZ, so that a file size limit is an error of the write (EFBIG).
  static void Listen();
  // Call with the ending signals held.
  static void Add(int folder, const std::string& name);
  static void Remove(int folder, const std::string& name);

 private:
  static void OnSignal(int signal);
  static void Handle(bool on);
  static bool AnyRecorded();

  static inline std::array<NamedSlot, 4> slots_{};
};

}  // namespace zv::platform
