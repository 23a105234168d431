/*
 * Runs the shadow map cache and renderer against a real GL context. The tests check how receivers
 * are packed into the four channels of shared target pairs, how channel distances drive blur
 * passes, and whether an update reuses maps it already holds. They also check that collection
 * copies maps per casting light, that a cancel stores nothing, and that text effects keep the
 * light camera unfitted. Each test gets a fresh renderer with a 64 by 64 surface and a composition
 * camera at z 800, with GL state reset around it. A primitives-generated query tells whether an
 * update actually drew.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"
#include "modules/lumo/lumolib/shadows/ShadowLightRules.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/lumofactory/ShadowBlurPrograms.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/lumolib/shadows/ShadowSceneFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::AlphaShadowMap;
using lumo::AlphaShadowMapCache;
using pendrel::test::RGBA8;
using pendrel::test::ShadowSceneCaster;
using pendrel::test::ShadowSceneComposition;
using pendrel::test::ShadowSceneLight;
using pendrel::test::ShadowSceneList;

// Every update stores under this key, so a lookup with any other key finds nothing.
constexpr wchar_t kCacheKey[] = L"scene";

// A renderer whose abort check fires from its `limit`-th question on.
class CacheCancellingRenderer : public lumo::Renderer {
 public:
  using Renderer::Renderer;
  // Each call counts one question. A limit of 0 aborts at the first, and a limit of n lets n
  // checks pass. Tests read questions afterwards to tell whether any abort fired.
  bool IsRenderAborted() const override { return ++questions > limit; }
  mutable int questions = 0;
  int limit = 1 << 30;
};

std::shared_ptr<CacheCancellingRenderer> CacheRenderer() {
  auto pool = std::make_shared<lumo::ResourcePool>(int64_t{1} << 30, int64_t{64} << 20, 16);
  auto named = std::make_shared<lumo::NamedResourceCache>();
  auto manager = std::make_shared<lumo::ResourceManager>(int64_t{1} << 30, named, pool);
  // The named cache and the manager refer to each other, so the link back is set once the manager
  // exists.
  named->SetManager(manager);
  auto renderer = std::make_shared<CacheCancellingRenderer>(manager, pool);
  kavo::lumo::LumoRendererOptions options;
  options.surfaceWidth = 64;
  options.surfaceHeight = 64;
  // Gives the renderer its GL members and a 64 by 64 surface, which the framebuffer checks compare
  // against.
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

// A text box whose layer carries effects.
class CacheTextWithEffects : public pendrel::test::TestMaterial, public lumo::TextShadowCasterSource {
 public:
  CacheTextWithEffects() : TestMaterial(lumo::MaterialKind_TextBox, 20, 20) {}
  // Reporting effects is what the last test relies on, and DrawTextShadow draws nothing.
  bool HasEffectInstances() const override { return true; }
  void DrawTextShadow(const std::shared_ptr<lumo::Camera>&, const std::shared_ptr<lumo::Camera>&,
                      const std::shared_ptr<zytl::gl::ZyVertexBufferObject>&,
                      const std::shared_ptr<zytl::gl::ZyShaderProgram>&, int32_t, int32_t, int32_t, int32_t, int32_t,
                      const std::shared_ptr<lumo::TriangleList>&, lumo::Renderer&) override {}
};

// How many primitives GL assembled during `draw`.
template <class Draw>
GLuint CachePrimitivesDuring(Draw draw) {
  GLuint query = 0;
  glGenQueries(1, &query);
  // Counts every primitive assembled between begin and end. A zero count means the update issued
  // no draws.
  glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  draw();
  glEndQuery(GL_PRIMITIVES_GENERATED);
  GLuint count = 0;
  // GL_QUERY_RESULT waits until the count is ready, so the value is final.
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
  glDeleteQueries(1, &query);
  return count;
}

class ShadowMapCache : public ::testing::Test {
 protected:
  // Resetting before and after keeps framebuffer and blend state from one test out of the checks
  // of the next.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  void Update(AlphaShadowMapCache& cache, ShadowSceneComposition& composition, const lumo::LightDataList& lights) {
    cache.UpdateShadowMaps(0, *renderer_, 2, compositionCamera_, 1.0, kCacheKey, lights, &composition);
  }
  int64_t Used(AlphaShadowMapCache& cache) {
    int64_t used = 0, limit = 0;
    cache.Usage(used, limit);
    // Every call also checks that the cache reports a limit of 100 MiB.
    EXPECT_EQ(limit, int64_t{100} << 20);
    return used;
  }

  std::shared_ptr<CacheCancellingRenderer> renderer_ = CacheRenderer();
  std::shared_ptr<lumo::Camera> compositionCamera_ =
      pendrel::test::MakeCamera(pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 800}, {0, 0, 0})), 64, 64);
  std::shared_ptr<pendrel::test::TestMaterial> receiverMaterial_ =
      std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Image, 200, 200);
};

// Five flat receivers fill one target pair's four channels, then start a
// second; a model receiver closes its pair; one map per name.
TEST_F(ShadowMapCache, TargetPairsByChannel) {
  const auto light = lumo::CreateLightFrustums(
      pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 1000}, {0, 0, 0})), 32, 32, 6, 1.0f);
  const auto pool = renderer_->GetResourcePool();
  auto flat = [&](const std::wstring& name, float z) {
    return ShadowSceneList(receiverMaterial_, {-100, -100, 200, 200, z}, false, true, name);
  };
  auto model = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Model3D, 10, 10);
  auto modelList = [&](const std::wstring& name) {
    return ShadowSceneList(model, {-5, -5, 10, 10, 50}, true, true, name, lumo::TriangleListType_Model3D);
  };
  const struct {
    std::vector<std::vector<std::shared_ptr<lumo::TriangleList>>> groups;
    std::vector<int> channels;
    std::vector<int> pairs;  // the target pair of each map, counted from 0
    std::vector<size_t> layers;
  } cases[] = {
      {{{flat(L"a", 0), flat(L"b", 1), flat(L"c", 2)}, {flat(L"d", 3), flat(L"e", 4)}},
       {0, 1, 2, 3, 0},
       {0, 0, 0, 0, 1},
       {1, 1, 1, 1, 1}},
      // The model's two lists share one map; the flat one after it opens a pair.
      {{{flat(L"a", 0), modelList(L"m"), modelList(L"m2"), flat(L"b", 1)}}, {0, 1, 0, 0}, {0, 0, 1, 2}, {1, 2, 2, 1}},
      // Repeated names, lists that do not receive, flat lists.
      {{{flat(L"a", 0), flat(L"a", 1), ShadowSceneList(receiverMaterial_, {}, true, false, L"x"),
         ShadowSceneList(receiverMaterial_, {}, false, true, L"y", lumo::TriangleListType_Flat), flat(L"b", 2)}},
       {0, 1},
       {0, 0},
       {1, 1}},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    std::vector<std::shared_ptr<AlphaShadowMap>> maps;
    ASSERT_TRUE(lumo::AlphaShadowMapRenderer::CreateShadowMaps(pool, false, light, 6, cases[c].groups, 32, 32, maps));
    ASSERT_EQ(maps.size(), cases[c].channels.size()) << c;
    std::vector<unsigned> targets;
    for (size_t m = 0; m < maps.size(); ++m) {
      EXPECT_EQ(maps[m]->Channel(), cases[c].channels[m]) << c << " map " << m;
      EXPECT_EQ(maps[m]->Layers().size(), cases[c].layers[m]) << c << " map " << m;
      EXPECT_EQ(maps[m]->FrustumIndex(), 6);
      EXPECT_EQ(maps[m]->AlphaTarget()->internalFormat, static_cast<unsigned>(GL_RGBA));
      const unsigned name = maps[m]->AlphaTarget()->name;
      // The pair number is the position where a map's alpha target name first appeared.
      if (std::find(targets.begin(), targets.end(), name) == targets.end()) targets.push_back(name);
      EXPECT_EQ(static_cast<int>(std::find(targets.begin(), targets.end(), name) - targets.begin()), cases[c].pairs[m])
          << c << " map " << m;
      EXPECT_NE(maps[m]->SpreadTarget()->name, name);
    }
  }
  // Model receivers get a plane facing the light past their far distance;
  // a flat receiver's plane is its own, in the light's eye space.
  std::vector<std::shared_ptr<AlphaShadowMap>> maps;
  // With motion blur the alpha target becomes RGBA16F, while the spread target stays RGBA and a
  // depth texture is added.
  ASSERT_TRUE(lumo::AlphaShadowMapRenderer::CreateShadowMaps(pool, true, light, 6, {{modelList(L"m"), flat(L"f", 40)}},
                                                             32, 32, maps));
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0]->AlphaTarget()->internalFormat, static_cast<unsigned>(GL_RGBA16F)) << "motion blur";
  EXPECT_EQ(maps[0]->SpreadTarget()->internalFormat, static_cast<unsigned>(GL_RGBA));
  EXPECT_TRUE(maps[0]->DepthTexture());
  EXPECT_NEAR(maps[0]->PlaneOrigin().z, -50.0f, 1e-3f) << "no geometry: 50 along the axis";
  EXPECT_NEAR(maps[0]->PlaneNormal().z, 1.0f, 1e-5f);
  // The light is at z 1000, so the flat receiver at z 40 lies 960 along its view axis, which is
  // eye-space z -960.
  EXPECT_NEAR(maps[1]->PlaneOrigin().z, -960.0f, 1e-2f);
  EXPECT_NEAR(std::fabs(maps[1]->PlaneNormal().z), 1.0f, 1e-5f);

  std::vector<std::shared_ptr<AlphaShadowMap>> none;
  // With no groups there is nothing to receive, so creation fails.
  EXPECT_FALSE(lumo::AlphaShadowMapRenderer::CreateShadowMaps(pool, false, light, 6, {}, 32, 32, none));
}

// The channel distances and blur passes of one target.
TEST_F(ShadowMapCache, ChannelDistancesPerTarget) {
  const auto light = lumo::CreateLightFrustums(
      pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 1000}, {0, 0, 0})), 32, 32, 6, 1.0f);
  const auto pool = renderer_->GetResourcePool();
  std::vector<std::shared_ptr<AlphaShadowMap>> maps;
  ASSERT_TRUE(lumo::AlphaShadowMapRenderer::CreateShadowMaps(
      pool, false, light, 6,
      {{ShadowSceneList(receiverMaterial_, {-100, -100, 200, 200, 0}, false, true, L"a"),
        ShadowSceneList(receiverMaterial_, {-100, -100, 200, 200, 500}, false, true, L"b"),
        ShadowSceneList(receiverMaterial_, {-100, -100, 200, 200, 0}, false, true, L"c"),
        ShadowSceneList(receiverMaterial_, {-100, -100, 200, 200, 0}, false, true, L"d"),
        ShadowSceneList(receiverMaterial_, {-100, -100, 200, 200, 900}, false, true, L"e")}},
      32, 32, maps));
  ASSERT_EQ(maps.size(), 5u);
  std::array<float, 4> r{};
  // Receivers 1000 from the light give 200 and b at 500 gives 100. So the distance scales with how
  // far each channel's receiver is from the light.
  lumo::ShadowChannelDistances(maps, *maps[0], r);
  EXPECT_NEAR(r[0], 200.0f, 1e-2f);
  EXPECT_NEAR(r[1], 100.0f, 1e-2f);
  EXPECT_NEAR(r[2], 200.0f, 1e-2f);
  // Map 4 sits alone on the second pair. Receiver e at z 900 is 100 from the light, giving 20, and
  // the empty channel gives 0.
  lumo::ShadowChannelDistances(maps, *maps[4], r);
  EXPECT_NEAR(r[0], 20.0f, 1e-2f);
  EXPECT_EQ(r[1], 0.0f);
  // Twenty needs more passes than the cap allows, so the count is 10 and r[0] is cut to ten blur
  // steps.
  EXPECT_EQ(renderer_->AlphaShadowMaps()->BlurPassCount(1.0f, r), 10);
  EXPECT_EQ(r[0], 10.0f * renderer_->AlphaShadowMaps()->BlurStep());
}

// One spot light, one caster, one receiver: the second update draws
// nothing; collecting copies only casting lights the cache holds, once.
TEST_F(ShadowMapCache, MapsAreRenderedOnceCountedOnceAndCollectedPerLight) {
  auto caster = ShadowSceneList(ShadowSceneCaster(255, 40, 40), {-20, -20, 40, 40, 300}, true, false, L"caster");
  auto receiver = ShadowSceneList(receiverMaterial_, {}, false, true, L"plane");
  auto second = ShadowSceneList(receiverMaterial_, {-100, -100, 200, 200, -10}, false, true, L"lower");
  ShadowSceneComposition composition({receiver, second, caster});
  AlphaShadowMapCache cache(64, 64);
  const auto spot = ShadowSceneLight(3, {0, 0, 1000}, 0.4f, 0.0f);
  // Same kind and pose as spot, but castShadows is false, so it should never get maps.
  auto quiet = ShadowSceneLight(3, {0, 0, 1000}, 0.4f, 0.0f);
  quiet->castShadows = false;

  const GLuint first = CachePrimitivesDuring([&] { Update(cache, composition, {spot, quiet}); });
  EXPECT_GT(first, 0u);
  const auto maps = cache.Maps(kCacheKey, spot->id.ToWString());
  // The two receivers, plane and lower, each get a map on the same target pair.
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0]->AlphaTarget(), maps[1]->AlphaTarget());
  EXPECT_TRUE(cache.Maps(kCacheKey, quiet->id.ToWString()).empty());
  // Two maps on one pair: two textures of 64 x 64 x 4 bytes.
  EXPECT_EQ(Used(cache), 2 * 64 * 64 * 4);
  // After rendering, the surface's framebuffer is bound again.
  EXPECT_EQ(pendrel::test::FramebufferBinding(), renderer_->Surface()->FrameBuffer()->Name());

  // Nothing in the scene or lights changed, so the second update draws nothing and returns the
  // same map objects.
  EXPECT_EQ(CachePrimitivesDuring([&] { Update(cache, composition, {spot, quiet}); }), 0u);
  EXPECT_EQ(cache.Maps(kCacheKey, spot->id.ToWString()), maps);
  EXPECT_EQ(Used(cache), 2 * 64 * 64 * 4);

  lumo::AlphaShadowMapTable table;
  const auto unknown = ShadowSceneLight(3, {0, 0, 1000}, 0.4f, 0.0f);
  // The quiet light is skipped, unknown has no entry, and the repeated spot is copied once, so one
  // entry results.
  cache.CollectShadowMaps(kCacheKey, {quiet, spot, unknown, spot}, table);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[spot->id.ToWString()], maps);
  lumo::AlphaShadowMapTable kept;
  kept[spot->id.ToWString()] = {};
  cache.CollectShadowMaps(kCacheKey, {spot}, kept);
  EXPECT_TRUE(kept[spot->id.ToWString()].empty()) << "an ID already there is left alone";
  lumo::AlphaShadowMapTable other;
  cache.CollectShadowMaps(L"elsewhere", {spot}, other);
  EXPECT_TRUE(other.empty());

  // Storing more maps on textures already counted adds nothing.
  cache.StoreShadowMaps(L"again", spot->id.ToWString(), maps);
  EXPECT_EQ(Used(cache), 2 * 64 * 64 * 4);
  cache.Clear();
  EXPECT_EQ(Used(cache), 0);
  EXPECT_TRUE(cache.Maps(kCacheKey, spot->id.ToWString()).empty());
  // After a clear the maps are rendered again.
  EXPECT_GT(CachePrimitivesDuring([&] { Update(cache, composition, {spot}); }), 0u);
}

// Lights of other kinds, a scene without casters and a composition without
// a scene make no maps.
TEST_F(ShadowMapCache, NoCastersNoSceneNoMaps) {
  auto receiver = ShadowSceneList(receiverMaterial_, {}, false, true, L"plane");
  // It uses the caster material but its cast flag is false, so the scene has no casters.
  auto raised = ShadowSceneList(ShadowSceneCaster(255, 40, 40), {-20, -20, 40, 40, 300}, false, false, L"raised");
  ShadowSceneComposition composition({receiver, raised});
  AlphaShadowMapCache cache(64, 64);
  const auto spot = ShadowSceneLight(3, {0, 0, 1000}, 0.4f, 0.0f);
  const auto ambient = ShadowSceneLight(1, {0, 0, 1000}, 1.0f, 0.0f);
  Update(cache, composition, {spot, ambient});
  EXPECT_TRUE(cache.Maps(kCacheKey, spot->id.ToWString()).empty());

  auto caster = ShadowSceneList(ShadowSceneCaster(255, 40, 40), {-20, -20, 40, 40, 300}, true, false, L"caster");
  ShadowSceneComposition casting({receiver, caster});
  Update(cache, casting, {ambient});
  EXPECT_TRUE(cache.Maps(kCacheKey, ambient->id.ToWString()).empty()) << "ambient lights cast no shadow";
  pendrel::test::TestMaterial sceneless(lumo::MaterialKind_Composition, 10, 10);
  // A composition material with no scene behind it leaves the cache untouched.
  cache.UpdateShadowMaps(0, *renderer_, 2, compositionCamera_, 1.0, kCacheKey, {spot}, &sceneless);
  EXPECT_EQ(Used(cache), 0);
  // A wide spot is seen through the six faces; each face that sees a
  // receiver keeps its maps.
  const auto wide = ShadowSceneLight(3, {0, 0, 1000}, 0.6f, 0.0f);
  Update(cache, casting, {wide});
  const auto maps = cache.Maps(kCacheKey, wide->id.ToWString());
  ASSERT_FALSE(maps.empty());
  for (const auto& map : maps) EXPECT_LT(map->FrustumIndex(), 6);
}

// A cancel at any of the pass's checks stores nothing for the frustum and
// leaves the surface bound.
TEST_F(ShadowMapCache, ACancelledFrustumStoresNothing) {
  auto caster = ShadowSceneList(ShadowSceneCaster(255, 40, 40), {-20, -20, 40, 40, 300}, true, false, L"caster");
  auto receiver = ShadowSceneList(receiverMaterial_, {}, false, true, L"plane");
  ShadowSceneComposition composition({receiver, caster});
  const auto spot = ShadowSceneLight(3, {0, 0, 1000}, 0.4f, 0.5f);
  int cancelled = 0;
  bool completed = false;
  // Each limit aborts at one more check. The loop stops at the first run that finishes without an
  // abort, and a fresh cache each time keeps one run from feeding the next.
  for (int limit = 0; limit < 80 && !completed; ++limit) {
    AlphaShadowMapCache cache(32, 32);
    // Binding the surface first means the check below sees whether a cancel left it bound.
    renderer_->Surface()->Bind();
    renderer_->questions = 0;
    renderer_->limit = limit;
    Update(cache, composition, {spot});
    // The run finished if no question went past the limit, meaning the abort never fired.
    completed = renderer_->questions <= limit;
    if (completed) {
      EXPECT_EQ(cache.Maps(kCacheKey, spot->id.ToWString()).size(), 1u);
      break;
    }
    ++cancelled;
    EXPECT_TRUE(cache.Maps(kCacheKey, spot->id.ToWString()).empty()) << "cancelled at question " << limit + 1;
    // The run also checks that usage is back to zero, the surface is bound and blending is off.
    EXPECT_EQ(Used(cache), 0) << limit;
    EXPECT_EQ(pendrel::test::FramebufferBinding(), renderer_->Surface()->FrameBuffer()->Name()) << limit;
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << limit;
  }
  EXPECT_TRUE(completed);
  // More than eight cancelled runs means the pass asked at least nine questions before it
  // finished.
  EXPECT_GT(cancelled, 8) << "every check of the pass was tried";
  renderer_->limit = 1 << 30;
}

// A text box with effects anywhere in the scene leaves the light camera's
// near and far unfitted.
TEST_F(ShadowMapCache, TextWithEffectsLeavesTheLightCameraUnfitted) {
  for (const bool text : {false, true}) {
    std::vector<std::shared_ptr<lumo::TriangleList>> lists = {
        ShadowSceneList(receiverMaterial_, {}, false, true, L"plane"),
        ShadowSceneList(ShadowSceneCaster(255, 40, 40), {-20, -20, 40, 40, 300}, true, false, L"caster")};
    if (text)
      lists.push_back(
          ShadowSceneList(std::make_shared<CacheTextWithEffects>(), {-60, -60, 20, 20, 100}, false, false, L"t"));
    ShadowSceneComposition composition(lists);
    AlphaShadowMapCache cache(32, 32);
    const auto spot = ShadowSceneLight(3, {0, 0, 1000}, 0.4f, 0.0f);
    Update(cache, composition, {spot});
    const auto maps = cache.Maps(kCacheKey, spot->id.ToWString());
    ASSERT_FALSE(maps.empty()) << text;
    const lumo::ViewFrustum& frustum = maps[0]->LightCamera()->FrustumRef();
    if (text) {
      // Near 1 and far 100000 are the unfitted range from the light rules.
      EXPECT_FLOAT_EQ(frustum.Near(), 1.0f);
      EXPECT_FLOAT_EQ(frustum.Far(), 100000.0f);
    } else {
      // With the light at 1000, the caster at z 300 is 700 away and the plane at z 0 is 1000 away,
      // so a fitted near is above 500.
      EXPECT_GT(frustum.Near(), 500.0f) << "fitted to the scene ~700 to 1000 away";
      EXPECT_LT(frustum.Far(), 100000.0f);
    }
  }
}

}  // namespace
