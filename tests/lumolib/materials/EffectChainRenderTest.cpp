// The effect chain over the surface's active canvas: what each effect is
// handed, the back canvas it writes, where the chain stops and resumes, and
// what a failing or missing effect leaves.
#include <GL/glew.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/materials/LayerStage.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/project/layers/AssetLayer.h"
#include "tests/lumolib/materials/LayerRenderFixtures.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::LayerStageRecord;
using kavo::lumo::lib::MaterialEffectList;
using kavo::lumo::lib::MaterialKind;
using kavo::lumo::lib::Matrix4;
using kavo::lumo::lib::Renderer;
using pendrel::test::DrawingEffect;
using pendrel::test::MakeEffect;
using pendrel::test::PictureMaterial;
using pendrel::test::RGBA8;

const RGBA8 kRed{255, 0, 0, 255};
const RGBA8 kGreen{0, 255, 0, 255};
const RGBA8 kBlue{0, 0, 255, 255};
const RGBA8 kClear{0, 0, 0, 0};

class EffectChainRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // The picture entering the chain: the size's lower left corner of a
  // pattern texture, as the override canvas.
  CanvasPtr EnterPicture(int32_t width, int32_t height, int32_t quality) {
    auto canvas = std::make_shared<Canvas>(pendrel::test::MakePatternTexture(64, 64));
    canvas->SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
    surface_->SetOverrideCanvas(canvas);
    return canvas;
  }

  // An instance kept alive for the test: materials hold effects weakly.
  std::shared_ptr<kavo::project::EffectInstance> Keep(const std::shared_ptr<DrawingEffect>& effect,
                                                      bool enabled = true) {
    kept_.push_back(MakeEffect(effect, enabled));
    return kept_.back();
  }

  std::shared_ptr<DrawingEffect> Effect(const RGBA8& colour) {
    auto effect = std::make_shared<DrawingEffect>();
    effect->colour = colour;
    return effect;
  }

  int32_t Run(PictureMaterial& material, int32_t quality = 2, LayerStageRecord* stage = nullptr,
              const zytl::ZyID& stop = zytl::ZyID(), const std::shared_ptr<kavo::lumo::lib::Camera>& camera = nullptr,
              int32_t compositionWidth = 640, int32_t compositionHeight = 360) {
    return material.RenderEffectChain(stage, Matrix4(), camera, *renderer_, quality, compositionWidth,
                                      compositionHeight, stop);
  }

  std::vector<RGBA8> ActivePixels(int w, int h) const {
    const Canvas& active = *surface_->ActiveCanvas();
    return pendrel::test::ReadTextureRect(active.TextureName(), active.texture->width, active.texture->height, w, h);
  }

  // Texels of the chain's output that differ from a failing effect's input
  // passed through inside its growth of `grow` per side (transparent around).
  int PassThroughErrors(const std::shared_ptr<DrawingEffect>& failing, int grow) {
    failing->SetGrowth(grow, grow, grow, grow);
    PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {Keep(failing)});
    material.UpdateEffectChainSizes(*renderer_, Matrix4());
    EnterPicture(64, 64, 2);

    if (Run(material) != 0 || failing->renders.size() != 1u) return -1;
    const int side = 64 + 2 * grow;
    if (surface_->ActiveCanvas()->Width() != static_cast<uint32_t>(side)) return -1;
    const std::vector<RGBA8> pixels = ActivePixels(side, side);
    const std::vector<RGBA8> pattern = pendrel::test::PatternPixels(64, 64);
    int wrong = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const bool inside = x >= grow && x < grow + 64 && y >= grow && y < grow + 64;
        const RGBA8 want = inside ? pattern[static_cast<size_t>(y - grow) * 64 + (x - grow)] : kClear;
        if (pixels[static_cast<size_t>(y) * side + x] != want) ++wrong;
      }
    }
    return wrong;
  }

  std::vector<std::shared_ptr<kavo::project::EffectInstance>> kept_;
  std::shared_ptr<Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
  std::shared_ptr<kavo::lumo::lib::CanvasSurface> surface_ = renderer_->Surface();
};

