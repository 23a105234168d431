/*
 * Tests a depth map cache that hands out one shared item per key built from a triangle list's name
 * and layer ID, and that counts the bytes of filled buffers against a budget. Helpers build a
 * fixture polygon list with a chosen name and layer, read the used-bytes figure and turn text into
 * an ID. The tests check that name and ID together pick an item, that Find accepts the key split
 * two ways, and how FillItem, refilling and Clear change the used count.
 */
#include <GL/glew.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::DepthMapCache;

// Builds a polygon list from the default fixture arguments, varying only the name and layer ID, so
// that two calls with equal arguments differ only in list identity; the keying test relies on that
// to show items are shared by key, not by list object.
std::shared_ptr<lumo::TriangleList> ListNamed(const std::wstring& name, const zytl::ZyID& layer) {
  lumo::TriangleListOptionBytes options;
  pendrel::test::PolygonArgs a;
  return lumo::CreatePolygonTriangleList(nullptr, a.kind, 7, a.lower, a.upper, a.width, a.height, lumo::Matrix4(),
                                         a.placement, a.samples, 0.0f, a.mode, lumo::TriangleListCallerData{},
                                         a.material, layer, name, L"second", nullptr, a.type, options, zytl::ZyID(),
                                         0, a.upMode, a.orientationKind, a.exclusion, a.mask);
}

int64_t CacheUsedBytes(DepthMapCache& cache) {
  // Usage reports both figures through out-parameters; starting at -1 makes an unwritten value
  // show up in a failing expectation.
  int64_t used = -1;
  int64_t limit = -1;
  cache.Usage(used, limit);
  return used;
}

zytl::ZyID IdOf(const char* text) { return zytl::ZyID::FromString(text); }

TEST(DepthMapCache, ItemsAreKeyedByNameAndLayerID) {
  DepthMapCache cache;
  const zytl::ZyID a = IdOf("0c8f2a31-5d7e-4b19-9a64-2e1f0b7c3d55");
  const zytl::ZyID b = IdOf("7a1e9d02-c3b4-4f85-8e6a-91d2c0f4b317");
  auto first = cache.GetOrCreateItem(ListNamed(L"Layer", a));
  // A second list object with the same name and ID resolves to the first item, so four requests
  // leave only three items.
  auto same = cache.GetOrCreateItem(ListNamed(L"Layer", a));
  auto otherId = cache.GetOrCreateItem(ListNamed(L"Layer", b));
  auto otherName = cache.GetOrCreateItem(ListNamed(L"Layer 2", a));
  EXPECT_EQ(first, same);
  EXPECT_NE(first, otherId);
  EXPECT_NE(first, otherName);
  EXPECT_EQ(cache.ItemCount(), 3u);
  EXPECT_FALSE(first->depthTexture);
  EXPECT_FALSE(first->depthRenderBuffer);
  EXPECT_EQ(first->owner->LayerID(), a);

  // The key is the name followed by the ID text, so Find matches whether that text is split after
  // the name or passed whole with an empty second part; the name alone misses.
  EXPECT_EQ(cache.Find(L"Layer", a.ToWString()), first);
  EXPECT_EQ(cache.Find(L"Layer" + a.ToWString(), L""), first);
  EXPECT_FALSE(cache.Find(L"Layer", L""));

  // An empty name keys by the ID text alone.
  auto unnamed = cache.GetOrCreateItem(ListNamed(L"", b));
  EXPECT_EQ(lumo::DepthMapKey(*unnamed->owner), b.ToWString());
  EXPECT_EQ(cache.Find(L"", b.ToWString()), unnamed);
  // Though its key is only b's text, it does not collide with the item named "Layer" under b,
  // whose key starts with the name.
  EXPECT_NE(unnamed, otherId);
}

TEST(DepthMapCache, FilledItemsCountAgainstTheBudget) {
  pendrel::test::ResetGLState();
  DepthMapCache cache;
  int64_t used = -1;
  int64_t limit = -1;
  cache.Usage(used, limit);
  EXPECT_EQ(used, 0);
  // A fresh cache uses nothing and has a 100 MiB limit.
  EXPECT_EQ(limit, 100 * lumo::kMiB);

  auto list = ListNamed(L"Layer", IdOf("0c8f2a31-5d7e-4b19-9a64-2e1f0b7c3d55"));
  auto item = cache.GetOrCreateItem(list);
  // Creating an item allocates no buffers, so used bytes stay 0 until FillItem.
  EXPECT_EQ(CacheUsedBytes(cache), 0);
  auto texture = pendrel::test::depth::DepthTextureOf(pendrel::test::depth::Constant(32, 16, 1.0f), 32, 16);
  auto renderBuffer = std::make_shared<zytl::gl::ZyRenderBuffer>(pendrel::test::depth::kFourSamples,
                                                                 GL_DEPTH_COMPONENT32F, 32, 16);
  cache.FillItem(item, renderBuffer, texture);
  EXPECT_EQ(item->depthTexture, texture);
  // The 32 x 16 texture of 4-byte depths is 2048 bytes and the four-sample render buffer of the
  // same size four times that, 8192, for 10240 in all.
  EXPECT_EQ(CacheUsedBytes(cache), 32 * 16 * 4 + 32 * 16 * 4 * 4);

  // Refilled: the replaced buffers no longer count.
  auto smaller = pendrel::test::depth::DepthTextureOf(pendrel::test::depth::Constant(8, 8, 1.0f), 8, 8);
  // A null render buffer leaves only the 8 x 8 texture, 8 * 8 * 4 = 256 bytes.
  cache.FillItem(item, nullptr, smaller);
  EXPECT_EQ(CacheUsedBytes(cache), 8 * 8 * 4);

  cache.Clear();
  EXPECT_EQ(CacheUsedBytes(cache), 0);
  EXPECT_EQ(cache.ItemCount(), 0u);
  // An item the cache no longer holds counts nowhere.
  cache.FillItem(item, renderBuffer, texture);
  EXPECT_EQ(CacheUsedBytes(cache), 0);
  // After Clear the list's key is free again, so asking for it makes a new item rather than
  // returning the old one.
  EXPECT_NE(cache.GetOrCreateItem(list), item);
}

}  // namespace
