#include "lock_wait.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "failure.h"
#include "tool_main.h"

namespace zv {
namespace {

// Pauses grow from a millisecond (another run of the tools is usually done by then) to this.
constexpr std::chrono::milliseconds kLongestPause{100};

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
    : path_(path), start_(std::chrono::steady_clock::now()), bound_(BoundOf(setting)) {}

std::chrono::milliseconds LockWait::Refused() {
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  if (waited >= bound_) {
    throw Failure("'" + path_ + "' stayed locked by another program for " + SecondsText(bound_) +
                  "; it is left as it was");
  }
  if (!announced_) {
    ReportWarning("another program holds a lock on '" + path_ + "'; waiting for it (at most " +
                  SecondsText(bound_) + ")");
    announced_ = true;
  }
  const std::chrono::milliseconds pause = std::min(pause_, bound_ - waited);
  pause_ = std::min(pause_ * 2, kLongestPause);
  return pause;
}

}  // namespace zv