TEST_F(EffectChainRenderTest, EachEffectReadsTheActiveCanvasWritesTheBackCanvasAndTheySwap) {
  auto first = Effect(kRed);
  auto second = Effect(kBlue);
  auto e1 = MakeEffect(first);
  auto e2 = MakeEffect(second);
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {e1, e2});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  const CanvasPtr entering = EnterPicture(64, 64, 2);

  ASSERT_EQ(Run(material), 0);
  ASSERT_EQ(first->renders.size(), 1u);
  ASSERT_EQ(second->renders.size(), 1u);
  const auto& a = first->renders[0];
  const auto& b = second->renders[0];
  EXPECT_EQ(a.instance, e1.get());
  EXPECT_EQ(a.source.name, entering->TextureName());
  EXPECT_EQ(a.hostValue, surface_->FrameBuffer()->Name());
  // The second effect reads what the first wrote.
  EXPECT_EQ(b.source.name, a.output.name);
  EXPECT_EQ(surface_->ActiveCanvas()->TextureName(), b.output.name);
  EXPECT_FALSE(surface_->OverrideCanvas());

  // The record describes the canvas: texture, pixel part, extents, scale.
  EXPECT_EQ(a.output.target, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(a.output.internalFormat, GL_RGBA);
  EXPECT_EQ(a.output.allocatedWidth, 64);
  EXPECT_EQ(a.output.contentWidth, 64);
  EXPECT_EQ(a.output.contentHeight, 64);
  EXPECT_FLOAT_EQ(a.output.extentU, 1.0f);
  EXPECT_FLOAT_EQ(a.output.renderScaleX, a.output.renderScaleY);
  // A solid is not generated content: its own size, aspect as given.
  EXPECT_EQ(a.width, 64);
  EXPECT_EQ(a.height, 64);
  EXPECT_FALSE(a.generated);
  EXPECT_FLOAT_EQ(a.pixelAspect, 1.0f);
  EXPECT_EQ(a.resolutionMode, 0);
  // The five matrices: layer, pixel ortho, identity, camera projection and view.
  const Matrix4 identity;
  for (int e = 0; e < 16; ++e) {
    EXPECT_FLOAT_EQ(a.matrices[0][e], identity.Data()[e]);
    EXPECT_FLOAT_EQ(a.matrices[2][e], identity.Data()[e]);
  }
  EXPECT_FLOAT_EQ(a.matrices[1][0], 2.0f / 64.0f);  // ortho over the 64 px width
  // Without a camera the default camera of the output size stands in.
  const auto standIn = kavo::lumo::lib::Camera::CreateDefault(64, 64, 1.0);
  for (int e = 0; e < 16; ++e) {
    EXPECT_FLOAT_EQ(a.matrices[3][e], standIn->ProjectionMatrix().Data()[e]);
    EXPECT_FLOAT_EQ(a.matrices[4][e], standIn->ViewMatrix().Data()[e]);
  }
  EXPECT_EQ(a.ints, (std::array<int, 9>{1000, 400, 25, 10, 50, 0, 0, 0, 0}));

  EXPECT_EQ(ActivePixels(64, 64), std::vector<RGBA8>(64 * 64, kBlue));
  // Quality 3 marks the final render.
  first->renders.clear();
  EnterPicture(64, 64, 3);
  ASSERT_EQ(Run(material, 3), 0);
  EXPECT_EQ(first->renders.at(0).resolutionMode, 1);
}

TEST_F(EffectChainRenderTest, TheBackCanvasIsClearedWhateverStateAnEffectLeft) {
  // The third effect gets the canvas the first one filled red as its back
  // canvas, after the second left blending and a scissor box on.
  auto first = Effect(kRed);
  auto careless = Effect(kGreen);
  careless->leaveBlendingOn = true;
  auto idle = Effect(kBlue);
  idle->draw = DrawingEffect::Draw::Nothing;
  auto e1 = Keep(first);
  auto e2 = Keep(careless);
  auto e3 = Keep(idle);
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {e1, e2, e3});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  EnterPicture(64, 64, 2);

  ASSERT_EQ(Run(material), 0);
  ASSERT_EQ(idle->renders.size(), 1u);
  ASSERT_EQ(idle->renders[0].output.name, first->renders.at(0).output.name);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  // Nothing drawn: transparent black, not the red left in that canvas.
  EXPECT_EQ(ActivePixels(64, 64), std::vector<RGBA8>(64 * 64, kClear));
}

