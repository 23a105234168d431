// The layer texture render: when the canvas cache or the kept canvas stand
// in for a render, and which of content, masks and effects run.
#include <GL/glew.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/LayerStage.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "tests/lumolib/materials/LayerRenderFixtures.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::LayerGroupRecords;
using kavo::lumo::lib::MaterialKind;
using kavo::lumo::lib::Renderer;
using kavo::lumo::lib::TriangleListVector;
using pendrel::test::DrawingEffect;
using pendrel::test::MakeEffect;
using pendrel::test::PictureMaterial;
using pendrel::test::RGBA8;

// A fixed layer ID. Material(true) puts it in the list facts, and the text box test stores its
// picture in the canvas cache under the same ID.
zytl::ZyID LayerID() { return zytl::ZyID(7, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}); }

// Each test gets its own renderer with GL and one DrawingEffect wrapped as an effect instance.
// Every material made by Material() lists that instance, so effect_->renders counts the effect
// renders of all materials in a test.
class LayerTextureRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixtures' effects can leave blending, masks, programs, culling and depth state behind,
    // so GL state is reset before and after each test.
    pendrel::test::ResetGLState();
    // With the cache option on, a layer is rendered again rather than taken from the canvas cache
    // (see the "cache option" case), so it starts off.
    renderer_->Settings().cacheOption = false;
    // Blue differs from every texel of the content pattern, so a filled effect output is easy to
    // tell apart from the content.
    effect_->colour = RGBA8{0, 0, 255, 255};
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // The effect chain is sized once here for a 64 x 64 picture under an identity matrix. withLayer
  // gives the list facts a layer ID and name; without them the list is of no layer and the canvas
  // cache is never used.
  std::unique_ptr<PictureMaterial> Material(bool withLayer, int32_t cacheMode = 0) {
    auto material = std::make_unique<PictureMaterial>(MaterialKind::MaterialKind_Solid, 64, 64,
                                                      kavo::lumo::lib::MaterialEffectList{instance_}, cacheMode);
    material->content = std::make_shared<Canvas>(pendrel::test::MakePatternTexture(64, 64));
    if (withLayer) {
      material->facts.layerID = LayerID();
      material->facts.name = L"Layer 7";
    }
    material->UpdateEffectChainSizes(*renderer_, kavo::lumo::lib::Matrix4());
    return material;
  }

  // The default flags of 15 run content, masks and effects (the "all" case). The list, camera and
  // group records are passed straight through to RenderLayerTexture with the fixture's renderer.
  int32_t Render(PictureMaterial& material, int32_t flags = 15,
                 const std::shared_ptr<kavo::lumo::lib::Camera>& camera = nullptr,
                 const LayerGroupRecords& groups = {}) {
    alignas(8) static unsigned char unread[64] = {};
    auto& lookup = *reinterpret_cast<kavo::lumo::lib::RenderLookupTables*>(unread);
    return material.RenderLayerTexture(nullptr, 0, lists_, 0, 0, camera, *renderer_, 2, 640, 360, 1.0f, groups,
                                       lookup, flags);
  }

  // The active canvas texture can be larger than the 64 x 64 picture, so only the lower left 64 x
  // 64 texels are compared, rows bottom-up.
  std::vector<RGBA8> ActivePixels() const {
    const Canvas& active = *renderer_->Surface()->ActiveCanvas();
    return pendrel::test::ReadTextureRect(active.TextureName(), active.texture->width, active.texture->height, 64, 64);
  }

  std::shared_ptr<Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
  std::shared_ptr<DrawingEffect> effect_ = std::make_shared<DrawingEffect>();
  // Materials hold their effects weakly.
  std::shared_ptr<kavo::project::EffectInstance> instance_ = MakeEffect(effect_);
  // One null list; PictureMaterial answers ListFacts from its own fields and never reads it.
  TriangleListVector lists_{nullptr};
};

