#pragma once
// Model files read in pieces by the checks that walk them whole (a PLY's
// lists, an OFF's face lines, a COLLADA's counts, an FBX's indices and
// connections) before Assimp gets them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace kavo::project {

// Reads `size` bytes at `offset` of the whole file into `out`; answers how
// many it read (fewer at the end).
using ModelFileReader = std::function<size_t(uint64_t offset, uint8_t* out, size_t size)>;

// How much of a file's start the header checks read: longer headers are
// refused.
constexpr size_t kModelHeaderLimit = 64 * 1024;

// Bytes of a file read through a ModelFileReader in pieces.
class PieceReader {
 public:
  PieceReader(const ModelFileReader& read, uint64_t offset, uint64_t size)
      : read_(read), offset_(offset), size_(size), piece_(size_t{1} << 16) {}

  uint64_t Left() const { return size_ - offset_; }
  // False when the file ends first.
  bool Take(uint8_t* out, size_t count) {
    while (count > 0) {
      if (at_ == have_ && !Refill()) return false;
      const size_t step = std::min(count, have_ - at_);
      std::memcpy(out, piece_.data() + at_, step);
      at_ += step;
      offset_ += step;
      out += step;
      count -= step;
    }
    return true;
  }
  bool Skip(uint64_t count) {
    if (count > Left()) return false;
    const uint64_t buffered = have_ - at_;
    if (count <= buffered) {
      at_ += static_cast<size_t>(count);
    } else {
      at_ = have_ = 0;
    }
    offset_ += count;
    return true;
  }

 private:
  bool Refill() {
    if (offset_ >= size_) return false;
    at_ = 0;
    have_ = read_(offset_, piece_.data(), static_cast<size_t>(std::min<uint64_t>(piece_.size(), Left())));
    return have_ > 0;
  }

  const ModelFileReader& read_;
  uint64_t offset_;
  uint64_t size_;
  std::vector<uint8_t> piece_;
  size_t at_ = 0;
  size_t have_ = 0;
};

}  // namespace kavo::project
