// The storage behind fast shaping: the in-place cluster lists, the glyph
// cache's outline index against a plain first-match search of the list, and
// outline widths set again on every cache hit.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "modules/lumo/lumolib/text/GlyphCache.h"
#include "modules/lumo/lumolib/text/InlineList.h"
#include "modules/lumo/lumolib/text/RecycledAllocator.h"
#include "modules/lumo/lumolib/text/outline/AbstractCurve.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"

namespace {

using kavo::lumo::lib::CharacterCacheItem;
using kavo::lumo::lib::CharacterOutline;
using kavo::lumo::lib::CurvePoint;
using kavo::lumo::lib::GlyphCache;
using kavo::lumo::lib::GlyphContour;
using kavo::lumo::lib::GlyphOutlineDescription;
using kavo::lumo::lib::GlyphOutlineSettings;
using kavo::lumo::lib::InlineList;
using kavo::lumo::lib::LineCurve;
using kavo::lumo::lib::RecycledAllocator;
namespace recycled = kavo::lumo::lib::recycled;

std::shared_ptr<CharacterOutline> GlyphLookupOutline(int32_t glyph, float size, bool square = false) {
  GlyphOutlineDescription d;
  d.glyphIndex = glyph;
  d.pixelSize = size;
  if (square) {
    const CurvePoint p[4] = {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}};
    GlyphContour contour;
    for (int i = 0; i < 4; ++i) contour.push_back(std::make_shared<LineCurve>(p[i], p[(i + 1) % 4]));
    d.contours.push_back(contour);
  }
  GlyphOutlineSettings settings;
  settings.tolerances = {10.0f, 0.1f, 0.01f, 0.001f};
  return std::make_shared<CharacterOutline>(d, settings);
}

// What the index must answer: the first entry of the glyph at that size.
std::ptrdiff_t GlyphLookupFirst(const CharacterCacheItem& list, int32_t glyph, float size) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] && list[i]->GlyphIndex() == glyph && list[i]->PixelSize() == size) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

TEST(GlyphLookupTest, InlineListsCopyMoveAndGrowPastTheirPlace) {
  const auto token = std::make_shared<int>(7);
  for (size_t n = 0; n <= 6; ++n) {
    SCOPED_TRACE(n);
    InlineList<std::shared_ptr<int>, 2> list;
    for (size_t i = 0; i < n; ++i) list.push_back(token);
    ASSERT_EQ(list.size(), n);
    EXPECT_EQ(token.use_count(), static_cast<long>(1 + n));
    InlineList<std::shared_ptr<int>, 2> copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_EQ(token.use_count(), static_cast<long>(1 + 2 * n));
    InlineList<std::shared_ptr<int>, 2> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved, list);
    EXPECT_EQ(token.use_count(), static_cast<long>(1 + 2 * n));
    copy = moved;
    moved = std::move(list);
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(token.use_count(), static_cast<long>(1 + 2 * n));
    // An element of the list itself appended while the list moves house.
    if (n > 0) {
      moved.push_back(moved.back());
      EXPECT_EQ(moved.back(), token);
    }
    moved.clear();
    copy = InlineList<std::shared_ptr<int>, 2>{};
    EXPECT_EQ(token.use_count(), 1);
  }
  // A list made with its first item grows on from it like any other.
  {
    InlineList<std::shared_ptr<int>, 2> one(token);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(token.use_count(), 2);
    for (int i = 0; i < 3; ++i) one.push_back(token);
    EXPECT_EQ(one, (InlineList<std::shared_ptr<int>, 2>{token, token, token, token}));
    EXPECT_EQ(token.use_count(), 5);
  }
  EXPECT_EQ(token.use_count(), 1);
  InlineList<int32_t, 3> glyphs{4, 5, 6, 7};
  int32_t sum = 0;
  for (int32_t g : glyphs) sum += g;
  EXPECT_EQ(sum, 22);
  EXPECT_EQ(glyphs.front(), 4);
  EXPECT_THROW(glyphs.at(4), std::out_of_range);
}

