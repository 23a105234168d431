#pragma once
// The pixel memory of CPU images: every buffer in its own mapping, with a
// zone of a known pattern on both sides (at least one row) and an
// inaccessible page beyond each zone. A plug-in writing outside its image
// lands in a zone, where it is seen, or faults in its own code; host memory
// is never reached.
#include <cstddef>
#include <cstdint>

namespace kavo::pendrel::OFX {

class GuardedPixelBuffer {
 public:
  GuardedPixelBuffer() = default;
  ~GuardedPixelBuffer();
  GuardedPixelBuffer(const GuardedPixelBuffer&) = delete;
  GuardedPixelBuffer& operator=(const GuardedPixelBuffer&) = delete;

  // `bytes` of zeros between zones of at least `zoneBytes` (and at least 64);
  // any previous buffer goes first. Without `zeroed` the bytes are
  // unspecified (memory of an earlier buffer): for a caller that writes all
  // of them before anyone reads. Throws std::bad_alloc when the mapping
  // cannot be made.
  void Allocate(size_t bytes, size_t zoneBytes, bool zeroed = true);
  // `bytes` of `value` (zones of one page).
  void assign(size_t bytes, uint8_t value);
  // Lets the memory go (its mapping may be kept for the next buffer of the
  // same size); empty afterwards.
  void clear();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }
  // The zone before the data; the one after it may be longer (the rest
  // of its last page).
  size_t ZoneBytes() const { return zone_; }
  size_t BackZoneBytes() const;

  // True when both zones still hold their pattern (and for no buffer).
  bool ZonesIntact() const;

 private:
  uint8_t* mapping_ = nullptr;
  size_t mappingBytes_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t zone_ = 0;
};

}  // namespace kavo::pendrel::OFX
