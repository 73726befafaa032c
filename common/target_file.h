#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "content_writer.h"
#include "platform/save.h"
#include "text_pieces.h"

namespace zv {

// The file a run rewrites or creates, open for the whole run (see platform/save.h): its old
// content is read through it, and its new content is written, buffered, and put in its place
// only by Commit. A backup left by an earlier rewrite that did not finish is named in a warning
// when the file is opened.
class TargetFile : public ContentWriter {
 public:
  using Presence = platform::EditedFile::Presence;
  TargetFile(std::string_view path, Presence presence);

  // The old content, to be read in pieces; it stays readable while the new one is written.
  std::unique_ptr<ByteSource> OldContent();

  void Put(std::string_view bytes) override;
  void PutTargetStart(std::uint64_t size) override;
  void Commit();

 private:
  void Flush();

  std::string path_;
  platform::EditedFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

}  // namespace zv
