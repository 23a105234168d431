/*
 * Tests the renderer's canvas cache, which keeps private copies of the surface's active canvas
 * under a key built from frame, name, layer ID and settings ID. Each test first shows a
 * solid-coloured canvas on the renderer's surface and then stores, finds, replaces or removes
 * entries, reading back one texel to tell the pictures apart. Other tests check that light-set
 * dependencies count as changed on first sight and on any difference, and that disabling hides
 * entries and registrations until the cache is enabled again. The last test checks
 * least-recently-used eviction and usage accounting against a byte limit.
 */
#include <GL/glew.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasCache;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::LayerChangeState;
using kavo::lumo::lib::LightData;
using kavo::lumo::lib::LightDataMap;
using kavo::lumo::lib::LightSetList;
using kavo::lumo::lib::Renderer;
using kavo::lumo::lib::RendererSettings;

constexpr int kSize = 16;

// Only the first part varies with `n`; the rest is fixed, so IDs made from different `n` differ.
zytl::ZyID MakeCacheID(uint32_t n) { return zytl::ZyID(n, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}); }

class CanvasCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    // The settings ID is the third part of every key, so each test's keys share it.
    settings_.settingsId = MakeCacheID(900);
    settings_.qualityIndex = 2;
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // The surface's active canvas shows a picture filled with `colour`.
  CanvasPtr ShowSolid(uint8_t red) {
    // Four bytes per texel, RGBA8: 16 * 16 * 4 = 1024 bytes.
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = red;
      pixels[i + 1] = 10;
      pixels[i + 2] = 20;
      pixels[i + 3] = 255;
    }
    // The texture's creation may change the 2D binding, so the binding is read first and put back
    // after, leaving GL state as the caller had it.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    auto canvas = std::make_shared<Canvas>(std::make_shared<zytl::gl::ZyTexture>(
        GL_RGBA8, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, 0, pixels.data(), GL_NEAREST));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    canvas->SetSize(kSize, kSize, 2);
    // Storing copies whatever the surface shows, so each call replaces what the next store will
    // take.
    renderer_->Surface()->SetOverrideCanvas(canvas);
    return canvas;
  }
  uint8_t StoredRed(const kavo::lumo::lib::CanvasCacheItemPtr& item) const {
    // Every texel of a stored solid is alike, so the red channel of texel 5 stands for the whole
    // picture.
    return pendrel::test::ReadTextureRGBA8(item->canvas->TextureName(), kSize, kSize)[5][0];
  }

  // Declared before `cache_`, so the renderer exists when the reference to its cache is bound.
  std::shared_ptr<Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
  CanvasCache& cache_ = *renderer_->GetCanvasCache();
  RendererSettings settings_;
  zytl::ZyID layer_ = MakeCacheID(7);
};

TEST_F(CanvasCacheTest, KeysEndInTheFrameAndFramesAreSeparateEntries) {
  const std::wstring key = CanvasCache::MakeKey(12, L"Layer", layer_, settings_);
  // With frame 12 and name "Layer" the key reads layer ID, "_Layer_", settings ID, then "_12": the
  // frame always comes last.
  EXPECT_EQ(key, layer_.ToWString() + L"_Layer_" + settings_.settingsId.ToWString() + L"_12");

  ShowSolid(110);
  cache_.StoreActiveCanvas(11, L"Layer", layer_, settings_, *renderer_);
  CanvasPtr shown = ShowSolid(120);
  cache_.StoreActiveCanvas(12, L"Layer", layer_, settings_, *renderer_);
  auto eleven = cache_.Find(11, L"Layer", layer_, settings_);
  auto twelve = cache_.Find(12, L"Layer", layer_, settings_);
  ASSERT_TRUE(eleven && twelve);
  EXPECT_EQ(cache_.ItemCount(), 2u);
  // Private copies: the stored pictures are those shown at the time.
  EXPECT_NE(twelve->canvas->Texture(), shown->Texture());
  EXPECT_EQ(StoredRed(eleven), 110);
  EXPECT_EQ(StoredRed(twelve), 120);
  EXPECT_FALSE(cache_.Find(13, L"Layer", layer_, settings_));

  // A later store of the same key replaces the picture; Remove drops it.
  ShowSolid(130);
  // Same frame, name, layer and settings as the first store, so this overwrites entry 11 and the
  // count stays at two.
  cache_.StoreActiveCanvas(11, L"Layer", layer_, settings_, *renderer_);
  EXPECT_EQ(StoredRed(cache_.Find(11, L"Layer", layer_, settings_)), 130);
  cache_.Remove(11, L"Layer", layer_, settings_);
  EXPECT_FALSE(cache_.Find(11, L"Layer", layer_, settings_));
  EXPECT_TRUE(cache_.Find(12, L"Layer", layer_, settings_));
}

TEST_F(CanvasCacheTest, DependenciesChangeOnFirstSightAndOnAnotherLightSet) {
  LightDataMap a;
  auto light = std::make_shared<LightData>();
  light->id = MakeCacheID(1);
  a.Add(light);
  LightDataMap b;
  auto other = std::make_shared<LightData>();
  other->id = MakeCacheID(2);
  b.Add(other);

  // Each step is one call under the same key; `changed` is what the cache should answer given the
  // list seen at the step before.
  struct Step {
    LightSetList sets;
    bool changed;
  } steps[] = {
      {{a}, true},      // first sight
      {{a}, false},     // equal
      {{a, a}, true},   // another count
      {{a, a}, false},
      {{a, b}, true},   // another light
      {{}, true},       // none at all is a change too
      {{}, false},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cache_.DependenciesChanged(3, L"L", layer_, settings_, steps[i].sets), steps[i].changed);
  }
  cache_.SetEnabled(false);
  // A disabled cache reports no change even for a light set it has never seen.
  EXPECT_FALSE(cache_.DependenciesChanged(3, L"L", layer_, settings_, {b}));
}