// The effect draws Draw::Fill over its whole output, so after content, one mask run and one effect
// render the active canvas is all blue, with none of the pattern left.
TEST_F(LayerTextureRenderTest, ContentMasksAndEffectsEndAsTheActiveCanvas) {
  auto material = Material(false);
  ASSERT_EQ(Render(*material), 0);
  EXPECT_EQ(material->contentRenders, 1);
  EXPECT_EQ(material->maskRuns, 1);
  EXPECT_EQ(effect_->renders.size(), 1u);
  EXPECT_EQ(ActivePixels(), std::vector<RGBA8>(64 * 64, RGBA8{0, 0, 255, 255}));
}

// Which steps run by the flags and the effects switch.
TEST_F(LayerTextureRenderTest, FlagsAndTheEffectsSwitchChooseMasksAndEffects) {
  // Flags 1 runs only the content; flags 2 adds masks and effects. The effects switch drops only
  // the effects: the "effects off" case still has one mask run.
  struct Case {
    const char* name;
    int32_t flags;
    bool effectsOn;
    int masks;
    size_t effects;
  } cases[] = {
      {"all", 15, true, 1, 1},
      {"flags 1", 1, true, 0, 0},
      {"flags 2", 2, true, 1, 1},
      {"effects off", 15, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // effect_ is shared by every case, so its record is cleared between them.
    effect_->renders.clear();
    renderer_->Settings().effectsEnabled = c.effectsOn;
    auto material = Material(false);
    ASSERT_EQ(Render(*material, c.flags), 0);
    EXPECT_EQ(material->contentRenders, 1);
    EXPECT_EQ(material->maskRuns, c.masks);
    EXPECT_EQ(effect_->renders.size(), c.effects);
  }
  renderer_->Settings().effectsEnabled = true;
}

TEST_F(LayerTextureRenderTest, ContentWithoutAPictureOrACancelEndsBeforeMasks) {
  auto material = Material(false);
  material->contentResult = 1;
  // A nonzero content result is returned as it is, and the masks never run.
  EXPECT_EQ(Render(*material), 1);
  EXPECT_EQ(material->maskRuns, 0);
  material->contentResult = 2;
  EXPECT_EQ(Render(*material), 2);
  // With the render aborted the result stays 2 but the content is not called again: contentRenders
  // is still 2 after three renders.
  renderer_->SetRenderAborted(true);
  EXPECT_EQ(Render(*material), 2);
  EXPECT_EQ(material->contentRenders, 2);
  renderer_->SetRenderAborted(false);
  // A list that cannot be read is no picture.
  material->readable = false;
  // An unreadable list returns 1 before the content runs, so the count stays at 2.
  EXPECT_EQ(Render(*material), 1);
  EXPECT_EQ(material->contentRenders, 2);
}

// A content that overwrites the whole active canvas starts without the
// clears of both canvases; when it gives no picture the canvases are left
// cleared all the same.
TEST_F(LayerTextureRenderTest, ContentThatOverwritesTheCanvasStartsWithoutClears) {
  const struct {
    const char* name;
    bool overwrites;
    int result;
    bool cleared;
  } cases[] = {
      {"overwriting content", true, 0, false},
      {"other content", false, 0, true},
      {"overwriting content without a picture", true, 1, true},
  };
  // Both canvases are filled with this colour first, so a clear shows as all zero texels and a
  // skipped clear leaves it in place.
  const RGBA8 junk{200, 10, 60, 255};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& surface = *renderer_->Surface();
    // The current and back canvases are taken before the render, because the content's override
    // canvas becomes the active one.
    const std::vector<unsigned> names = {surface.CurrentCanvas()->TextureName(), surface.BackCanvas()->TextureName()};
    for (unsigned name : names) {
      const std::vector<RGBA8> fill(64 * 64, junk);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, fill.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    auto material = Material(false);
    material->overwrites = c.overwrites;
    material->contentResult = c.result;
    // Flags 1 runs only the content, so no effect repaints the canvases.
    ASSERT_EQ(Render(*material, 1), c.result);
    for (unsigned name : names)
      EXPECT_EQ(pendrel::test::ReadTextureRGBA8(name, 64, 64),
                std::vector<RGBA8>(64 * 64, c.cleared ? RGBA8{0, 0, 0, 0} : junk));
    if (c.result == 0) {
      // The override canvas stands in as the active canvas, so it shows the content texture
      // itself.
      EXPECT_EQ(ActivePixels(), pendrel::test::ReadTextureRGBA8(material->content->TextureName(), 64, 64));
    }
  }
}

TEST_F(LayerTextureRenderTest, AListOfNoLayerNeverTouchesTheCanvasCache) {
  auto material = Material(false);
  const auto& cache = renderer_->GetCanvasCache();
  // Both renders run the content, and neither stores anything.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Render(*material), 0);
  EXPECT_EQ(material->contentRenders, 2);
  EXPECT_EQ(cache->ItemCount(), 0u);
  // Not even its light sets were compared (and so stored).
  EXPECT_TRUE(cache->DependenciesChanged(material->CompositionFrame(), material->facts.name, zytl::ZyID(),
                                         renderer_->Settings(), {}));
}

TEST_F(LayerTextureRenderTest, ALayerIsTakenFromTheCanvasCacheUntilSomethingForcesARender) {
  auto material = Material(true);
  const auto& cache = renderer_->GetCanvasCache();
  // The first render stores the finished picture.
  ASSERT_EQ(Render(*material), 0);
  EXPECT_EQ(material->contentRenders, 1);
  EXPECT_EQ(cache->ItemCount(), 1u);
  const std::vector<RGBA8> finished = ActivePixels();
  // The next one copies it back without content or effects.
  ASSERT_EQ(Render(*material), 0);
  EXPECT_EQ(material->contentRenders, 1);
  // Still one effect render: the cached copy skips the effects as well as the content.
  EXPECT_EQ(effect_->renders.size(), 1u);
  EXPECT_EQ(ActivePixels(), finished);

  struct Case {
    const char* name;
    std::function<void()> force;
    std::shared_ptr<kavo::lumo::lib::Camera> camera;
    LayerGroupRecords groups;
  };
  // One group record differs from the empty set the stored picture was checked with, so it counts
  // as changed light sets once. After that render it is the stored set, which is why the last
  // render with oneSet is taken from the cache again.
  const LayerGroupRecords oneSet(1);
  const Case cases[] = {
      {"camera with its layer flag", [] {}, kavo::lumo::lib::Camera::CreateDefault(64, 64, 1.0), {}},
      {"changed light sets", [] {}, nullptr, oneSet},
      {"cache option", [this] { renderer_->Settings().cacheOption = true; }, nullptr, oneSet},
  };
  // Only the first render above ran the content; each forced case adds one.
  int renders = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.force();
    ASSERT_EQ(Render(*material, 15, c.camera, c.groups), 0);
    EXPECT_EQ(material->contentRenders, ++renders);
    // Only the case that sets the cache option is forced by it.
    renderer_->Settings().cacheOption = false;
  }
  // Unforced again: from the cache.
  ASSERT_EQ(Render(*material, 15, nullptr, oneSet), 0);
  EXPECT_EQ(material->contentRenders, renders);
}

