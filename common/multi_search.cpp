#include "multi_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "failure.h"
#include "lines.h"
#include "text.h"

namespace zv {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr std::uint32_t kRoot = 0;
// The filter of starts needs patterns of this many bytes or more (shorter ones let it move a
// window on by too little to pay); a window is at most the longest shift a byte holds, and its
// first `kMostHashed` bytes at most are hashed.
constexpr std::size_t kLeastWindow = 8;
constexpr std::size_t kMostWindow = 256;
constexpr std::size_t kMostHashed = 16;
constexpr std::size_t kPairs = 1 << 16;

// Eight bytes in a word, in the machine's order (a text and a pattern are hashed alike), each
// folded by the table.
std::uint64_t FoldedWord(const unsigned char* bytes, const ByteFolding& folding) {
  std::array<unsigned char, 8> folded;
  for (std::size_t at = 0; at < folded.size(); ++at)
    folded[at] = folding[bytes[at]];
  return std::bit_cast<std::uint64_t>(folded);
}

// Eight bytes in a word, in the machine's order, with their ASCII letters upper-cased.
std::uint64_t AsciiUpperedWordAt(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return AsciiUpperedWord(word);
}

}  // namespace

// The distinct folded texts of the patterns, sorted, so that the keys below a trie state
// are always a contiguous range.
struct MultiSearch::Keys {
  std::string folded;
  std::vector<std::string_view> texts;
  // Per key: the lowest index of a pattern with its text.
  std::vector<std::uint32_t> lowest;
  // Per pattern: its key, or none for the empty pattern.
  std::vector<std::uint32_t> ofPattern;

  Keys(const std::vector<std::string_view>& patterns, const ByteFolding& folding) {
    for (const std::string_view pattern : patterns)
      folded += pattern;
    if (folded.size() >= kNone || patterns.size() >= kNone) {
      throw Failure("too many occurrences to look for at once");
    }
    std::transform(folded.begin(), folded.end(), folded.begin(), [&](char byte) {
      return static_cast<char>(folding[static_cast<unsigned char>(byte)]);
    });
    // Each folded pattern beside its index, sorted as pairs: the texts are compared in place.
    std::vector<std::pair<std::string_view, std::uint32_t>> order;
    for (std::size_t index = 0, from = 0; index < patterns.size(); ++index) {
      const std::string_view foldedPattern =
          std::string_view(folded).substr(from, patterns[index].size());
      from += patterns[index].size();
      if (!foldedPattern.empty())
        order.emplace_back(foldedPattern, static_cast<std::uint32_t>(index));
    }
    std::sort(order.begin(), order.end());
    ofPattern.assign(patterns.size(), kNone);
    for (const auto& [text, index] : order) {
      if (texts.empty() || texts.back() != text) {
        texts.push_back(text);
        lowest.push_back(index);
      }
      ofPattern[index] = static_cast<std::uint32_t>(texts.size() - 1);
    }
  }
};

inline std::uint32_t MultiSearch::Child(std::uint32_t state, unsigned char byte) const {
  const unsigned char* edges = edgeByte_.data();
  const unsigned char* last = edges + firstChild_[state + 1];
  const unsigned char* found = std::lower_bound(edges + firstChild_[state], last, byte);
  return found != last && *found == byte ? static_cast<std::uint32_t>(found - edges) : kNone;
}

inline std::uint32_t MultiSearch::Step(std::uint32_t state, char byte) const {
  while (state != kRoot) {
    const std::uint32_t child = Child(state, folding_[static_cast<unsigned char>(byte)]);
    if (child != kNone) return child;
    state = fail_[state];
  }
  return rootNext_[static_cast<unsigned char>(byte)];
}

