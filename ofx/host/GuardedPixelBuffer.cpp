#include "ofx/host/GuardedPixelBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace kavo::pendrel::OFX {
namespace {

size_t PageBytes() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

size_t RoundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

// Varies with the position, so that a plug-in clearing memory to any one
// value still changes the zone.
uint8_t PatternAt(size_t index) { return static_cast<uint8_t>(0xA5 ^ (index * 7)); }

// The pattern repeats every 256 bytes: zones are written and compared a
// period at a time, with the library's block copy and compare, rather than
// byte by byte (a zone is a row or more, on every image of every render).
constexpr size_t kPatternPeriod = 256;

const uint8_t* PatternPeriod() {
  static const auto* period = [] {
    auto* bytes = new uint8_t[kPatternPeriod];
    for (size_t i = 0; i < kPatternPeriod; ++i) bytes[i] = PatternAt(i);
    return bytes;
  }();
  return period;
}

void FillPattern(uint8_t* zone, size_t bytes) {
  const uint8_t* period = PatternPeriod();
  for (size_t at = 0; at < bytes; at += kPatternPeriod)
    std::memcpy(zone + at, period, bytes - at < kPatternPeriod ? bytes - at : kPatternPeriod);
}

bool HoldsPattern(const uint8_t* zone, size_t bytes) {
  const uint8_t* period = PatternPeriod();
  for (size_t at = 0; at < bytes; at += kPatternPeriod)
    if (std::memcmp(zone + at, period, bytes - at < kPatternPeriod ? bytes - at : kPatternPeriod) != 0) return false;
  return true;
}

// Mappings let go of, kept for the next buffer of the same size: a render
// takes buffers of one size frame after frame, and a fresh mapping pays a
// page fault per page on first touch, which costs more than the plug-in's
// own work on large images. Bounded, so that idle memory stays small.
struct SpareMapping {
  uint8_t* base;
  size_t bytes;
};
constexpr size_t kMaxSpareMappings = 6;
constexpr size_t kMaxSpareBytes = size_t{256} << 20;

class SpareMappings {
 public:
  // A kept mapping of exactly `bytes`, or null.
  uint8_t* Take(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = spares_.size(); i-- > 0;) {
      if (spares_[i].bytes != bytes) continue;
      uint8_t* base = spares_[i].base;
      spares_.erase(spares_.begin() + static_cast<std::ptrdiff_t>(i));
      held_ -= bytes;
      return base;
    }
    return nullptr;
  }
  // Keeps the mapping, dropping the oldest beyond the bounds.
  void Give(uint8_t* base, size_t bytes) {
    std::vector<SpareMapping> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (bytes > kMaxSpareBytes) {
        dropped.push_back({base, bytes});
      } else {
        spares_.push_back({base, bytes});
        held_ += bytes;
        while (spares_.size() > kMaxSpareMappings || held_ > kMaxSpareBytes) {
          dropped.push_back(spares_.front());
          held_ -= spares_.front().bytes;
          spares_.erase(spares_.begin());
        }
      }
    }
    for (const SpareMapping& spare : dropped) munmap(spare.base, spare.bytes);
  }

 private:
  std::mutex mutex_;
  std::vector<SpareMapping> spares_;
  size_t held_ = 0;
};

SpareMappings& Spares() {
  // Never destroyed: buffers may be let go of during exit.
  static SpareMappings* spares = new SpareMappings;
  return *spares;
}

}  // namespace

GuardedPixelBuffer::~GuardedPixelBuffer() { clear(); }

void GuardedPixelBuffer::Allocate(size_t bytes, size_t zoneBytes, bool zeroed) {
  clear();
  const size_t page = PageBytes();
  const size_t zone = zoneBytes < 64 ? 64 : zoneBytes;
  if (bytes > SIZE_MAX / 4 || zone > SIZE_MAX / 4) throw std::bad_alloc();
  // The back zone takes whatever the last page leaves over as well.
  const size_t inner = RoundUp(zone + bytes + zone, page);
  const size_t total = page + inner + page;
  // A kept mapping of the same size has its inaccessible pages where this
  // layout wants them; the data is cleared like a fresh mapping's unless
  // the caller overwrites all of it.
  uint8_t* base = Spares().Take(total);
  if (base != nullptr) {
    if (zeroed) std::memset(base + page + zone, 0, bytes);
  } else {
    void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    base = static_cast<uint8_t*>(mapped);
    if (mprotect(base, page, PROT_NONE) != 0 || mprotect(base + page + inner, page, PROT_NONE) != 0) {
      munmap(mapped, total);
      throw std::bad_alloc();
    }
  }
  mapping_ = base;
  mappingBytes_ = total;
  zone_ = zone;
  data_ = base + page + zone;
  size_ = bytes;
  FillPattern(base + page, zone);
  FillPattern(data_ + bytes, inner - zone - bytes);
}

void GuardedPixelBuffer::assign(size_t bytes, uint8_t value) {
  Allocate(bytes, PageBytes());
  if (value != 0) std::memset(data_, value, bytes);
}

void GuardedPixelBuffer::clear() {
  if (mapping_ != nullptr) Spares().Give(mapping_, mappingBytes_);
  mapping_ = nullptr;
  mappingBytes_ = 0;
  data_ = nullptr;
  size_ = 0;
  zone_ = 0;
}

size_t GuardedPixelBuffer::BackZoneBytes() const {
  if (mapping_ == nullptr) return 0;
  return static_cast<size_t>(mapping_ + mappingBytes_ - PageBytes() - (data_ + size_));
}

bool GuardedPixelBuffer::ZonesIntact() const {
  if (mapping_ == nullptr) return true;
  return HoldsPattern(mapping_ + PageBytes(), zone_) && HoldsPattern(data_ + size_, BackZoneBytes());
}

}  // namespace kavo::pendrel::OFX
