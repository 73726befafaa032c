#include "lock_wait.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "failure.h"
#include "warnings.h"

namespace zv {
namespace {

// Pauses grow from a millisecond (another run of the tools is usually done by then) to this.
constexpr std::chrono::milliseconds kLongestPause{100};

// The run's one clock for its waits, and whether it said that it waits.
struct RunWaits {
  std::optional<std::chrono::steady_clock::time_point> start;
  bool announced = false;
};

RunWaits& TheRunWaits() {
  static RunWaits waits;
  return waits;
}

std::chrono::milliseconds BoundOf(std::string_view setting) {
  std::uint32_t seconds = 0;
  const char* end = setting.data() + setting.size();
  const auto [stop, error] = std::from_chars(setting.data(), end, seconds);
  if (setting.empty() || error != std::errc() || stop != end) return LockWait::kDefaultBound;
  return std::chrono::seconds(seconds);
}

std::string SecondsText(std::chrono::milliseconds span) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + " s";
}

}  // namespace

LockWait::LockWait(std::string_view path, std::string_view setting)
    : path_(path), bound_(BoundOf(setting)) {}

std::chrono::milliseconds LockWait::Waited() const {
  RunWaits& waits = TheRunWaits();
  const auto now = std::chrono::steady_clock::now();
  if (!waits.start) waits.start = now;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - *waits.start);
}

void LockWait::Fail() const {
  throw Failure("'" + path_ + "' stayed locked by another program for " + SecondsText(bound_) +
                "; it is left as it was");
}

std::chrono::milliseconds LockWait::Refused() {
  const std::chrono::milliseconds waited = Waited();
  if (waited >= bound_) Fail();
  RunWaits& waits = TheRunWaits();
  if (!waits.announced) {
    Warn("another program holds a lock on '" + path_ + "'; waiting for it (at most " +
         SecondsText(bound_) + ")");
    waits.announced = true;
  }
  const std::chrono::milliseconds pause = std::min(pause_, bound_ - waited);
  pause_ = std::min(pause_ * 2, kLongestPause);
  return pause;
}

// A reopen waits for nothing, so a bound of 0 lets the first one pass.
void LockWait::Replaced() {
  if (Waited() > bound_) Fail();
}

}  // namespace zv
