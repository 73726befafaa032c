#include "exclusions.h"

#include <bit>
#include <cstdint>

#include "byte_buffer.h"
#include "encoding.h"
#include "failure.h"
#include "platform/code_page.h"
#include "text.h"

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
  AsciiLowerInPlace(folded);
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

}  // namespace zv::picker