TEST_F(LayerTextureRenderTest, ACachedTextBoxOfAnotherSizeResizesTheMaterialFirst) {
  auto material = std::make_unique<PictureMaterial>(MaterialKind::MaterialKind_TextBox, 64, 64,
                                                    kavo::lumo::lib::MaterialEffectList{instance_});
  material->facts.layerID = LayerID();
  material->facts.name = L"Text 7";
  // With this growth the 40 x 20 picture grows to 44 x 22, 4 wider and 2 higher, as the expected
  // post filter sizes show.
  effect_->SetGrowth(2, 2, 1, 1);
  material->UpdateEffectChainSizes(*renderer_, kavo::lumo::lib::Matrix4());
  // A 40 x 20 picture stored for the layer, its light sets seen before.
  auto picture = std::make_shared<Canvas>(pendrel::test::MakePatternTexture(64, 64));
  // The picture's size is 40 x 20 while its texture stays 64 x 64.
  picture->SetSize(40, 20, 2);
  const auto& cache = renderer_->GetCanvasCache();
  // Calling DependenciesChanged first records the empty light sets, so the render below finds them
  // unchanged and uses the stored canvas.
  cache->DependenciesChanged(material->CompositionFrame(), material->facts.name, LayerID(), renderer_->Settings(), {});
  cache->StoreCanvas(material->CompositionFrame(), material->facts.name, LayerID(), renderer_->Settings(), *renderer_,
                     picture);

  ASSERT_EQ(Render(*material), 0);
  // No content render at all: the material takes the cached picture's 40 x 20 size, and its effect
  // sizes are worked out again from it.
  EXPECT_EQ(material->contentRenders, 0);
  EXPECT_EQ(material->Width(), 40);
  EXPECT_EQ(material->Height(), 20);
  // The effect sizes follow the new size.
  EXPECT_EQ(material->PostFilterSizes().back()->Width, 44);
  EXPECT_EQ(material->PostFilterSizes().back()->Height, 22);
  EXPECT_EQ(renderer_->Surface()->ActiveCanvas()->Width(), 40u);
  // The lower left texel is the pattern's first block, so the cached picture itself was copied.
  EXPECT_EQ(ActivePixels().front(), pendrel::test::BlockPattern(0, 0));
}