TEST_F(CanvasCacheTest, DisablingHidesEntriesAndEnablingShowsThemAndEmptiesTheChangeLists) {
  ShowSolid(90);
  cache_.StoreActiveCanvas(1, L"L", layer_, settings_, *renderer_);
  cache_.RegisterDependencies(1, L"L", layer_, settings_, {});
  auto& layers = *cache_.GetLayerMaterialCache();
  // Registers one change in the layer material cache, which the cache's enable switch also turns
  // off and on.
  layers.RegisterChange(settings_, LayerChangeState::MustRebuild());
  const std::wstring key = CanvasCache::MakeKey(1, L"L", layer_, settings_);

  cache_.SetEnabled(false);
  EXPECT_FALSE(cache_.IsEnabled());
  EXPECT_FALSE(layers.IsEnabled());
  EXPECT_FALSE(cache_.Find(1, L"L", layer_, settings_));
  // Registrations are hidden while disabled as entries are.
  EXPECT_EQ(cache_.RegistrationCount(key), 0u);
  // Nothing is stored or removed while off.
  cache_.StoreActiveCanvas(2, L"L", layer_, settings_, *renderer_);
  cache_.Remove(1, L"L", layer_, settings_);
  // The change list still holds its one change while off; it is emptied only on enabling.
  EXPECT_EQ(layers.ChangeList(settings_).size(), 1u);

  cache_.SetEnabled(true);
  EXPECT_TRUE(layers.IsEnabled());
  auto item = cache_.Find(1, L"L", layer_, settings_);
  ASSERT_TRUE(item);
  EXPECT_EQ(StoredRed(item), 90);
  EXPECT_FALSE(cache_.Find(2, L"L", layer_, settings_));
  // The entry and its registration come back unchanged, and the store made while off left nothing
  // behind.
  EXPECT_EQ(cache_.RegistrationCount(key), 1u);
  EXPECT_TRUE(layers.ChangeList(settings_).empty());
}

TEST_F(CanvasCacheTest, RegistrationsAccumulateUnderAKey) {
  const std::wstring key = CanvasCache::MakeKey(4, L"L", layer_, settings_);
  // The second list has two entries, so a count of 2 below counts calls, not list entries.
  cache_.RegisterDependencies(4, L"L", layer_, settings_, {nullptr});
  cache_.RegisterDependencies(4, L"L", layer_, settings_, {nullptr, nullptr});
  EXPECT_EQ(cache_.RegistrationCount(key), 2u);
  // The first call's list had one entry, so size 1 shows the first registration is kept as it was.
  EXPECT_EQ(cache_.FirstRegistration(key).size(), 1u);
  cache_.Remove(4, L"L", layer_, settings_);
  EXPECT_EQ(cache_.RegistrationCount(key), 0u);
}

// Playback stores a picture per layer and frame: beyond its limit the cache
// drops the least recently used ones, and every other map stays bounded.
TEST_F(CanvasCacheTest, PicturesBeyondTheLimitAreEvictedLeastRecentlyUsedFirst) {
  // 16 * 16 * 4 = 1024 bytes, so the limit below holds exactly three pictures.
  const int64_t pictureBytes = int64_t{kSize} * kSize * 4;
  CanvasCache cache(3 * pictureBytes, 8);
  for (int frame = 0; frame < 3; ++frame) {
    ShowSolid(static_cast<uint8_t>(frame));
    cache.StoreActiveCanvas(frame, L"L", layer_, settings_, *renderer_);
  }
  // Find counts as a use: the recency order becomes 1, 2, 0, leaving frame 1 the least recently
  // used.
  ASSERT_TRUE(cache.Find(0, L"L", layer_, settings_));  // frame 0 now most recent
  ShowSolid(3);
  // The fourth picture would go over 3072 bytes, so frame 1 is dropped to make room.
  cache.StoreActiveCanvas(3, L"L", layer_, settings_, *renderer_);
  EXPECT_EQ(cache.ItemCount(), 3u);
  EXPECT_TRUE(cache.Find(0, L"L", layer_, settings_));
  EXPECT_FALSE(cache.Find(1, L"L", layer_, settings_));
  EXPECT_TRUE(cache.Find(3, L"L", layer_, settings_));
  int64_t used = 0;
  int64_t limit = 0;
  cache.Usage(used, limit);
  // Three pictures of 1024 bytes: eviction keeps usage at the limit, not over it.
  EXPECT_EQ(used, 3 * pictureBytes);
  EXPECT_EQ(limit, 3 * pictureBytes);

  for (int frame = 0; frame < 100; ++frame) {
    cache.RegisterDependencies(frame, L"L", layer_, settings_, {});
    cache.DependenciesChanged(frame, L"L", layer_, settings_, {});
  }
  // After 100 keys the registration for frame 0 has been dropped while frame 99's is kept.
  EXPECT_EQ(cache.RegistrationCount(CanvasCache::MakeKey(0, L"L", layer_, settings_)), 0u);
  EXPECT_EQ(cache.RegistrationCount(CanvasCache::MakeKey(99, L"L", layer_, settings_)), 1u);
  // An evicted light set is simply a change again.
  EXPECT_TRUE(cache.DependenciesChanged(0, L"L", layer_, settings_, {}));

  // The resource manager's clear drops everything.
  cache.Clear();
  EXPECT_EQ(cache.ItemCount(), 0u);
  cache.Usage(used, limit);
  EXPECT_EQ(used, 0);
}

}  // namespace
