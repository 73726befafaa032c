#include "platform/save_signals_posix.h"

#include <unistd.h>

#include <cstring>

namespace zv::platform {

void NamedTemporaries::Listen() {
  static const bool listening = [] {
    ::signal(SIGXFSZ, SIG_IGN);  // a file size limit is then an error of the write (EFBIG)
    for (const int signal : kEndingSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)listening;
}

void NamedTemporaries::Add(int folder, const std::string& name) {
  for (NamedSlot& slot : slots_) {
    if (slot.folder < 0 && name.size() < slot.name.size()) {
      std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
      slot.folder = folder;
      return;
    }
  }
}

void NamedTemporaries::Remove(int folder, const std::string& name) {
  for (NamedSlot& slot : slots_) {
    if (slot.folder == folder && name == slot.name.data()) slot.folder = -1;
  }
}

void NamedTemporaries::OnSignal(int signal) {
  for (const NamedSlot& slot : slots_) {
    if (slot.folder >= 0) ::unlinkat(slot.folder, slot.name.data(), 0);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace zv::platform
