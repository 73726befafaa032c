#include "target_file.h"

#include <cstring>

#include "byte_buffer.h"
#include "warnings.h"

namespace zv {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kRoomToGrow = 4096;

class OldContentSource : public ByteSource {
 public:
  explicit OldContentSource(platform::EditedFile& file) : file_(file) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t got = file_.ReadOld(offset_, data, size);
    offset_ += got;
    return got;
  }
  void Rewind() override { offset_ = 0; }
  std::uint64_t Size() const override { return file_.OldSize(); }

 private:
  platform::EditedFile& file_;
  std::uint64_t offset_ = 0;
};

}  // namespace

TargetFile::TargetFile(std::string_view path, Presence presence)
    : path_(path), file_(path, presence) {
  if (const auto& backup = file_.LeftoverBackup()) {
    Warn("an earlier rewrite of '" + path_ + "' did not finish; '" + *backup +
         "' holds its content from before that rewrite: " +
         platform::CopyBackAdvice(*backup, path_));
  }
}

std::unique_ptr<ByteSource> TargetFile::OldContent() {
  return std::make_unique<OldContentSource>(file_);
}

// The buffer holds what a small file's new content likely takes (its old size and some room), so
// that a small edit touches little memory; at most kBufferSize.
void TargetFile::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!buffer_) {
    capacity_ = NextChunk(file_.OldSize() + kRoomToGrow, kBufferSize);
    buffer_.reset(new char[capacity_]);
  }
  if (bytes.size() > capacity_ - used_) {
    Flush();
    if (bytes.size() >= capacity_) {
      file_.Write(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void TargetFile::PutTargetStart(std::uint64_t size) {
  Flush();
  file_.WriteOldStart(size);
}

void TargetFile::Flush() {
  if (used_ == 0) return;
  file_.Write(buffer_.get(), used_);
  used_ = 0;
}

void TargetFile::Commit() {
  Flush();
  file_.Commit();
}

}  // namespace zv
