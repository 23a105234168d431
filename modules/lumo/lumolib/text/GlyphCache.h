#pragma once
// Least-recently-used map from a font key to that font's cached outlines,
// bounded by the total number of outlines over all keys. The font's creator
// makes it and sets the budget. No lock: one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/text/CharacterCacheItem.h"

namespace kavo::lumo::lib {

class GlyphCache {
 public:
  using ItemPtr = std::shared_ptr<CharacterCacheItem>;

  explicit GlyphCache(int64_t budget = 0) : budget_(budget) {}

  // Sets `item` and makes the key the most recent; false (item untouched)
  // when the key is not mapped.
  bool Find(const std::wstring& key, ItemPtr& item);
  // Stores a key that is not mapped yet when its outline count fits the
  // budget, evicting the least recent keys first when needed.
  bool Insert(const std::wstring& key, const ItemPtr& item);
  // Drops the least recent keys while count + needed exceeds the budget.
  void Evict(int64_t needed);
  // Recomputes the count from the lists, which grow outside the cache.
  void Recount();

  int64_t Budget() const { return budget_; }
  void SetBudget(int64_t budget) { budget_ = budget; }
  int64_t Count() const { return count_; }
  size_t Size() const { return map_.size(); }
  // Keys, least recent first.
  const std::vector<std::pair<std::wstring, ItemPtr>>& Recency() const { return recency_; }

 private:
  void Store(const std::wstring& key, const ItemPtr& item, int64_t n);

  std::unordered_map<std::wstring, ItemPtr> map_;
  std::vector<std::pair<std::wstring, ItemPtr>> recency_;
  int64_t budget_ = 0;
  int64_t count_ = 0;
};

}  // namespace kavo::lumo::lib
