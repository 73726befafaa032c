#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "content_writer.h"

namespace zv {

// A new content kept in memory, for a target whose old content is `target`.
class MemoryWriter : public ContentWriter {
 public:
  explicit MemoryWriter(std::string_view target) : target_(target) {}

  void Put(std::string_view bytes) override { content_ += bytes; }
  void PutTargetStart(std::uint64_t size) override {
    content_ += target_.substr(0, static_cast<std::size_t>(size));
  }
  const std::string& Content() const { return content_; }

 private:
  std::string_view target_;
  std::string content_;
};

}  // namespace zv
