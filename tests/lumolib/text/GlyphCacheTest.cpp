// The glyph cache's LRU map: admission against the budget, recency on find,
// eviction order, and a seeded random run against a plain list-based LRU
// with the same admission rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/GlyphCache.h"

namespace {

using kavo::lumo::lib::CharacterCacheItem;
using kavo::lumo::lib::GlyphCache;

// Only the size counts here: the outlines may stay null.
std::shared_ptr<CharacterCacheItem> GlyphCacheTestItem(size_t outlines) {
  return std::make_shared<CharacterCacheItem>(outlines);
}

std::vector<std::wstring> GlyphCacheTestKeys(const GlyphCache& cache) {
  std::vector<std::wstring> keys;
  for (const auto& entry : cache.Recency()) keys.push_back(entry.first);
  return keys;
}

// Least recent first; the same rule as the cache, written the obvious way.
struct GlyphCacheReferenceLru {
  int64_t budget = 0;
  std::list<std::pair<std::wstring, std::shared_ptr<CharacterCacheItem>>> order;

  int64_t Count() const {
    int64_t n = 0;
    for (const auto& e : order) n += static_cast<int64_t>(e.second->size());
    return n;
  }
  std::shared_ptr<CharacterCacheItem> Find(const std::wstring& key) {
    for (auto it = order.begin(); it != order.end(); ++it) {
      if (it->first != key) continue;
      auto entry = *it;
      order.erase(it);
      order.push_back(entry);
      return entry.second;
    }
    return nullptr;
  }
  void Trim(int64_t needed) {
    while (!order.empty() && Count() + needed > budget) order.pop_front();
  }
  bool Insert(const std::wstring& key, std::shared_ptr<CharacterCacheItem> item) {
    const auto n = static_cast<int64_t>(item->size());
    if (n > budget) return false;
    if (Count() + n >= budget) Trim(n);
    if (Count() + n > budget) return false;
    order.emplace_back(key, std::move(item));
    return true;
  }
};

TEST(GlyphCacheTest, AdmissionFindAndEvictionOrder) {
  GlyphCache cache(3);
  std::shared_ptr<CharacterCacheItem> found;
  EXPECT_FALSE(cache.Find(L"A/0/0", found));
  EXPECT_EQ(found, nullptr);

  // Larger than the whole budget: refused, nothing changes.
  EXPECT_FALSE(cache.Insert(L"Big/0/0", GlyphCacheTestItem(5)));
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(cache.Count(), 0);

  auto a = GlyphCacheTestItem(1), b = GlyphCacheTestItem(1), c = GlyphCacheTestItem(1);
  EXPECT_TRUE(cache.Insert(L"A/0/0", a));
  EXPECT_TRUE(cache.Insert(L"B/0/0", b));
  EXPECT_TRUE(cache.Insert(L"C/0/0", c));
  EXPECT_EQ(cache.Count(), 3);

  // A find makes the key the most recent, so B goes first.
  ASSERT_TRUE(cache.Find(L"A/0/0", found));
  EXPECT_EQ(found, a);
  EXPECT_EQ(GlyphCacheTestKeys(cache), (std::vector<std::wstring>{L"B/0/0", L"C/0/0", L"A/0/0"}));

  // Full: the slow path evicts B, then stores.
  auto d = GlyphCacheTestItem(1);
  EXPECT_TRUE(cache.Insert(L"D/0/0", d));
  EXPECT_EQ(GlyphCacheTestKeys(cache), (std::vector<std::wstring>{L"C/0/0", L"A/0/0", L"D/0/0"}));
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_FALSE(cache.Find(L"B/0/0", found));
  EXPECT_EQ(found, a);  // a miss leaves the out pointer alone

  // Two outlines need room for two: C and A go.
  EXPECT_TRUE(cache.Insert(L"E/0/0", GlyphCacheTestItem(2)));
  EXPECT_EQ(GlyphCacheTestKeys(cache), (std::vector<std::wstring>{L"D/0/0", L"E/0/0"}));
  EXPECT_EQ(cache.Count(), 3);

  // Lists grow outside the cache; a recount and Evict(0) trims the oldest.
  d->resize(3);
  cache.Recount();
  EXPECT_EQ(cache.Count(), 5);
  cache.Evict(0);
  EXPECT_EQ(GlyphCacheTestKeys(cache), (std::vector<std::wstring>{L"E/0/0"}));
  EXPECT_EQ(cache.Count(), 2);
  EXPECT_EQ(cache.Size(), 1u);

  // count + n exactly the budget: the slow path finds nothing to evict and stores.
  GlyphCache exact(4);
  for (const wchar_t* key : {L"A/0/0", L"B/0/0", L"C/0/0", L"D/0/0"}) EXPECT_TRUE(exact.Insert(key, GlyphCacheTestItem(1)));
  EXPECT_EQ(exact.Count(), 4);
  EXPECT_EQ(exact.Size(), 4u);

  // A budget of 0 caches nothing, even an empty list.
  GlyphCache none(0);
  EXPECT_FALSE(none.Insert(L"A/0/0", GlyphCacheTestItem(1)));
  EXPECT_TRUE(none.Insert(L"Z/0/0", GlyphCacheTestItem(0)));  // 0 <= 0 after the trim
  EXPECT_EQ(none.Count(), 0);
}

TEST(GlyphCacheTest, SeededRandomRunMatchesAReferenceLru) {
  for (const int64_t budget : {1, 3, 7, 20}) {
    SCOPED_TRACE(budget);
    std::mt19937 rng(static_cast<uint32_t>(8200 + budget));
    GlyphCache cache(budget);
    GlyphCacheReferenceLru reference;
    reference.budget = budget;
    std::uniform_int_distribution<int> keyPick(0, 9), sizePick(0, 4), opPick(0, 9);
    for (int step = 0; step < 4000; ++step) {
      const std::wstring key = L"F" + std::to_wstring(keyPick(rng)) + L"/0/0";
      std::shared_ptr<CharacterCacheItem> got;
      const bool hit = cache.Find(key, got);
      auto expected = reference.Find(key);
      ASSERT_EQ(hit, expected != nullptr) << "step " << step;
      if (hit) {
        ASSERT_EQ(got, expected);
        // As the outline builder does: append to the found list, recount, trim.
        if (opPick(rng) < 4) got->emplace_back();
        cache.Recount();
        cache.Evict(0);
        reference.Trim(0);
      } else {
        auto item = GlyphCacheTestItem(static_cast<size_t>(sizePick(rng)));
        ASSERT_EQ(cache.Insert(key, item), reference.Insert(key, item)) << "step " << step;
      }
      ASSERT_LE(cache.Count(), budget);
      ASSERT_EQ(cache.Count(), reference.Count());
      std::vector<std::wstring> want;
      for (const auto& e : reference.order) want.push_back(e.first);
      ASSERT_EQ(GlyphCacheTestKeys(cache), want) << "step " << step;
      ASSERT_EQ(cache.Size(), want.size());
    }
  }
}

}  // namespace
