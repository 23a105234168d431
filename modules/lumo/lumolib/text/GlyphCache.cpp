#include "modules/lumo/lumolib/text/GlyphCache.h"

namespace kavo::lumo::lib {

bool GlyphCache::Find(const std::wstring& key, ItemPtr& item) {
  auto it = map_.find(key);
  if (it == map_.end()) return false;
  item = it->second;
  // Runs of one font find the same key again and again: it is already the
  // most recent.
  if (!recency_.empty() && recency_.back().second == item && recency_.back().first == key) return true;
  for (auto r = recency_.begin(); r != recency_.end(); ++r) {
    if (r->first == key && r->second == item) {
      recency_.erase(r);
      break;
    }
  }
  recency_.emplace_back(key, item);
  return true;
}

void GlyphCache::Store(const std::wstring& key, const ItemPtr& item, int64_t n) {
  count_ += n;
  map_[key] = item;
  recency_.emplace_back(key, item);
}

bool GlyphCache::Insert(const std::wstring& key, const ItemPtr& item) {
  const int64_t n = item ? static_cast<int64_t>(item->size()) : 0;
  if (n > budget_) return false;
  if (count_ + n < budget_) {
    Store(key, item, n);
    return true;
  }
  Evict(n);
  if (count_ + n > budget_) return false;
  Store(key, item, n);
  return true;
}

void GlyphCache::Evict(int64_t needed) {
  size_t dropped = 0;
  while (count_ + needed > budget_ && dropped < recency_.size()) {
    auto& [key, item] = recency_[dropped++];
    map_.erase(key);
    count_ -= item ? static_cast<int64_t>(item->size()) : 0;
  }
  // One erase at the front keeps a large trim linear.
  recency_.erase(recency_.begin(), recency_.begin() + static_cast<std::ptrdiff_t>(dropped));
}

void GlyphCache::Recount() {
  int64_t total = 0;
  for (const auto& [key, item] : recency_) total += item ? static_cast<int64_t>(item->size()) : 0;
  count_ = total;
}

}  // namespace kavo::lumo::lib