// Insert and erase against a vector doing the same, in place and past it,
// with items that count their copies (shared pointers) and a mesh vertex's
// neighbour entries.
TEST(GlyphLookupTest, InlineListsInsertAndEraseAsAVectorDoes) {
  std::mt19937 random(152);
  const auto token = std::make_shared<int>(3);
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE(run);
    InlineList<std::pair<int32_t, int32_t>, 3> list;
    std::vector<std::pair<int32_t, int32_t>> oracle;
    InlineList<std::shared_ptr<int>, 2> shared;
    size_t sharedCount = 0;
    for (int step = 0; step < 24; ++step) {
      const size_t at = oracle.empty() ? 0 : random() % (oracle.size() + 1);
      if (oracle.empty() || random() % 3 != 0) {
        const std::pair<int32_t, int32_t> item{step, run};
        EXPECT_EQ(list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item) - list.begin(),
                  static_cast<std::ptrdiff_t>(at));
        oracle.insert(oracle.begin() + static_cast<std::ptrdiff_t>(at), item);
        shared.insert(shared.begin() + static_cast<std::ptrdiff_t>(std::min(at, sharedCount)), token);
        ++sharedCount;
      } else {
        const size_t first = at == oracle.size() ? at - 1 : at;
        const size_t last = std::min(oracle.size(), first + 1 + random() % 3);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(first), list.begin() + static_cast<std::ptrdiff_t>(last));
        oracle.erase(oracle.begin() + static_cast<std::ptrdiff_t>(first), oracle.begin() + static_cast<std::ptrdiff_t>(last));
        const size_t gone = std::min(last, sharedCount) - std::min(first, sharedCount);
        shared.erase(shared.begin() + static_cast<std::ptrdiff_t>(std::min(first, sharedCount)),
                     shared.begin() + static_cast<std::ptrdiff_t>(std::min(last, sharedCount)));
        sharedCount -= gone;
      }
      using Entries = std::vector<std::pair<int32_t, int32_t>>;
      ASSERT_EQ(Entries(list.begin(), list.end()), oracle);
      ASSERT_EQ(shared.size(), sharedCount);
      EXPECT_EQ(token.use_count(), static_cast<long>(1 + sharedCount));
    }
    // An item of the list itself inserted while the list moves house.
    while (list.size() < list.capacity()) list.push_back({-1, -1});
    const auto front = list.front();
    list.insert(list.begin() + 1, list.front());
    EXPECT_EQ(list[1], front);
  }
  EXPECT_EQ(token.use_count(), 1);
}

TEST(GlyphLookupTest, OutlineIndexAgreesWithTheListUnderEveryChange) {
  GlyphCache cache(1 << 20);
  auto list = std::make_shared<CharacterCacheItem>();
  ASSERT_TRUE(cache.Insert(L"Lookup/0/0", list));
  const float sizes[] = {10.0f, 20.0f, 20.5f, 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(8202);
  std::uniform_int_distribution<int> glyphPick(0, 40), sizePick(0, 5), opPick(0, 19);
  for (int step = 0; step < 3000; ++step) {
    const int32_t glyph = glyphPick(rng);
    const float size = sizes[sizePick(rng)];
    const int op = opPick(rng);
    // The list grows outside the cache; it may also lose entries or have
    // one dropped in place.
    if (op < 6) {
      list->push_back(GlyphLookupOutline(glyph, size));
    } else if (op == 6 && !list->empty()) {
      (*list)[static_cast<size_t>(glyph) % list->size()] = nullptr;
    } else if (op == 7 && !list->empty()) {
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(glyph) % list->size()));
    } else if (op == 8) {
      list->push_back(nullptr);
    }
    std::ptrdiff_t at = -2;
    const GlyphCache::ItemPtr* found = cache.FindOutline(L"Lookup/0/0", glyph, size, at);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->get(), list.get());
    ASSERT_EQ(at, GlyphLookupFirst(*list, glyph, size)) << "step " << step;
  }
  std::ptrdiff_t at = 0;
  EXPECT_EQ(cache.FindOutline(L"Other/0/0", 1, 10.0f, at), nullptr);
  EXPECT_EQ(at, -1);
}

