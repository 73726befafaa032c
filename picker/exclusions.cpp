#include "exclusions.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "byte_buffer.h"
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

// At most this many extension entries of at most this many bytes are looked for at each dot of a
// name; a test then costs at most their product per byte of the name.
constexpr std::size_t kMostExtensionsAtDots = 4;
constexpr std::size_t kLongestExtensionAtDots = 16;

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// Eight bytes at once: the ASCII capitals made small letters, every other byte as it is. A byte's
// top bit is made to tell whether its low seven bits are 'A' or more, and whether they are more
// than 'Z'; where only the first holds and the byte is ASCII, 0x20 is added.
std::uint64_t AsciiLowerWord(std::uint64_t word) {
  const std::uint64_t low = word & (0x7F * kEveryByte);
  const std::uint64_t fromA = low + (0x80 - 'A') * kEveryByte;
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kEveryByte;
  const std::uint64_t capitals = (fromA ^ pastZ) & ~word & (0x80 * kEveryByte);
  return word | (capitals >> 2);
}

// `text` with the case of every letter folded as file names compare: the ASCII letters here, eight
// bytes at a time (the last eight perhaps in part again, which changes nothing), any other by the
// system.
void FoldName(std::string_view text, std::string& folded) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  folded.resize(text.size());
  std::uint64_t bytesSeen = 0;
  const auto foldWordAt = [&](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, kWord);
    bytesSeen |= word;
    word = AsciiLowerWord(word);
    std::memcpy(folded.data() + at, &word, kWord);
  };
  if (text.size() >= kWord) {
    for (std::size_t at = 0; at + kWord < text.size(); at += kWord)
      foldWordAt(at);
    foldWordAt(text.size() - kWord);
  } else {
    for (std::size_t at = 0; at < text.size(); ++at) {
      bytesSeen |= static_cast<unsigned char>(text[at]);
      folded[at] = AsciiLower(text[at]);
    }
  }
  if ((bytesSeen & (0x80 * kEveryByte)) != 0) folded = platform::FileNameFolded(text);
}

}  // namespace

void ExclusionList::Add(std::string_view line) {
  FoldName(line, folded_);
  const std::string_view entry = Trimmed(folded_);
  if (entry.starts_with('.')) {
    extensionEntries_.emplace_back(entry);
  } else if (!entry.empty()) {
    nameEntries_.Add(entry);
  }
}

// Entries and names are folded alike, so an extension entry is contained in a name when its bytes
// are; the search folds the ASCII letters once more, which changes nothing.
void ExclusionList::Seal() {
  const bool fewAndShort =
      extensionEntries_.size() <= kMostExtensionsAtDots &&
      std::all_of(extensionEntries_.begin(), extensionEntries_.end(),
                  [](const std::string& entry) { return entry.size() <= kLongestExtensionAtDots; });
  if (!fewAndShort) {
    extensions_.emplace(
        std::vector<std::string_view>(extensionEntries_.begin(), extensionEntries_.end()),
        AsciiFolding());
    extensionEntries_ = {};
  }
  nameEntries_.Seal();
}

namespace {

// Whether `text` begins with `prefix`, byte by byte: both are a few bytes long, shorter than a
// library call takes to start.
bool BeginsWith(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t at = 0; at < prefix.size(); ++at) {
    if (text[at] != prefix[at]) return false;
  }
  return true;
}

}  // namespace

// Every extension entry begins with a dot, so it can only be found where the name has one.
bool ExclusionList::HoldsExtension(std::string_view folded) const {
  if (extensions_) return extensions_->FirstEnd(folded).has_value();
  if (extensionEntries_.empty()) return false;
  for (std::size_t dot = folded.find('.'); dot != std::string_view::npos;
       dot = folded.find('.', dot + 1)) {
    for (const std::string& entry : extensionEntries_) {
      if (BeginsWith(folded.substr(dot), entry)) return true;
    }
  }
  return false;
}

bool ExclusionList::IsExcluded(std::string_view name) const {
  FoldName(Trimmed(name), folded_);
  return HoldsExtension(folded_) || nameEntries_.Contains(folded_);
}

}  // namespace zv::picker