MultiSearch::MultiSearch(const std::vector<std::string_view>& patterns, const ByteFolding& folding,
                         Ways ways)
    : folding_(folding), asciiFolding_(folding == AsciiFolding()) {
  if (ways == Ways::kFastest) starts_ = StartSearch::For(patterns, folding);
  if (starts_) return;
  const Keys keys(patterns, folding);
  const std::vector<std::uint32_t> keyAt = BuildTrie(keys);
  LinkFailures();
  LinkOutputs(keys, keyAt);
  BuildStartFilter(keys);
  marked_.assign(edgeByte_.size(), 0);
  if (keys.texts.size() == 1) {
    lone_.emplace(patterns[keys.lowest.front()], folding);
    loneState_ = stateOf_[keys.lowest.front()];
  }
}

// Breadth first: the keys of a state share its path's bytes, and its children split them by
// their next byte. Returns, per state, the key that ends there (or none).
std::vector<std::uint32_t> MultiSearch::BuildTrie(const Keys& keys) {
  struct Range {
    std::uint32_t from, to, depth;
  };
  std::vector<Range> ranges{{0, static_cast<std::uint32_t>(keys.texts.size()), 0}};
  std::vector<std::uint32_t> keyAt{kNone};
  edgeByte_.push_back(0);
  for (std::uint32_t state = 0; state < ranges.size(); ++state) {
    auto [from, to, depth] = ranges[state];
    if (from < to && keys.texts[from].size() == depth) keyAt[state] = from++;
    firstChild_.push_back(static_cast<std::uint32_t>(ranges.size()));
    while (from < to) {
      const char byte = keys.texts[from][depth];
      std::uint32_t end = from + 1;
      while (end < to && keys.texts[end][depth] == byte)
        ++end;
      ranges.push_back({from, end, depth + 1});
      edgeByte_.push_back(static_cast<unsigned char>(byte));
      keyAt.push_back(kNone);
      from = end;
    }
  }
  firstChild_.push_back(static_cast<std::uint32_t>(ranges.size()));
  return keyAt;
}

void MultiSearch::LinkFailures() {
  rootNext_.fill(kRoot);
  for (std::size_t byte = 0; byte < rootNext_.size(); ++byte) {
    const std::uint32_t child = Child(kRoot, folding_[byte]);
    if (child != kNone) rootNext_[byte] = child;
  }
  fail_.assign(edgeByte_.size(), kRoot);
  for (std::uint32_t state = 1; state < edgeByte_.size(); ++state) {
    for (std::uint32_t child = firstChild_[state]; child < firstChild_[state + 1]; ++child) {
      fail_[child] = Step(fail_[state], static_cast<char>(edgeByte_[child]));
    }
  }
}

void MultiSearch::LinkOutputs(const Keys& keys, const std::vector<std::uint32_t>& keyAt) {
  output_.assign(edgeByte_.size(), kNone);
  lowest_.assign(edgeByte_.size(), kNone);
  for (std::uint32_t state = 1; state < edgeByte_.size(); ++state) {
    const std::uint32_t fallback = fail_[state];
    const bool ends = keyAt[state] != kNone;
    output_[state] = ends ? state : output_[fallback];
    lowest_[state] = std::min(ends ? keys.lowest[keyAt[state]] : kNone, lowest_[fallback]);
  }
  stateOf_.assign(keys.ofPattern.size(), kNone);
  std::vector<std::uint32_t> stateOfKey(keys.texts.size());
  for (std::uint32_t state = 0; state < keyAt.size(); ++state) {
    if (keyAt[state] != kNone) stateOfKey[keyAt[state]] = state;
  }
  for (std::size_t pattern = 0; pattern < stateOf_.size(); ++pattern) {
    if (keys.ofPattern[pattern] != kNone) stateOf_[pattern] = stateOfKey[keys.ofPattern[pattern]];
  }
}

// The automaton over `text` from `at` on: `visit` is called with each position and the state
// the byte there leads to, until it returns true; returns that position, or the text's size.
// With a filter of starts, the automaton runs from each place where a pattern may start until it
// is back at the root, where no match is under way, and passes over the text in between.
template <typename Visit>
std::size_t MultiSearch::Walk(std::string_view text, std::size_t at, Visit visit) const {
  std::uint32_t state = kRoot;
  if (window_ == 0) {
    for (; at < text.size(); ++at) {
      state = Step(state, text[at]);
      if (visit(at, state)) return at;
    }
    return text.size();
  }
  for (at = NextPossibleStart(text, at); at < text.size();) {
    state = Step(state, text[at]);
    if (visit(at, state)) return at;
    ++at;
    if (state == kRoot) at = NextPossibleStart(text, at);
  }
  return text.size();
}

