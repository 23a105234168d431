/*
 * Gives Assimp's readers file access that opens only regular files and records each opened path
 * when a list is given. Text files with fewer than two line breaks are wrapped in a stream that
 * appends kLineBreakPadding newlines after the real bytes. NeedsLineBreakPadding reads ahead and
 * then rewinds the stream before it is wrapped, so the reader starts at offset zero.
 */
#include "siblings/project/assets/AssimpFileAccess.h"

#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <cstring>

namespace kavo::project {

namespace {

// Zero and form feed count as breaks too, because the readers take them as line ends.
bool IsLineBreak(uint8_t c) { return c == '\n' || c == '\r' || c == '\0' || c == '\f'; }

}  // namespace

size_t CountLineBreaks(const uint8_t* data, size_t size, size_t enough) {
  size_t count = 0;
  // Stops once `enough` are found. For example, with enough 2 the scan of "a\nb\nc\n" ends after
  // the second break and returns 2.
  for (size_t i = 0; i < size && count < enough; ++i) count += IsLineBreak(data[i]) ? 1 : 0;
  return count;
}

namespace {

// A file read through Assimp's stream with the padding after its bytes.
class LineBreakPaddedStream : public Assimp::IOStream {
 public:
  // The wrapper owns the inner stream and deletes it. Its reported size is the file's size plus
  // the padding.
  explicit LineBreakPaddedStream(Assimp::IOStream* file)
      : file_(file), fileSize_(file->FileSize()), size_(fileSize_ + kLineBreakPadding) {}
  ~LineBreakPaddedStream() override { delete file_; }

  size_t Read(void* buffer, size_t size, size_t count) override {
    if (!buffer || size == 0 || pos_ >= size_) return 0;
    // Example: a 10-byte file gives size_ 12. Read(buf, 1, 100) at position 0 takes 12 items,
    // reads 10 bytes from the file and fills 2 with '\n'.
    const size_t items = std::min(count, (size_ - pos_) / size);
    const size_t bytes = items * size;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    if (pos_ < fileSize_) {
      const size_t want = std::min(bytes, fileSize_ - pos_);
      // The inner stream is sought every time, because a reader may have moved this stream's
      // position with Seek.
      if (file_->Seek(pos_, aiOrigin_SET) != aiReturn_SUCCESS) return 0;
      done = file_->Read(out, 1, want);
      if (done < want) {  // the file shrank: serve what it gave
        pos_ += done;
        return done / size;
      }
    }
    // Bytes past the real file are padding; a read that starts past the file is all newlines.
    std::memset(out + done, '\n', bytes - done);
    pos_ += bytes;
    return items;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    size_t to = 0;
    if (origin == aiOrigin_SET) {
      to = offset;
    } else if (origin == aiOrigin_CUR) {
      // The test is written against the remaining room, so pos_ + offset is never formed when it
      // would overflow.
      if (offset > size_ - pos_) return aiReturn_FAILURE;
      to = pos_ + offset;
    } else {
      if (offset > size_) return aiReturn_FAILURE;
      to = size_ - offset;
    }
    if (to > size_) return aiReturn_FAILURE;
    pos_ = to;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return pos_; }
  size_t FileSize() const override { return size_; }
  void Flush() override {}

 private:
  Assimp::IOStream* file_;
  size_t fileSize_;
  size_t size_;
  size_t pos_ = 0;
};

// Whether a file holds fewer than two line breaks; reads only until it
// meets them (at once in binary files), then rewinds.
bool NeedsLineBreakPadding(Assimp::IOStream& file) {
  uint8_t chunk[1 << 16];
  size_t breaks = 0;
  for (size_t got; breaks < 2 && (got = file.Read(chunk, 1, sizeof chunk)) > 0;)
    breaks += CountLineBreaks(chunk, got, 2 - breaks);
  // Rewinds, so the stream handed on, wrapped or not, starts at its first byte.
  file.Seek(0, aiOrigin_SET);
  return breaks < 2;
}

bool Regular(const char* path) {
  // stat follows symbolic links, so a link to a regular file is accepted.
  struct stat info {};
  return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool RegularFilesOnly::Exists(const char* path) const {
  return Regular(path) && Assimp::DefaultIOSystem::Exists(path);
}

Assimp::IOStream* RegularFilesOnly::Open(const char* path, const char* mode) {
  if (!Regular(path)) return nullptr;
  Assimp::IOStream* file = Assimp::DefaultIOSystem::Open(path, mode);
  // The path is recorded as soon as the file opens, before deciding whether it is wrapped.
  if (file && opened_) opened_->push_back(QString::fromUtf8(path).toStdWString());
  // Only read modes are checked for padding.
  if (file && mode && std::strchr(mode, 'r') && NeedsLineBreakPadding(*file)) return new LineBreakPaddedStream(file);
  return file;
}

}  // namespace kavo::project
