#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "byte_buffer.h"
#include "utf16.h"

namespace zv {

// An ordered list of 8-bit text lines: the in-memory form of every text file the tools read or
// write.
//
// Loading splits the bytes at CR LF, at a lone CR and at a lone LF (LF CR is two breaks); a NUL
// byte ends the text; a final break gives no empty last line, while empty lines inside are kept.
// Saving writes every line followed by CR LF; an empty list gives an empty file. No code page is
// ever applied.
//
// A file that begins with a UTF-16 byte-order mark is text in that encoding: its lines are held
// as UTF-8 (exactly convertible back) and it is saved in the same encoding, mark first.
//
// A loaded file stays in one block and the lines are views into it; replaced and appended lines
// live in a few larger blocks of their own, so a list costs about its file's size plus a view per
// line. A LineList can be moved but not copied.
class LineList {
 public:
  LineList() = default;
  LineList(LineList&&) = default;
  LineList& operator=(LineList&&) = default;
  LineList(const LineList&) = delete;
  LineList& operator=(const LineList&) = delete;

  std::size_t Count() const { return lines_.size(); }
  TextEncoding Encoding() const { return encoding_; }
  // True when the lines are not the whole file: a NUL ended the text early, or a UTF-16 file
  // had an odd last byte. Saving such a list would lose what was cut off.
  bool CutShort() const { return cutShort_; }
  std::string_view Line(std::size_t index) const { return lines_[index]; }
  const std::vector<std::string_view>& Lines() const { return lines_; }

  void Replace(std::size_t index, std::string_view text);
  void Append(std::string_view text);
  void Clear();
  // Keeps only the lines for which `keep` is true, in their order; returns how many went.
  template <typename Predicate>
  std::size_t RemoveUnless(Predicate keep) {
    return std::erase_if(lines_, [&](std::string_view line) { return !keep(line); });
  }

  // Replaces the content by the lines of `bytes`.
  void LoadFromBytes(ByteBuffer bytes);
  // Converts the lines of a UTF-16 file to the platform's 8-bit text (the ANSI code page on
  // Windows), for comparing them with names of the file system; the list then saves as 8-bit.
  void ConvertToNarrow();
  // Throws zv::Failure when the file cannot be read.
  void LoadFromFile(std::string_view path);
  // Replaces the file safely (see platform::FileReplacement); throws zv::Failure on failure.
  void SaveToFile(std::string_view path) const;

  static LineList FromBytes(std::string_view bytes);
  std::string ToBytes() const;

 private:
  std::string_view Keep(std::string_view text);
  void PutLines(const std::function<void(std::string_view)>& sink) const;

  TextEncoding encoding_ = TextEncoding::Bytes;
  bool cutShort_ = false;
  ByteBuffer loaded_;
  std::vector<std::unique_ptr<char[]>> ownBlocks_;
  std::size_t ownBlockFree_ = 0;
  std::vector<std::string_view> lines_;
};

// Splits `text` into lines by the loading rules above (the NUL rule included).
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace zv