std::optional<std::size_t> MultiSearch::FirstEnd(std::string_view text) const {
  if (NothingToFind()) return std::nullopt;
  if (starts_) return starts_->FirstEnd(text);
  if (lone_) {
    const std::optional<std::size_t> start = lone_->Find(text);
    if (!start) return std::nullopt;
    return *start + lone_->Size();
  }
  const std::size_t last =
      Walk(text, 0, [&](std::size_t, std::uint32_t state) { return output_[state] != kNone; });
  if (last == text.size()) return std::nullopt;
  return last + 1;
}

void MultiSearch::MarkFoundIn(std::string_view text) {
  if (starts_) {
    starts_->MarkFoundIn(text);
    return;
  }
  if (NothingToFind() || (lone_ && marked_[loneState_])) return;
  if (lone_) {
    if (lone_->Find(text)) marked_[loneState_] = 1;
    return;
  }
  Walk(text, 0, [&](std::size_t, std::uint32_t state) {
    MarkOutputs(state);
    return false;
  });
}

// A state's output chain is marked in full whenever one of its states is, so a walk along it
// stops at the first state already marked.
void MultiSearch::MarkOutputs(std::uint32_t state) {
  for (std::uint32_t found = output_[state]; found != kNone && !marked_[found];
       found = output_[fail_[found]]) {
    marked_[found] = 1;
  }
}

// Wu and Manber's shifts over pairs of folded bytes, spread to every pair of bytes that fold to
// them, and the hashes of the patterns' first bytes in a set of about 16 bits per pattern.
void MultiSearch::BuildStartFilter(const Keys& keys) {
  std::size_t shortest = SIZE_MAX;
  for (const std::string_view key : keys.texts)
    shortest = std::min(shortest, key.size());
  if (keys.texts.size() < 2 || shortest < kLeastWindow) return;
  window_ = std::min(shortest, kMostWindow);
  hashed_ = std::min(window_, kMostHashed);
  std::vector<unsigned char> foldedShift(kPairs, static_cast<unsigned char>(window_ - 1));
  for (const std::string_view key : keys.texts) {
    for (std::size_t end = 2; end <= window_; ++end) {
      const auto pair = static_cast<std::size_t>(static_cast<unsigned char>(key[end - 2]) << 8 |
                                                 static_cast<unsigned char>(key[end - 1]));
      foldedShift[pair] = std::min(foldedShift[pair], static_cast<unsigned char>(window_ - end));
    }
  }
  shift_.resize(kPairs);
  for (std::size_t pair = 0; pair < kPairs; ++pair)
    shift_[pair] = foldedShift[std::size_t{folding_[pair >> 8]} << 8 | folding_[pair & 0xFF]];
  const std::size_t bits = std::clamp<std::size_t>(std::bit_width(keys.texts.size() * 16), 12, 22);
  startHashes_.assign((std::size_t{1} << bits) / 64, 0);
  hashShift_ = static_cast<int>(64 - bits);
  for (const std::string_view key : keys.texts) {
    const std::size_t hash =
        StartHash(reinterpret_cast<const unsigned char*>(key.data()), IdentityFolding());
    startHashes_[hash / 64] |= std::uint64_t{1} << (hash % 64);
  }
}

// The first window start from `at` on that no shift moves and whose first bytes hash into the set;
// the text's size when there is none.
std::size_t MultiSearch::NextPossibleStart(std::string_view text, std::size_t at) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t end = at + window_ - 1; end < text.size();) {
    const unsigned char shift = shift_[std::size_t{bytes[end - 1]} << 8 | bytes[end]];
    if (shift != 0) {
      end += shift;
      continue;
    }
    const std::size_t start = end + 1 - window_;
    if (MayStartAt(bytes + start)) return start;
    ++end;
  }
  return text.size();
}

