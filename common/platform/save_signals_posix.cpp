/*
 * Records up to four named temporary files in fixed slots, so that an ending signal unlinks them
 * before ending the run. Add installs the handler when the first slot fills, and Remove restores
 * the default actions when the last one empties.
 */
#include "platform/save_signals_posix.h"

#include <unistd.h>

#include <cstring>

namespace zv::platform {

void NamedTemporaries::Listen() {
  ::signal(SIGXFSZ, SIG_IGN);
}

// The handler for the ending signals that the caller does not ignore, or their default action.
void NamedTemporaries::Handle(bool on) {
  for (const int signal : kEndingSignals) {
    struct sigaction current {};
    // A signal whose action cannot be read is left as it is.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on ? OnSignal : SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

bool NamedTemporaries::AnyRecorded() {
  for (const NamedSlot& slot : slots_) {
    if (slot.folder >= 0) return true;
  }
  return false;
}

void NamedTemporaries::Add(int folder, const std::string& name) {
  for (NamedSlot& slot : slots_) {
    // A name of 256 bytes or more, or a fifth file, is silently not recorded.
    if (slot.folder < 0 && name.size() < slot.name.size()) {
      // Checked before the slot is filled, so the handler goes in only for the first file.
      if (!AnyRecorded()) Handle(true);
      std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
      slot.folder = folder;
      return;
    }
  }
}

void NamedTemporaries::Remove(int folder, const std::string& name) {
  const SignalsHeld held;
  bool removed = false;
  for (NamedSlot& slot : slots_) {
    // Every matching slot is cleared, so one Remove undoes a duplicate Add.
    if (slot.folder == folder && name == slot.name.data()) {
      slot.folder = -1;
      removed = true;
    }
  }
  if (removed && !AnyRecorded()) Handle(false);
}

void NamedTemporaries::OnSignal(int signal) {
  for (const NamedSlot& slot : slots_) {
    if (slot.folder >= 0) ::unlinkat(slot.folder, slot.name.data(), 0);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace zv::platform
