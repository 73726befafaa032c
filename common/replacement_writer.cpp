#include "replacement_writer.h"

#include <cstring>

namespace zv {
namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}

ReplacementWriter::ReplacementWriter(std::string_view path)
    : file_(path), buffer_(new char[kBufferSize]) {}

void ReplacementWriter::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > kBufferSize - used_) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      file_.Write(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void ReplacementWriter::PutFileStart(std::string_view source, std::size_t size) {
  Flush();
  file_.CopyFrom(source, size);
}

void ReplacementWriter::Flush() {
  file_.Write(buffer_.get(), used_);
  used_ = 0;
}

void ReplacementWriter::Commit() {
  Flush();
  file_.Commit();
}

}  // namespace zv