// A hash of the first `hashed_` bytes (eight at least), folded: its first and its last eight,
// multiplied apart and mixed. The ASCII folding is applied to eight bytes at once.
std::size_t MultiSearch::StartHash(const unsigned char* bytes, const ByteFolding& folding) const {
  const unsigned char* lastEight = bytes + hashed_ - 8;
  const bool ascii = &folding == &folding_ && asciiFolding_;
  const std::uint64_t first = ascii ? AsciiUpperedWordAt(bytes) : FoldedWord(bytes, folding);
  const std::uint64_t last = ascii ? AsciiUpperedWordAt(lastEight) : FoldedWord(lastEight, folding);
  return static_cast<std::size_t>(((first * 0x9E3779B97F4A7C15u) ^ (last * 0xC2B2AE3D27D4EB4Fu)) >>
                                  hashShift_);
}

bool MultiSearch::MayStartAt(const unsigned char* bytes) const {
  const std::size_t hash = StartHash(bytes, folding_);
  return (startHashes_[hash / 64] >> (hash % 64) & 1) != 0;
}

bool MultiSearch::Marked(std::size_t index) const {
  if (starts_) return starts_->Marked(index);
  return stateOf_[index] != kNone && marked_[stateOf_[index]] != 0;
}

MultiSearch::MatchingLines::MatchingLines(const MultiSearch& search, std::string_view text)
    : search_(search), text_(text) {
  if (search_.lone_) lone_.emplace(*search_.lone_, text_);
}

std::optional<MatchingLine> MultiSearch::MatchingLines::Next() {
  if (search_.NothingToFind()) return std::nullopt;
  if (search_.starts_) return search_.starts_->NextLine(text_, at_);
  return lone_ ? NextByLoneFinder() : NextByAutomaton();
}

// The line around the match found is searched no further: it runs to the first break after it.
// Where many lines match, the match is most often in the first line searched.
std::optional<MatchingLine> MultiSearch::MatchingLines::NextByLoneFinder() {
  const std::optional<std::size_t> match = lone_->From(at_);
  if (!match) {
    at_ = text_.size();
    return std::nullopt;
  }
  const std::size_t begin = at_;
  const LineEnd firstLine = FindLineEnd(text_, begin);
  const bool inFirstLine = *match < firstLine.breakAt;
  at_ = inFirstLine ? firstLine.next : FindLineEnd(text_, *match + search_.lone_->Size()).next;
  return MatchingLine{inFirstLine ? begin : LineBegin(text_, *match, firstLine.next), at_,
                      search_.lowest_[search_.loneState_]};
}

std::optional<MatchingLine> MultiSearch::MatchingLines::NextByAutomaton() {
  std::uint32_t matched = kRoot;
  const std::size_t at = search_.Walk(text_, at_, [&](std::size_t, std::uint32_t state) {
    matched = state;
    return search_.output_[state] != kNone;
  });
  if (at == text_.size()) {
    at_ = at;
    return std::nullopt;
  }
  return LineOfMatch(at, matched);
}

// The line of the match that ends at `at`, where the automaton is in `state`: no pattern started
// in it before the automaton's run, which goes on to the line's break and takes in every pattern
// that ends on the way. No pattern holds a break, so the break takes it back to the root.
MatchingLine MultiSearch::MatchingLines::LineOfMatch(std::size_t at, std::uint32_t state) {
  const std::size_t begin = LineBegin(text_, at, at_);
  std::uint32_t lowest = search_.lowest_[state];
  for (++at; at < text_.size() && !IsLineBreak(text_[at]); ++at) {
    state = search_.Step(state, text_[at]);
    lowest = std::min(lowest, search_.lowest_[state]);
  }
  at_ = FindLineEnd(text_, at).next;
  return MatchingLine{begin, at_, lowest};
}

}  // namespace zv
