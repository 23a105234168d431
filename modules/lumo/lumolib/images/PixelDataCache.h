#pragma once
// The renderer's CPU copies of image pixels under text keys, least recently
// used first out beyond a byte budget (each entry counts its byteSize).
// Render thread only: no lock.
#include <cstdint>
#include <memory>
#include <string>

#include "modules/lumo/lumolib/images/PixelData.h"
#include "modules/lumo/lumolib/renderer/RecencyMap.h"

namespace kavo::lumo::lib {

class PixelDataCache {
 public:
  explicit PixelDataCache(int64_t limitBytes) : limit_(limitBytes) {}

  // True when present; the entry becomes the most recent.
  bool Find(const std::wstring& key, std::shared_ptr<ImagePixels>& out);
  // False when the entry does not fit even after evicting every older one
  // (nothing is evicted for an entry larger than the whole budget). A
  // present key loses its old entry first.
  bool Store(const std::wstring& key, std::shared_ptr<ImagePixels> pixelData);
  // True when the key had an entry.
  bool Remove(const std::wstring& key);
  void Clear() {
    entries_.Clear();
    used_ = 0;
  }

  int64_t UsedBytes() const { return used_; }
  int64_t LimitBytes() const { return limit_; }
  size_t EntryCount() const { return entries_.Size(); }

 private:
  // The size counted when stored: a holder may shrink the pixels in place.
  struct Entry {
    std::shared_ptr<ImagePixels> pixelData;
    int64_t bytes = 0;
  };

  int64_t limit_;
  int64_t used_ = 0;
  RecencyMap<std::wstring, Entry> entries_;
};

}  // namespace kavo::lumo::lib
