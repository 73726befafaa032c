#include "draw.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "byte_buffer.h"
#include "failure.h"
#include "platform/code_page.h"
#include "text.h"
#include "utf16.h"

namespace zv::picker {

void CompactTextSet::Add(std::string_view text) {
  if (texts_.size() + text.size() >= UINT32_MAX) {
    throw Failure("too many exclusion entries to hold at once");
  }
  starts_.push_back(static_cast<std::uint32_t>(texts_.size()));
  texts_ += text;
  texts_ += '\n';
}

// The table is at least twice as large as the number of texts, a power of two.
void CompactTextSet::Seal() {
  if (starts_.empty()) return;
  slots_.assign(std::bit_ceil(2 * starts_.size()), 0);
  for (const std::uint32_t start : starts_) {
    const std::size_t end = texts_.find('\n', start);
    const std::string_view text = std::string_view(texts_).substr(start, end - start);
    slots_[SlotOf(text)] = start + 1;
  }
  starts_ = {};
}

// The slot that holds `text`, or the free one where it would go.
std::size_t CompactTextSet::SlotOf(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>()(text) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0 || At(slots_[slot] - 1, text)) return slot;
  }
}

bool CompactTextSet::At(std::uint32_t start, std::string_view text) const {
  return texts_.compare(start, text.size(), text) == 0 && start + text.size() < texts_.size() &&
         texts_[start + text.size()] == '\n';
}

bool CompactTextSet::Contains(std::string_view text) const {
  return !slots_.empty() && slots_[SlotOf(text)] != 0;
}

ExclusionList::ExclusionList(const std::vector<std::string_view>& lines) {
  for (const std::string_view line : lines)
    Add(line);
  Seal();
}

void ExclusionList::Reserve(std::uint64_t fileSize) {
  nameEntries_.Reserve(NextChunk(fileSize, SIZE_MAX / 2));
}

namespace {

// `text` with the case of every letter folded as file names compare: the ASCII letters in place,
// any other by the system.
void FoldName(std::string_view text, std::string& folded) {
  if (!IsAscii(text)) {
    folded = platform::FileNameFolded(text);
    return;
  }
  folded.assign(text);
  for (char& c : folded)
    c = AsciiLower(c);
}

}  // namespace

void ExclusionList::Add(std::string_view line) {
  FoldName(line, lowered_);
  const std::string_view entry = Trimmed(lowered_);
  if (entry.starts_with('.')) {
    extensionEntries_.emplace_back(entry);
  } else if (!entry.empty()) {
    nameEntries_.Add(entry);
  }
}

// An extension entry is contained in a name when it is in the name with case folded: the entry is
// folded already, and so is a name that is not ASCII; an ASCII name is searched with its letters
// folded on the way.
void ExclusionList::Seal() {
  extensions_.emplace(
      std::vector<std::string_view>(extensionEntries_.begin(), extensionEntries_.end()),
      AsciiFolding());
  extensionEntries_ = {};
  nameEntries_.Seal();
}

bool ExclusionList::IsExcluded(std::string_view name) const {
  std::string_view candidate = Trimmed(name);
  const bool ascii = IsAscii(candidate);
  if (!ascii) {
    FoldName(candidate, lowered_);
    candidate = lowered_;
  }
  if (extensions_->FirstEnd(candidate)) return true;
  if (nameEntries_.Empty()) return false;
  if (ascii) FoldName(candidate, lowered_);
  return nameEntries_.Contains(lowered_);
}

std::string_view StripExtension(std::string_view name) {
  const std::size_t last = name.find_last_of(".\\:");
  if (last == std::string_view::npos || name[last] != '.') return name;
  return name.substr(0, last);
}

std::string ResultLine(std::string_view value) {
  if (value.find_first_of("&|<>^%") == std::string_view::npos) {
    return "set ROMPICKED=" + std::string(value) + "\r\n";
  }
  std::string line = "set \"ROMPICKED=";
  for (const char c : value) {
    line += c;
    if (c == '%') line += '%';
  }
  return line + "\"\r\n";
}

ReservoirSample::ReservoirSample(std::size_t size, std::mt19937_64& generator)
    : size_(std::max<std::size_t>(size, 1)), generator_(generator) {
  items_.reserve(size_);
}

// A number in (0, 1).
double ReservoirSample::Uniform() {
  return std::uniform_real_distribution<double>(std::nextafter(0.0, 1.0), 1.0)(generator_);
}

void ReservoirSample::DrawNextTaken() {
  weight_ *= std::exp(std::log(Uniform()) / static_cast<double>(size_));
  const double skip = std::floor(std::log(Uniform()) / std::log1p(-weight_));
  const double most = static_cast<double>(SIZE_MAX - offered_ - 1);
  nextTaken_ = offered_ + 1 + static_cast<std::size_t>(std::min(skip, most));
}

void ReservoirSample::Offer(std::string_view item) {
  ++offered_;
  if (items_.size() < size_) {
    items_.emplace_back(item);
    if (items_.size() == size_) DrawNextTaken();
    return;
  }
  if (offered_ != nextTaken_) return;
  items_[std::uniform_int_distribution<std::size_t>(0, size_ - 1)(generator_)] = item;
  DrawNextTaken();
}

std::vector<std::string> ReservoirSample::Shuffled() {
  std::shuffle(items_.begin(), items_.end(), generator_);
  return items_;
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
