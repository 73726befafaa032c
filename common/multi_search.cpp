#include "multi_search.h"

#include <algorithm>
#include <utility>

#include "failure.h"

namespace zv {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr std::uint32_t kRoot = 0;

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
    std::vector<std::string_view> foldedPatterns;
    std::vector<std::uint32_t> order;
    for (std::size_t index = 0, from = 0; index < patterns.size(); ++index) {
      foldedPatterns.push_back(std::string_view(folded).substr(from, patterns[index].size()));
      from += patterns[index].size();
      if (!patterns[index].empty()) order.push_back(static_cast<std::uint32_t>(index));
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
      return std::pair(foldedPatterns[left], left) < std::pair(foldedPatterns[right], right);
    });
    ofPattern.assign(patterns.size(), kNone);
    for (const std::uint32_t index : order) {
      if (texts.empty() || texts.back() != foldedPatterns[index]) {
        texts.push_back(foldedPatterns[index]);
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

MultiSearch::MultiSearch(const std::vector<std::string_view>& patterns,
                         const ByteFolding& folding)
    : folding_(folding) {
  const Keys keys(patterns, folding);
  const std::vector<std::uint32_t> keyAt = BuildTrie(keys);
  LinkFailures();
  LinkOutputs(keys, keyAt);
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

std::optional<std::size_t> MultiSearch::FirstEnd(std::string_view text) const {
  if (lone_) {
    const std::optional<std::size_t> start = lone_->Find(text);
    if (!start) return std::nullopt;
    return *start + lone_->Size();
  }
  std::uint32_t state = kRoot;
  for (std::size_t at = 0; at < text.size(); ++at) {
    state = Step(state, text[at]);
    if (output_[state] != kNone) return at + 1;
  }
  return std::nullopt;
}

std::optional<std::size_t> MultiSearch::LowestFoundIn(std::string_view text) const {
  if (lone_) {
    if (!lone_->Find(text)) return std::nullopt;
    return lowest_[loneState_];
  }
  std::uint32_t state = kRoot;
  std::uint32_t lowest = kNone;
  for (const char byte : text) {
    state = Step(state, byte);
    lowest = std::min(lowest, lowest_[state]);
  }
  if (lowest == kNone) return std::nullopt;
  return lowest;
}

std::size_t MultiSearch::LowestFoundInMatching(std::string_view text) const {
  if (lone_) return lowest_[loneState_];
  return LowestFoundIn(text).value_or(kNone);
}

// A state's output chain is marked in full whenever one of its states is, so a walk along it
// stops at the first state already marked.
void MultiSearch::MarkFoundIn(std::string_view text) {
  if (lone_ && marked_[loneState_]) return;
  if (lone_) {
    if (lone_->Find(text)) marked_[loneState_] = 1;
    return;
  }
  std::uint32_t state = kRoot;
  for (const char byte : text) {
    state = Step(state, byte);
    for (std::uint32_t found = output_[state]; found != kNone && !marked_[found];
         found = output_[fail_[found]]) {
      marked_[found] = 1;
    }
  }
}

bool MultiSearch::Marked(std::size_t index) const {
  return stateOf_[index] != kNone && marked_[stateOf_[index]] != 0;
}

}  // namespace zv
