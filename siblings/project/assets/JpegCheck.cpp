#include "siblings/project/assets/JpegCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kavo::project {

const char kJpegCutShort[] = "Premature end of JPEG file";

namespace {

// Bytes from memory or from a file descriptor, one at a time or skipped.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteSource(int fd) : fd_(fd), chunk_(size_t{1} << 16) {}

  // The next byte, or -1 at the end.
  int Next() {
    if (at_ >= size_ && !Refill()) return -1;
    return data_[at_++];
  }
  // False when the bytes end first.
  bool Skip(size_t count) {
    while (count > 0) {
      if (at_ >= size_ && !Refill()) return false;
      const size_t step = std::min(count, size_ - at_);
      at_ += step;
      count -= step;
    }
    return true;
  }
  // Steps to the next 0xFF; false at the end.
  bool ToNextFF() {
    for (;;) {
      if (at_ >= size_ && !Refill()) return false;
      const void* found = std::memchr(data_ + at_, 0xFF, size_ - at_);
      if (found) {
        at_ = static_cast<size_t>(static_cast<const uint8_t*>(found) - data_);
        return true;
      }
      at_ = size_;
    }
  }

 private:
  bool Refill() {
    if (fd_ < 0) return false;
    ssize_t got;
    do {
      got = ::pread(fd_, chunk_.data(), chunk_.size(), offset_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    offset_ += got;
    data_ = chunk_.data();
    size_ = static_cast<size_t>(got);
    at_ = 0;
    return true;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t at_ = 0;
  int fd_ = -1;
  off_t offset_ = 0;
  std::vector<uint8_t> chunk_;
};

bool Standalone(int marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// Walks segments from marker to marker; in entropy-coded data (after a
// start of scan) a 0xFF followed by 0x00 (a stuffed byte) or a restart
// marker is stepped over, anything else is the next marker. Damage other
// than a missing end is left to the decoder.
bool CutShort(ByteSource& in) {
  if (in.Next() != 0xFF || in.Next() != 0xD8) return false;
  for (;;) {
    if (!in.ToNextFF()) return true;
    int marker;
    do {
      marker = in.Next();
    } while (marker == 0xFF);
    if (marker < 0) return true;
    if (marker == 0xD9) return false;
    if (marker == 0x00 || Standalone(marker)) continue;  // inside a scan's data
    const int high = in.Next(), low = in.Next();
    if (high < 0 || low < 0) return true;
    const int length = high << 8 | low;
    if (length < 2) return false;  // the decoder's to refuse
    if (!in.Skip(static_cast<size_t>(length - 2))) return true;
  }
}

}  // namespace

bool JpegCutShort(const uint8_t* data, size_t size) {
  if (!data) return false;
  ByteSource in(data, size);
  return CutShort(in);
}

bool JpegFileCutShort(int fd) {
  ByteSource in(fd);
  return fd >= 0 && CutShort(in);
}

bool JpegFileCutShort(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool cut = JpegFileCutShort(fd);
  ::close(fd);
  return cut;
}

}  // namespace kavo::project
