#pragma once
// Least-recently-used map from a font key to that font's cached outlines,
// bounded by the total number of outlines over all keys. The font's creator
// makes it and sets the budget. No lock: one thread at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  GlyphCache(const GlyphCache& other)
      : map_(other.map_), recency_(other.recency_), budget_(other.budget_), count_(other.count_) {}
  GlyphCache& operator=(const GlyphCache& other) {
    if (this != &other) {
      map_ = other.map_;
      recency_ = other.recency_;
      budget_ = other.budget_;
      count_ = other.count_;
      lastValid_ = false;
      lastRecent_ = false;
    }
    return *this;
  }

  // Sets `item` and makes the key the most recent; false (item untouched)
  // when the key is not mapped.
  bool Find(const std::wstring& key, ItemPtr& item);
  // Find without copying the item: the mapped item, valid until the next
  // Insert or Evict; null when the key is not mapped. `outline` is then the
  // position of the first outline of `glyphIndex` at `pixelSize` in that
  // list, or -1.
  const ItemPtr* FindOutline(const std::wstring& key, int32_t glyphIndex, float pixelSize, std::ptrdiff_t& outline);
  // The first outline of `glyphIndex` at `pixelSize` in the list FindOutline
  // located last, while the map and recency are as that find and the trim
  // after it left them and that key is the most recent; null otherwise (then
  // ask FindOutline). Only for a caller that knows no list grew meanwhile.
  // `list`, when given, is set to the list searched.
  const std::shared_ptr<CharacterOutline>* FindOutlineAgain(int32_t glyphIndex, float pixelSize,
                                                            const ItemPtr** list = nullptr);
  // FindOutlineAgain for `count` glyphs in turn, glyphAt(i) giving the
  // index of the i-th: their outlines into `results`, up to the first one
  // the list lacks. Returns how many were found; 0 as well when
  // FindOutlineAgain would answer null for want of a list.
  template <typename GlyphAt>
  size_t FindOutlinesAgain(size_t count, GlyphAt glyphAt, float pixelSize, CharacterOutline** results,
                           const ItemPtr** list = nullptr);
  // True when `key` is the key located last and still the most recent:
  // FindOutlineAgain then searches its list.
  bool IsLastFound(const std::wstring& key) const {
    // Asked once per shaped run.
    return lastValid_ && lastRecent_ && SameKey(last_->first, key);
  }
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
  // Keys are short: a loop here, two characters a step, beats a call into
  // the C library.
  static bool SameKey(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    const auto* x = reinterpret_cast<const unsigned char*>(a.data());
    const auto* y = reinterpret_cast<const unsigned char*>(b.data());
    size_t bytes = a.size() * sizeof(wchar_t);
    for (; bytes >= 8; bytes -= 8, x += 8, y += 8) {
      uint64_t u = 0, v = 0;
      std::memcpy(&u, x, 8);
      std::memcpy(&v, y, 8);
      if (u != v) return false;
    }
    // One character left at most.
    for (; bytes > 0; --bytes, ++x, ++y)
      if (*x != *y) return false;
    return true;
  }
  // Where a list's outlines sit by glyph and size, caught up as the list
  // grows (lists grow outside the cache). A list that lost entries is
  // searched through again; entries are never replaced by other outlines.
  class OutlineIndex {
   public:
    // The position of the first outline of `glyphIndex` at `pixelSize` in
    // `list`, or -1.
    std::ptrdiff_t Find(const CharacterCacheItem& list, int32_t glyphIndex, float pixelSize) {
      // Shaping asks glyph after glyph of a list that did not change.
      if (pixelSize == pixelSize && indexed_ == list.size() && !slots_.empty()) {
        const Slot& slot = slots_[SlotOf(Key(glyphIndex, pixelSize))];
        // An outline's glyph and size never change: the same object still matches.
        if (slot.position != 0 && slot.position <= list.size() && list[slot.position - 1].get() == slot.outline)
          return static_cast<std::ptrdiff_t>(slot.position - 1);
      }
      return Search(list, glyphIndex, pixelSize);
    }

    // Find for `count` glyphs in turn, glyphAt(i) giving the index of the
    // i-th, into `results`, up to the first one Find would not answer on its
    // fast path; returns how many were found. The list is checked once: it
    // does not change while a row is read.
    template <typename GlyphAt>
    size_t FindRow(const CharacterCacheItem& list, size_t count, GlyphAt glyphAt, float pixelSize,
                   CharacterOutline** results) const {
      if (!(pixelSize == pixelSize && indexed_ == list.size() && !slots_.empty())) return 0;
      const uint64_t sizeBits = Key(0, pixelSize);
      const size_t listSize = list.size();
      const std::shared_ptr<CharacterOutline>* const entries = list.data();
      size_t found = 0;
      for (; found < count; ++found) {
        const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(glyphAt(found))) << 32 | sizeBits;
        const Slot& slot = slots_[SlotOf(key)];
        if (slot.position == 0 || slot.position > listSize || entries[slot.position - 1].get() != slot.outline) break;
        results[found] = entries[slot.position - 1].get();
      }
      return found;
    }

   private:
    struct Slot {
      uint64_t key = 0;
      // The outline indexed there: a list entry still holding it is it.
      const CharacterOutline* outline = nullptr;
      // Position + 1; 0 for an empty slot.
      uint32_t position = 0;
    };
    // Glyph and size bits; the two zeros are one size, as == has them.
    static uint64_t Key(int32_t glyphIndex, float pixelSize) {
      if (pixelSize == 0.0f) pixelSize = 0.0f;
      uint32_t bits = 0;
      std::memcpy(&bits, &pixelSize, sizeof bits);
      return static_cast<uint64_t>(static_cast<uint32_t>(glyphIndex)) << 32 | bits;
    }
    size_t SlotOf(uint64_t key) const {
      const size_t mask = slots_.size() - 1;
      size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
      while (slots_[at].position != 0 && slots_[at].key != key) at = (at + 1) & mask;
      return at;
    }
    // Find past the fast path: catches up with the list, else walks it.
    std::ptrdiff_t Search(const CharacterCacheItem& list, int32_t glyphIndex, float pixelSize);
    void CatchUp(const CharacterCacheItem& list);
    void Add(uint64_t key, const CharacterOutline* outline, uint32_t position);
    void Reset();

    std::vector<Slot> slots_;
    size_t used_ = 0;
    size_t indexed_ = 0;
  };
  struct Entry {
    ItemPtr item;
    OutlineIndex index;
  };
  using Map = std::unordered_map<std::wstring, Entry>;

  Map::iterator Locate(const std::wstring& key);
  void MakeRecent(const std::wstring& key, const ItemPtr& item);
  void Store(const std::wstring& key, const ItemPtr& item, int64_t n);

  Map map_;
  // The last key located: shaping asks for one font's key glyph after glyph.
  // Cleared whenever the map changes.
  Map::iterator last_{};
  bool lastValid_ = false;
  // The last key located is the most recent one.
  bool lastRecent_ = false;
  std::vector<std::pair<std::wstring, ItemPtr>> recency_;
  int64_t budget_ = 0;
  int64_t count_ = 0;
};

template <typename GlyphAt>
size_t GlyphCache::FindOutlinesAgain(size_t count, GlyphAt glyphAt, float pixelSize, CharacterOutline** results,
                                     const ItemPtr** searched) {
  if (!lastValid_ || !lastRecent_ || !last_->second.item) return 0;
  const CharacterCacheItem& list = *last_->second.item;
  OutlineIndex& index = last_->second.index;
  if (searched) *searched = &last_->second.item;
  size_t found = index.FindRow(list, count, glyphAt, pixelSize, results);
  // The rest one by one, past the fast path.
  for (; found < count; ++found) {
    const std::ptrdiff_t at = index.Find(list, glyphAt(found), pixelSize);
    if (at < 0) break;
    results[found] = list[static_cast<size_t>(at)].get();
  }
  return found;
}

}  // namespace kavo::lumo::lib
