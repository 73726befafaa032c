#include "replacement_writer.h"

#include <cstring>

namespace zv {
namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}

ReplacementWriter::ReplacementWriter(std::string_view path) : path_(path) {}

platform::FileReplacement& ReplacementWriter::File() {
  if (!file_) {
    file_.emplace(path_);
    buffer_.reset(new char[kBufferSize]);
  }
  return *file_;
}

void ReplacementWriter::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  File();
  if (bytes.size() > kBufferSize - used_) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      file_->Write(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void ReplacementWriter::PutTargetStart(std::uint64_t size) {
  File();
  Flush();
  file_->CopyFrom(path_, size);
}

void ReplacementWriter::Flush() {
  file_->Write(buffer_.get(), used_);
  used_ = 0;
}

void ReplacementWriter::Commit() {
  File();
  Flush();
  file_->Commit();
}

}  // namespace zv
