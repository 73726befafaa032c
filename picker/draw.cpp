#include "draw.h"

#include <chrono>

#include "text.h"

namespace zv::picker {

ExclusionList::ExclusionList(const LineList& entries) {
  for (const std::string_view line : entries.Lines()) {
    std::string entry(Trimmed(AsciiLowered(line)));
    if (entry.starts_with('.')) {
      extensionEntries_.push_back(std::move(entry));
    } else if (!entry.empty()) {
      nameEntries_.insert(std::move(entry));
    }
  }
}

bool ExclusionList::IsExcluded(std::string_view name) const {
  const std::string candidate = AsciiLowered(Trimmed(name));
  if (nameEntries_.find(std::string_view(candidate)) != nameEntries_.end()) return true;
  for (const std::string& extension : extensionEntries_) {
    if (Contains(candidate, extension)) return true;
  }
  return false;
}

std::string_view StripExtension(std::string_view name) {
  const std::size_t last = name.find_last_of(".\\:");
  if (last == std::string_view::npos || name[last] != '.') return name;
  return name.substr(0, last);
}

void UniformPick::Offer(std::string_view candidate) {
  ++offered_;
  if (std::uniform_int_distribution<std::size_t>(1, offered_)(generator_) == 1) picked_ = candidate;
}

std::mt19937_64 SeededGenerator() {
  const auto ticks = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  std::vector<std::uint32_t> seed{static_cast<std::uint32_t>(ticks),
                                  static_cast<std::uint32_t>(ticks >> 32)};
  try {
    std::random_device device;
    for (int word = 0; word < 8; ++word)
      seed.push_back(device());
  } catch (const std::exception&) {
    // No system random source: the clock alone seeds the draw.
  }
  std::seed_seq sequence(seed.begin(), seed.end());
  return std::mt19937_64(sequence);
}

}  // namespace zv::picker