TEST_F(LayerTextureRenderTest, CacheModeOneRendersOnceThenRestoresItsKeptCanvas) {
  auto material = Material(true, 1);
  // A free texture of the picture's size in the pool.
  auto& pool = *renderer_->GetResourcePool();
  // The free lists are emptied, and then the spare canvas below is made and dropped at the end of
  // its scope, which leaves a single free 64 x 64 texture for the kept canvas to take.
  pool.ClearFreeLists();
  { auto spare = kavo::lumo::lib::MakePooledCanvas(&pool, 64, 64, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE); }
  ASSERT_EQ(Render(*material), 0);
  ASSERT_TRUE(material->KeptCanvas());
  const std::vector<RGBA8> finished = ActivePixels();
  ASSERT_EQ(Render(*material), 0);
  EXPECT_EQ(material->contentRenders, 1);
  // The kept canvas itself becomes the active canvas, not a copy of it.
  EXPECT_EQ(renderer_->Surface()->ActiveCanvas(), material->KeptCanvas());
  EXPECT_EQ(ActivePixels(), finished);
  // Its picture never enters the canvas cache.
  EXPECT_EQ(renderer_->GetCanvasCache()->ItemCount(), 0u);
}

TEST_F(LayerTextureRenderTest, CacheModeOneRendersAgainWhenThePoolHadNoFreeTexture) {
  auto material = Material(false, 1);
  // From the content on the pool has nothing free and no room for more (no
  // effect runs to take or free anything).
  renderer_->Settings().effectsEnabled = false;
  material->onContent = [this] {
    auto& pool = *renderer_->GetResourcePool();
    pool.ClearFreeLists();
    // A limit equal to the bytes in use leaves no room for a new texture, so the kept canvas
    // cannot be made.
    pool.SetLimit(pool.InUseBytes());
  };
  ASSERT_EQ(Render(*material), 0);
  EXPECT_FALSE(material->KeptCanvas());
  ASSERT_EQ(Render(*material), 0);
  // With no kept canvas, the second render runs the content again.
  EXPECT_EQ(material->contentRenders, 2);
  renderer_->Settings().effectsEnabled = true;
}

}  // namespace
