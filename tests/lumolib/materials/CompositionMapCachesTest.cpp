/*
 * Tests the map caches that composition materials use, on their own and outside any material. It
 * checks their limits through the AbstractResourceCache interface, and it checks how the depth and
 * occlusion caches count and clear entries against a GL-backed renderer. The GL tests end with
 * ResetGLState so that later tests start from the state it sets.
 */
#include <GL/glew.h>

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

namespace lumo = kavo::lumo::lib;

// Presets both outputs to -7, so any value Usage fails to write shows up as -7 in the
// expectations.
void MapCacheUsage(lumo::AbstractResourceCache& cache, int64_t& used, int64_t& limit) {
  used = limit = -7;
  cache.Usage(used, limit);
}

TEST(CompositionMapCachesTest, LimitsInMiBNeverNegative) {
  lumo::AmbientOcclusionMapCache occlusion;
  lumo::AlphaShadowMapCache shadows(256, 256);
  lumo::DynamicReflectionsMapCache reflections({}, 128);
  lumo::DepthMapCache depth;
  lumo::CanvasCache canvases;
  lumo::NamedResourceCache named;
  lumo::AbstractResourceCache* all[] = {&occlusion, &shadows, &reflections, &depth, &canvases, &named};
  // Only the four map caches are checked for an empty start: 0 bytes used and the default limit of
  // 104857600 bytes (100 MiB).
  for (lumo::AbstractResourceCache* cache : {all[0], all[1], all[2], all[3]}) {
    int64_t used, limit;
    MapCacheUsage(*cache, used, limit);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(limit, 104857600);
  }
  for (lumo::AbstractResourceCache* cache : all) {
    int64_t used, limit;
    // SetLimit takes mebibytes: 100 reads back as 100 × 1048576 = 104857600 bytes on all six
    // caches.
    cache->SetLimit(100);
    MapCacheUsage(*cache, used, limit);
    EXPECT_EQ(limit, 104857600);
    cache->SetLimit(-1);  // once a huge or negative byte limit
    MapCacheUsage(*cache, used, limit);
    EXPECT_EQ(limit, 0);
    // INT32_MIN also clamps to 0 instead of wrapping.
    cache->SetLimit(INT32_MIN);
    MapCacheUsage(*cache, used, limit);
    EXPECT_EQ(limit, 0);
  }
}

// Builds a polygon triangle list from the default PolygonArgs; only the layer ID, taken from the
// caller, differs between lists.
std::shared_ptr<lumo::TriangleList> MapCacheList(const zytl::ZyID& layer) {
  lumo::TriangleListOptionBytes options;
  pendrel::test::PolygonArgs a;
  return lumo::CreatePolygonTriangleList(nullptr, a.kind, 7, a.lower, a.upper, a.width, a.height, lumo::Matrix4(),
                                         a.placement, a.samples, 0.0f, a.mode, lumo::TriangleListCallerData{},
                                         a.material, layer, L"0", L"second", nullptr, a.type, options, zytl::ZyID(),
                                         0, a.upMode, a.orientationKind, a.exclusion, a.mask);
}

TEST(CompositionMapCachesTest, DepthMapsAreSharedCountedOnceAndCleared) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 64);
  lumo::DepthMapCache cache;
  const auto list = MapCacheList(zytl::ZyID::FromString("3d9e1b7a-2c4f-4e8a-b1d0-6f5a4c3b2e19"));
  // Asking twice with the same list and the same 2 returns a single map, counted once both in
  // DepthMapCount and in the used bytes.
  auto first = cache.GetDepthMap(*renderer, list, 2);
  auto again = cache.GetDepthMap(*renderer, list, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, again);
  EXPECT_EQ(cache.DepthMapCount(), 1u);
  int64_t used, limit;
  MapCacheUsage(cache, used, limit);
  EXPECT_EQ(used, first->Texture()->ByteSize());
  EXPECT_GT(used, 0);
  EXPECT_EQ(first->Texture()->internalFormat, static_cast<uint32_t>(GL_RGBA));
  // The map is sized like the renderer's back canvas.
  EXPECT_EQ(first->Width(), renderer->Surface()->BackCanvas()->Width());

  // Clear drops the map and its bytes, so the next request builds a new map instead of returning
  // the old one.
  cache.Clear();
  MapCacheUsage(cache, used, limit);
  EXPECT_EQ(used, 0);
  auto fresh = cache.GetDepthMap(*renderer, list, 2);
  EXPECT_NE(fresh, first);
  // No GL call above left an error; ResetGLState then restores the state for the tests that
  // follow.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  pendrel::test::ResetGLState();
}

TEST(CompositionMapCachesTest, CanvasMapsCountTheirTexturesAndClear) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 64);
  lumo::AmbientOcclusionMapCache cache;
  auto canvas = std::make_shared<lumo::Canvas>(renderer->Surface()->BackCanvas()->Texture());
  cache.StoreMap(L"a", canvas);
  cache.StoreMap(L"a", canvas);  // replaced, not counted twice
  int64_t used, limit;
  MapCacheUsage(cache, used, limit);
  EXPECT_EQ(used, canvas->Texture()->ByteSize());
  EXPECT_EQ(cache.FindMap(L"a"), canvas);
  // Clear empties both the byte count and the lookup by name.
  cache.Clear();
  MapCacheUsage(cache, used, limit);
  EXPECT_EQ(used, 0);
  EXPECT_FALSE(cache.FindMap(L"a"));
  pendrel::test::ResetGLState();
}

}  // namespace