TEST(GlyphLookupTest, WidthsSetAgainRestoreBandsChangedBehindTheOutline) {
  auto outline = GlyphLookupOutline(3, 20.0f, true);
  ASSERT_EQ(outline->Offsetters().size(), 1u);
  outline->SetOutlineWidths(2.0f, 2.0f);
  const uint64_t builds = outline->Offsetters()[0].StripBuildCount();
  // A repeat changes nothing.
  outline->SetOutlineWidths(2.0f, 2.0f);
  EXPECT_EQ(outline->Offsetters()[0].StripBuildCount(), builds);
  // A band changed through the outline's own list is set back.
  outline->Offsetters()[0].SetOffsets(1.0f, 1.0f);
  outline->SetOutlineWidths(2.0f, 2.0f);
  EXPECT_EQ(outline->Offsetters()[0].NegativeWidth(), 2.0f);
  EXPECT_EQ(outline->Offsetters()[0].PositiveWidth(), 2.0f);
  outline->SetOutlineWidths(0.0f, 0.0f);
  EXPECT_EQ(outline->NegativeWidth(), 0.0f);
  EXPECT_EQ(outline->Offsetters()[0].PositiveWidth(), 0.0f);
}

TEST(GlyphLookupTest, RecycledBlocksComeBackByClassUpToTheirLimitAndLeaveWithTheirThread) {
  // 300 and 400 bytes share the 512-byte class; 200 is in the class below.
  void* a = recycled::TakeBlock(300);
  recycled::GiveBlock(a, 300);
  EXPECT_EQ(recycled::TakeBlock(400), a);
  void* small = recycled::TakeBlock(200);
  EXPECT_NE(small, a);
  recycled::GiveBlock(small, 200);
  void* fresh = recycled::TakeBlock(300);
  EXPECT_NE(fresh, a);
  EXPECT_NE(fresh, small);
  recycled::GiveBlock(fresh, 300);
  recycled::GiveBlock(a, 400);

  // Past its limit a class gives blocks to the heap: only that many return.
  const unsigned c = recycled::ClassOf(3000);
  const size_t limit = recycled::KeptOf(c);
  std::vector<void*> taken;
  for (size_t i = 0; i < limit + 4; ++i) taken.push_back(recycled::TakeBlock(3000));
  const std::set<void*> kept(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(limit));
  for (void* block : taken) recycled::GiveBlock(block, 3000);
  std::set<void*> again;
  for (size_t i = 0; i < limit; ++i) again.insert(recycled::TakeBlock(3000));
  EXPECT_EQ(again, kept);
  for (void* block : again) recycled::GiveBlock(block, 3000);
  // Beyond the largest class: straight to the heap and back.
  recycled::GiveBlock(recycled::TakeBlock(size_t{1} << 20), size_t{1} << 20);

  // Blocks taken here and given back on threads that end, and the reverse:
  // each thread's blocks leave with it (the leak checker sees any left).
  std::vector<void*> handed;
  for (int i = 0; i < 8; ++i) handed.push_back(recycled::TakeBlock(700));
  void* back = nullptr;
  std::thread([&] {
    for (void* block : handed) recycled::GiveBlock(block, 700);
    back = recycled::TakeBlock(700);
  }).join();
  recycled::GiveBlock(back, 700);
  std::thread([] {
    std::vector<int, RecycledAllocator<int>> numbers;
    for (int i = 0; i < 5000; ++i) numbers.push_back(i);
    EXPECT_EQ(numbers[4999], 4999);
  }).join();
}

}  // namespace
