/*
 * Keeps `used_` equal to the sum of the stored Entry::bytes. Store, Remove and Clear are the only
 * methods that change it. Store always calls Remove first, so replacing a key never counts its
 * bytes twice.
 */
#include "modules/lumo/lumolib/images/PixelDataCache.h"

#include <utility>

namespace kavo::lumo::lib {

bool PixelDataCache::Find(const std::wstring& key, std::shared_ptr<ImagePixels>& out) {
  Entry* found = entries_.Find(key);
  if (!found) return false;
  out = found->pixelData;
  return true;
}

bool PixelDataCache::Store(const std::wstring& key, std::shared_ptr<ImagePixels> pixelData) {
  Remove(key);
  // A null record, or a non-positive byteSize, counts as 0 bytes.
  const int64_t size = pixelData && pixelData->byteSize > 0 ? pixelData->byteSize : 0;
  if (size > limit_) return false;
  // Oldest entries go until the new one fits. Example: with limit 100, used 70 and size 40,
  // entries are popped until used is at most 60. An exact fit to the limit enters this branch but
  // evicts nothing.
  if (used_ + size >= limit_) {
    std::pair<std::wstring, Entry> oldest;
    while (limit_ < used_ + size && entries_.PopOldest(oldest)) used_ -= oldest.second.bytes;
    if (limit_ < used_ + size) return false;
  }
  used_ += size;
  entries_.Put(key, Entry{std::move(pixelData), size});
  return true;
}

bool PixelDataCache::Remove(const std::wstring& key) {
  const Entry* found = entries_.Peek(key);
  if (!found) return false;
  used_ -= found->bytes;
  entries_.Erase(key);
  return true;
}

}  // namespace kavo::lumo::lib