TEST_F(EffectChainRenderTest, ABackTextureTakenFromThePoolIsClearedWhateverStateTheEffectBeforeLeft) {
  // A free pool texture of the grown size that still holds an old picture.
  unsigned oldTexture = 0;
  {
    auto old = renderer_->GetResourceManager()->Pool()->GetTexture(
        80, 80, GL_RGBA, kavo::lumo::lib::SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
    ASSERT_TRUE(old);
    pendrel::test::FillTextureRect(old->name, 0, 0, 80, 80, kGreen);
    oldTexture = old->name;
  }
  auto careless = Effect(kRed);
  careless->leaveBlendingOn = true;
  auto grower = Effect(kBlue);
  grower->draw = DrawingEffect::Draw::Nothing;
  grower->SetGrowth(8, 8, 8, 8);
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {Keep(careless), Keep(grower)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  EnterPicture(64, 64, 2);

  ASSERT_EQ(Run(material), 0);
  ASSERT_EQ(grower->renders.size(), 1u);
  // The grown output needed a larger texture: the old one came back.
  ASSERT_EQ(grower->renders[0].output.name, oldTexture);
  pendrel::test::ResetGLState();
  const std::vector<RGBA8> out = ActivePixels(80, 80);
  EXPECT_EQ(std::count(out.begin(), out.end(), kClear), 80 * 80);
}

TEST_F(EffectChainRenderTest, QuarterQualityReusesALargeEnoughBackTexture) {
  // Both canvases on 512 x 512 textures; a 1920 x 1080 output at quality 0
  // needs 480 x 270 of it.
  surface_->PrepareExactCanvas(false, 512, 512, 512, 512, renderer_->GetResourceManager(), 0);
  const unsigned backTexture = surface_->BackCanvas()->TextureName();
  ASSERT_EQ(surface_->BackCanvas()->texture->width, 512);
  auto effect = Effect(kGreen);
  PictureMaterial material(MaterialKind::MaterialKind_Video, 1920, 1080, {Keep(effect)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  EnterPicture(1920, 1080, 0);

  ASSERT_EQ(Run(material, 0), 0);
  ASSERT_EQ(effect->renders.size(), 1u);
  const auto& call = effect->renders[0];
  EXPECT_EQ(call.output.name, backTexture);
  EXPECT_EQ(call.output.allocatedWidth, 512);
  EXPECT_EQ(call.output.contentWidth, 480);
  EXPECT_EQ(call.output.contentHeight, 270);
  EXPECT_EQ(call.width, 1920);
  EXPECT_EQ(call.height, 1080);
  EXPECT_EQ(surface_->ActiveCanvas()->Width(), 1920u);
}

TEST_F(EffectChainRenderTest, GrowthBeyondTheSizeLimitGetsATextureOfTheLimit) {
  renderer_->Settings().maxWidth = 100;
  renderer_->Settings().maxHeight = 90;
  auto effect = Effect(kGreen);
  effect->SetGrowth(40, 40, 40, 40);
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {Keep(effect)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  EnterPicture(64, 64, 2);

  ASSERT_EQ(Run(material), 0);
  ASSERT_EQ(effect->renders.size(), 1u);
  const auto& call = effect->renders[0];
  EXPECT_GE(call.output.allocatedWidth, 100);
  EXPECT_LT(call.output.allocatedWidth, 144);
  EXPECT_GE(call.output.allocatedHeight, 90);
  EXPECT_LT(call.output.allocatedHeight, 144);
  EXPECT_EQ(call.width, 144);
  EXPECT_EQ(call.height, 144);
  const Canvas& out = *surface_->ActiveCanvas();
  EXPECT_EQ(out.Width(), 144u);
  EXPECT_EQ(out.Height(), 144u);
  EXPECT_LE(out.PixelWidth(), static_cast<uint32_t>(call.output.allocatedWidth));
  EXPECT_EQ(call.ints[5], 40);
  EXPECT_EQ(call.ints[8], 40);
}

TEST_F(EffectChainRenderTest, GeneratedContentIsSizedByTheCompositionPlusTheFinalGrowth) {
  auto first = Effect(kRed);
  auto second = Effect(kBlue);
  first->SetGrowth(10, 10, 5, 5);
  second->SetGrowth(3, 7, 2, 4);
  PictureMaterial material(MaterialKind::MaterialKind_TextBox, 200, 100, {Keep(first), Keep(second)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  EnterPicture(200, 100, 2);

  ASSERT_EQ(Run(material, 2, nullptr, zytl::ZyID(), nullptr, 640, 360), 0);
  // Final growth: left 13, right 17, top 7, bottom 9.
  for (const auto* effect : {first.get(), second.get()}) {
    ASSERT_EQ(effect->renders.size(), 1u);
    const auto& call = effect->renders[0];
    EXPECT_TRUE(call.generated);
    EXPECT_EQ(call.width, 640 + 13 + 17);
    EXPECT_EQ(call.height, 360 + 9 + 7);
    const float backAspect = static_cast<float>(call.output.contentWidth) / call.output.contentHeight;
    EXPECT_NEAR(call.pixelAspect, backAspect / (670.0f / 376.0f), 1e-5);
  }
  EXPECT_EQ(first->renders[0].ints[5], 10);
  EXPECT_EQ(second->renders[0].ints[5], 13);
  EXPECT_EQ(second->renders[0].ints[8], 9);
}

TEST_F(EffectChainRenderTest, DisabledAndExpiredEffectsNeitherDrawNorSwap) {
  auto red = Effect(kRed);
  auto green = Effect(kGreen);
  auto gone = Effect(kGreen);
  auto blue = Effect(kBlue);
  auto expiring = MakeEffect(gone);
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64,
                           {Keep(red), Keep(green, false), expiring, Keep(blue)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  expiring.reset();
  EnterPicture(64, 64, 2);

  ASSERT_EQ(Run(material), 0);
  EXPECT_EQ(green->renders.size(), 0u);
  EXPECT_EQ(gone->renders.size(), 0u);
  ASSERT_EQ(red->renders.size(), 1u);
  ASSERT_EQ(blue->renders.size(), 1u);
  // Nothing was exchanged between the two that ran.
  EXPECT_EQ(blue->renders[0].source.name, red->renders[0].output.name);
  EXPECT_EQ(ActivePixels(64, 64), std::vector<RGBA8>(64 * 64, kBlue));
}

// Where the chain ends: its stop ID, the renderer's stop list, or the size
// records. Each case says which of three effects run.
TEST_F(EffectChainRenderTest, TheChainEndsAtItsStopIDTheStopListOrItsLastSizeRecord) {
  struct Case {
    const char* name;
    int stopAt;           // index of the stop ID, -1 none
    int listAt;           // index on the stop list when the sizes are computed, -1 none
    bool listStaysAtRun;  // the stop list still holds it when the chain runs
    std::vector<int> runs;
  };
  const Case cases[] = {
      {"stop ID at effect 2", 1, -1, false, {1, 0, 0}},
      {"stop ID at effect 1", 0, -1, false, {0, 0, 0}},
      {"stop list at effect 2", -1, 1, true, {1, 0, 0}},
      {"stop list at effect 1", -1, 0, true, {0, 0, 0}},
      // Sizes computed with the list, the list emptied afterwards: the chain
      // never reads past the records.
      {"fewer records than effects", -1, 2, false, {1, 1, 0}},
      {"no stop", -1, -1, false, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<DrawingEffect>> plugins = {Effect(kRed), Effect(kGreen), Effect(kBlue)};
    MaterialEffectList effects;
    for (auto& p : plugins) effects.push_back(MakeEffect(p));
    PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, effects);
    renderer_->EffectStopList().clear();
    if (c.listAt >= 0) renderer_->EffectStopList().push_back(effects[static_cast<size_t>(c.listAt)]->ID());
    material.UpdateEffectChainSizes(*renderer_, Matrix4());
    if (!c.listStaysAtRun) renderer_->EffectStopList().clear();
    const CanvasPtr entering = EnterPicture(64, 64, 2);
    const zytl::ZyID stop = c.stopAt >= 0 ? effects[static_cast<size_t>(c.stopAt)]->ID() : zytl::ZyID();

    EXPECT_EQ(Run(material, 2, nullptr, stop), 0);
    for (size_t i = 0; i < plugins.size(); ++i) EXPECT_EQ(static_cast<int>(plugins[i]->renders.size()), c.runs[i]);
    if (c.runs[0] == 0) {
      EXPECT_EQ(surface_->ActiveCanvas(), entering);
    }
  }
  renderer_->EffectStopList().clear();
}

TEST_F(EffectChainRenderTest, AStageRecordResumesAfterTheStoredEffectAndStoresTheAskedOutput) {
  auto first = Effect(kRed);
  auto second = Effect(kBlue);
  second->draw = DrawingEffect::Draw::Border;  // keeps its source visible inside a blue frame
  second->SetGrowth(4, 4, 4, 4);
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {Keep(first), Keep(second)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());

  // The stored output of effect 1: a green 64 x 64 picture.
  auto storedTexture = pendrel::test::MakePatternTexture(64, 64);
  pendrel::test::FillTextureRect(storedTexture->name, 0, 0, 64, 64, kGreen);
  auto stored = std::make_shared<Canvas>(storedTexture);
  stored->SetSize(64, 64, 2);

  // The layer being edited at effect 2: its output is stored.
  auto layer = std::make_shared<kavo::project::AssetLayer>(kavo::project::NewObjectID(), L"Layer", nullptr, 0, 10);
  kavo::lumo::lib::LayerMaterialCache& cache = *renderer_->GetCanvasCache()->GetLayerMaterialCache();
  kavo::lumo::lib::LayerStagePosition edit;
  edit.stage = kavo::lumo::lib::LayerStage_Effect;
  edit.index = 1;
  edit.layer = layer;
  cache.SetEnabled(true);
  cache.BeginEditing(renderer_->Settings(), edit);

  LayerStageRecord stage;
  stage.resume.stage = kavo::lumo::lib::LayerStage_Effect;
  stage.resume.index = 0;
  stage.stageCanvas->canvas = stored;
  stage.store = edit;
  EnterPicture(64, 64, 2);

  ASSERT_EQ(Run(material, 2, &stage), 0);
  EXPECT_EQ(first->renders.size(), 0u);
  ASSERT_EQ(second->renders.size(), 1u);
  EXPECT_EQ(second->renders[0].source.name, storedTexture->name);
  // The stored picture itself is only read.
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(storedTexture->name, 64, 64), std::vector<RGBA8>(64 * 64, kGreen));
  const std::vector<RGBA8> out = ActivePixels(72, 72);
  EXPECT_EQ(out[0], kBlue);
  EXPECT_EQ(out[36 * 72 + 36], kGreen);
  // Effect 2's output went into the stage cache.
  const LayerStageRecord* record = cache.Record(renderer_->Settings());
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->stageCanvas && record->stageCanvas->canvas);
  EXPECT_EQ(record->stageCanvas->canvas->Width(), 72u);

  // A resume point past the records renders the whole chain.
  stage.resume.index = 5;
  EnterPicture(64, 64, 2);
  ASSERT_EQ(Run(material, 2, &stage), 0);
  EXPECT_EQ(first->renders.size(), 1u);
  EXPECT_EQ(second->renders.size(), 2u);
}

TEST_F(EffectChainRenderTest, AFailingEffectPassesItsInputThroughInPlace) {
  auto failing = Effect(kRed);
  failing->draw = DrawingEffect::Draw::Nothing;
  failing->renderResult = -7;
  EXPECT_EQ(PassThroughErrors(failing, 8), 0);
}

// An effect whose render asks for a picture that needs the effect itself
// (its own layer through a grade layer above it, say) is not rendered
// inside its own render: the inner request passes its input through with
// one line, and the outer render goes on.
TEST_F(EffectChainRenderTest, AnEffectAlreadyRenderingIsNotRenderedInsideItself) {
  auto effect = Effect(kRed);
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {Keep(effect)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  std::vector<int32_t> inner;
  // Bounded, so that a chain that does recurse fails here instead of
  // overflowing the stack.
  effect->duringRender = [&] {
    if (effect->renders.size() < 3) inner.push_back(Run(material));
  };
  EnterPicture(64, 64, 2);
  testing::internal::CaptureStderr();
  const int32_t outer = Run(material);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outer, 0);
  EXPECT_EQ(effect->renders.size(), 1u);
  EXPECT_EQ(inner, std::vector<int32_t>{0});
  EXPECT_EQ(said,
            "Effect render refused: 'Growth' is already rendering (it asked for a picture that needs itself); its "
            "input is passed through\n");
  // Rendered again later, as ever.
  effect->duringRender = nullptr;
  EnterPicture(64, 64, 2);
  EXPECT_EQ(Run(material), 0);
  EXPECT_EQ(effect->renders.size(), 2u);
}

// Neither the scissor box nor the write mask that a failing plug-in left
// cuts the copy of its input.
TEST_F(EffectChainRenderTest, AFailingEffectThatLeavesItsStateOnPassesItsWholeInput) {
  for (const int grow : {0, 8}) {
    SCOPED_TRACE(grow);
    auto failing = Effect(kRed);
    failing->draw = DrawingEffect::Draw::Nothing;
    failing->renderResult = -7;
    failing->leaveBlendingOn = true;
    failing->leaveWriteMaskOff = true;
    EXPECT_EQ(PassThroughErrors(failing, grow), 0);
    pendrel::test::ResetGLState();
  }
}

// After the chain the renderer's own draws find the state they expect, so
// its next clear of the back canvas (a drawn quad) clears.
TEST_F(EffectChainRenderTest, TheStateAPlugInLeavesIsPutBackBeforeTheRendererDrawsAgain) {
  zytl::gl::ZyShaderProgram own("void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }",
                                "void main() { gl_FragColor = vec4(1.0); }", false);
  own.Link(false);
  auto careless = Effect(kRed);
  careless->leaveBlendingOn = true;
  careless->leaveWriteMaskOff = true;
  careless->leaveProgram = own.Name();
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {Keep(careless)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  EnterPicture(64, 64, 2);

  ASSERT_EQ(Run(material), 0);
  ASSERT_EQ(careless->renders.size(), 1u);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint blend[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &blend[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
  for (const GLint factor : blend) EXPECT_EQ(factor, GL_ONE);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (const GLboolean channel : mask) EXPECT_EQ(channel, GL_TRUE);
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);

  // Green put into the back texture without drawing, then the clear.
  const auto& backTexture = *surface_->BackCanvas()->texture;
  const std::vector<RGBA8> green(static_cast<size_t>(backTexture.width) * backTexture.height, kGreen);
  glBindTexture(GL_TEXTURE_2D, backTexture.name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, backTexture.width, backTexture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  green.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  surface_->DrawQuad(*renderer_->ShaderStateRef());
  const std::vector<RGBA8> cleared =
      pendrel::test::ReadTextureRGBA8(backTexture.name, backTexture.width, backTexture.height);
  EXPECT_EQ(std::count(cleared.begin(), cleared.end(), kClear), static_cast<long>(green.size()));
}

TEST_F(EffectChainRenderTest, BlendEquationCullingAndDepthTestAPlugInLeavesArePutBack) {
  struct Row {
    const char* name;
    bool equation, culling, depth;
  };
  const Row rows[] = {{"tidy", false, false, false},
                      {"reverse-subtract blending", true, false, false},
                      {"both faces culled", false, true, false},
                      {"depth test never passing", false, false, true}};
  // A renderer draw that blends after the chain: half-transparent white
  // over an opaque red background, into a green texture.
  const auto blendedDraw = [&]() {
    const std::vector<RGBA8> green(16 * 16, kGreen), half(16 * 16, RGBA8{128, 128, 128, 128});
    auto destination = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, 16 * 4,
                                                             green.data(), GL_NEAREST);
    zytl::gl::ZyTexture source(GL_RGBA, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, 16 * 4, half.data(), GL_NEAREST);
    auto frameBuffer = kavo::lumo::lib::MakeFrameBuffer();
    kavo::lumo::lib::DrawTextureIntoTexture(false, 16, 16, destination, source, *frameBuffer,
                                            *renderer_->ShaderStateRef(), 2,
                                            kavo::project::KavoColor(1.0f, 0.0f, 0.0f, 1.0f), false);
    return pendrel::test::ReadTextureRGBA8(destination->name, 16, 16);
  };
  std::vector<RGBA8> tidy;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pendrel::test::ResetGLState();
    auto careless = Effect(kRed);
    careless->leaveBlendEquation = row.equation;
    careless->leaveCulling = row.culling;
    careless->leaveDepthTest = row.depth;
    PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {Keep(careless)});
    material.UpdateEffectChainSizes(*renderer_, Matrix4());
    EnterPicture(64, 64, 2);
    ASSERT_EQ(Run(material), 0);
    ASSERT_EQ(careless->renders.size(), 1u);

    GLint value = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
    EXPECT_EQ(value, GL_FUNC_ADD);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &value);
    EXPECT_EQ(value, GL_FUNC_ADD);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);

    const std::vector<RGBA8> drawn = blendedDraw();
    if (tidy.empty()) {
      tidy = drawn;
      // Half-transparent white over red: (255, 128, 128) opaque.
      EXPECT_NEAR(tidy[0][0], 255, 1);
      EXPECT_NEAR(tidy[0][1], 128, 1);
      EXPECT_EQ(tidy[0][3], 255);
    } else {
      EXPECT_TRUE(drawn == tidy);
    }
  }
}

TEST_F(EffectChainRenderTest, ACancelDuringAnEffectEndsTheChain) {
  auto first = Effect(kRed);
  auto second = Effect(kBlue);
  first->abortOnRender = renderer_.get();
  PictureMaterial material(MaterialKind::MaterialKind_Solid, 64, 64, {Keep(first), Keep(second)});
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  EnterPicture(64, 64, 2);
  EXPECT_EQ(Run(material), 2);
  EXPECT_EQ(second->renders.size(), 0u);
  renderer_->SetRenderAborted(false);
}

}  // namespace
