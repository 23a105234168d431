/*
 * Keeps a least-recently-used map from a font key to that font's outline list, bounded by a
 * budget, with a hash index per list from glyph and pixel size to a position in the list. Locate
 * remembers the last entry it found, so a run of lookups on one key skips hashing, and lastRecent_
 * records that the recency move for that entry is done. Store and Evict clear both, since a change
 * to the map can invalidate the kept iterator. Each index is brought up to date on lookup as its
 * list grows, and falls back to walking the list when it is stale.
 */
#include "modules/lumo/lumolib/text/GlyphCache.h"

#include <cstring>

#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"

namespace kavo::lumo::lib {

namespace {

// Sizes are compared with ==, so NaN never matches while 0 and -0 match, as the index key treats
// them.
bool Matches(const std::shared_ptr<CharacterOutline>& outline, int32_t glyphIndex, float pixelSize) {
  return outline && outline->GlyphIndex() == glyphIndex && outline->PixelSize() == pixelSize;
}

}  // namespace

void GlyphCache::OutlineIndex::Reset() {
  slots_.clear();
  used_ = 0;
  indexed_ = 0;
}

// Open addressing with linear probing, kept at most half full: the table grows before the insert
// that would pass that. From empty it jumps to 32 slots, then doubles, so its size stays a power
// of two as SlotOf's mask needs. For example, with 16 used in 32 slots, 2 * 17 > 32 grows it to 64
// and every old slot is placed again.
void GlyphCache::OutlineIndex::Add(uint64_t key, const CharacterOutline* outline, uint32_t position) {
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old(slots_.size() < 16 ? 32 : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.position != 0) slots_[SlotOf(s.key)] = s;
  }
  Slot& slot = slots_[SlotOf(key)];
  // The first outline of a glyph and size is the one found.
  if (slot.position != 0) return;
  slot = {key, outline, position};
  ++used_;
}

void GlyphCache::OutlineIndex::CatchUp(const CharacterCacheItem& list) {
  // A list shorter than what was indexed has lost entries, so the index starts over. A list of
  // UINT32_MAX or more entries cannot store its positions in 32 bits and stays unindexed, so every
  // lookup walks it.
  if (list.size() < indexed_ || list.size() >= UINT32_MAX) Reset();
  for (; indexed_ < list.size() && list.size() < UINT32_MAX; ++indexed_) {
    const auto& outline = list[indexed_];
    if (outline && outline->PixelSize() == outline->PixelSize())
      Add(Key(outline->GlyphIndex(), outline->PixelSize()), outline.get(), static_cast<uint32_t>(indexed_ + 1));
  }
}

std::ptrdiff_t GlyphCache::OutlineIndex::Search(const CharacterCacheItem& list, int32_t glyphIndex,
                                                float pixelSize) {
  // No size equals NaN.
  if (pixelSize != pixelSize) return -1;
  if (indexed_ != list.size()) CatchUp(list);
  if (!slots_.empty()) {
    const Slot& slot = slots_[SlotOf(Key(glyphIndex, pixelSize))];
    // An outline's glyph and size never change: the same object still matches.
    if (slot.position != 0 && slot.position <= list.size() && list[slot.position - 1].get() == slot.outline)
      return static_cast<std::ptrdiff_t>(slot.position - 1);
  }
  // Not indexed, or the list was changed in place: ask the list itself (a
  // miss builds an outline, which costs far more than this walk).
  for (size_t i = 0; i < list.size(); ++i) {
    if (Matches(list[i], glyphIndex, pixelSize)) {
      // A hit found only by walking means the table is stale, so it is dropped and the next lookup
      // rebuilds it from the start of the list.
      Reset();
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

GlyphCache::Map::iterator GlyphCache::Locate(const std::wstring& key) {
  // Repeating the last key returns the kept iterator and leaves lastRecent_ as it was, so the
  // recency move is not done twice.
  if (lastValid_ && SameKey(last_->first, key)) return last_;
  const auto it = map_.find(key);
  last_ = it;
  lastValid_ = it != map_.end();
  lastRecent_ = false;
  return it;
}

void GlyphCache::MakeRecent(const std::wstring& key, const ItemPtr& item) {
  // Runs of one font find the same key again and again: it is already the
  // most recent.
  if (!recency_.empty() && recency_.back().second == item && recency_.back().first == key) return;
  for (auto r = recency_.begin(); r != recency_.end(); ++r) {
    if (r->first == key && r->second == item) {
      recency_.erase(r);
      break;
    }
  }
  recency_.emplace_back(key, item);
}

bool GlyphCache::Find(const std::wstring& key, ItemPtr& item) {
  const auto it = Locate(key);
  if (it == map_.end()) return false;
  item = it->second.item;
  if (!lastRecent_) {
    MakeRecent(key, item);
    lastRecent_ = true;
  }
  return true;
}

const GlyphCache::ItemPtr* GlyphCache::FindOutline(const std::wstring& key, int32_t glyphIndex, float pixelSize,
                                                   std::ptrdiff_t& outline) {
  outline = -1;
  const auto it = Locate(key);
  if (it == map_.end()) return nullptr;
  Entry& entry = it->second;
  if (!lastRecent_) {
    MakeRecent(key, entry.item);
    lastRecent_ = true;
  }
  if (entry.item) outline = entry.index.Find(*entry.item, glyphIndex, pixelSize);
  return &entry.item;
}

const std::shared_ptr<CharacterOutline>* GlyphCache::FindOutlineAgain(int32_t glyphIndex, float pixelSize,
                                                                      const ItemPtr** searched) {
  if (!lastValid_ || !lastRecent_ || !last_->second.item) return nullptr;
  CharacterCacheItem& list = *last_->second.item;
  const std::ptrdiff_t at = last_->second.index.Find(list, glyphIndex, pixelSize);
  if (searched) *searched = &last_->second.item;
  return at < 0 ? nullptr : &list[static_cast<size_t>(at)];
}

void GlyphCache::Store(const std::wstring& key, const ItemPtr& item, int64_t n) {
  count_ += n;
  // map_[key] may rehash and invalidate the kept iterator, so it is dropped. The fresh index makes
  // the new list be indexed from position 0.
  lastValid_ = false;
  lastRecent_ = false;
  Entry& entry = map_[key];
  entry.item = item;
  entry.index = OutlineIndex{};
  recency_.emplace_back(key, item);
}

bool GlyphCache::Insert(const std::wstring& key, const ItemPtr& item) {
  const int64_t n = item ? static_cast<int64_t>(item->size()) : 0;
  // For example, with budget 100, count 90 and n 20: 110 is not below 100, so Evict drops the
  // least recent keys until the count is at most 80, and then the list is stored. An exact fit
  // also goes through Evict, which returns at once.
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
  if (count_ + needed <= budget_) return;
  size_t dropped = 0;
  lastValid_ = false;
  lastRecent_ = false;
  // Keys are dropped from the front of recency_, the least recent end. Each subtracts its list's
  // size as it is now, which may exceed the size counted when it was stored.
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
