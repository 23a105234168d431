/*
 * Checks several Renderer services on a renderer built with GL: the pooled scratch vertex buffer,
 * clamped render buffers, fog settings, the end of shadow runs, the fallback environment canvas
 * and the offline placeholder texture. Every test starts and ends with a GL state reset. Several
 * tests also check that a service leaves the surface's framebuffer attachment, texture binding or
 * blend state as it found them.
 */
#include <GL/glew.h>

#include <QImage>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/timeline/CompositionRenderSettings.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::AbstractMaterial;
using kavo::lumo::lib::Renderer;
using kavo::lumo::lib::ShadowRunMember;
using kavo::project::CompositionRenderSettings;
using kavo::project::KavoColor;

class RendererServicesTest : public ::testing::Test {
 protected:
  // The reset runs after `renderer_` is built, because member initialisers run before SetUp.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Built with code 1000 and 64 as its second argument. The offline test shows that code 1000
  // gives GL_RGBA textures and 1001 gives GL_RGBA16F.
  std::shared_ptr<Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
};

TEST_F(RendererServicesTest, TheScratchVertexBufferIsTakenFromThePoolOnce) {
  // The pool's usage is read before and after, so the test shows that the first call takes at
  // least kScratchVertexBufferBytes and the second takes nothing.
  const int64_t before = renderer_->GetResourcePool()->InUseBytes();
  auto first = renderer_->GetScratchVertexBuffer();
  ASSERT_TRUE(first);
  EXPECT_GE(first->ByteSize(), Renderer::kScratchVertexBufferBytes);
  const int64_t afterFirst = renderer_->GetResourcePool()->InUseBytes();
  EXPECT_GE(afterFirst - before, Renderer::kScratchVertexBufferBytes);
  EXPECT_EQ(renderer_->GetScratchVertexBuffer(), first);
  EXPECT_EQ(renderer_->GetResourcePool()->InUseBytes(), afterFirst);
}

TEST_F(RendererServicesTest, RenderBuffersAreClampedToTheMaximumSize) {
  renderer_->Settings().maxWidth = 4096;
  renderer_->Settings().maxHeight = 2160;
  // Each axis is clamped on its own: 5000 becomes 4096 and 3000 becomes 2160, while 300 by 200
  // fits and is left alone.
  auto clamped = renderer_->GetRenderBuffer(0, GL_RGBA8, 5000, 3000, 1);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->width, 4096);
  EXPECT_EQ(clamped->height, 2160);
  auto small = renderer_->GetRenderBuffer(0, GL_RGBA8, 300, 200, 1);
  EXPECT_EQ(small->width, 300);
  EXPECT_EQ(small->height, 200);
}

TEST_F(RendererServicesTest, FogSwitchedOffKeepsItsOtherValues) {
  CompositionRenderSettings on;
  on.SetFogEnabled(true);
  on.SetFogFalloff(CompositionRenderSettings::FogFalloff_Exponential);
  on.SetFogColor(KavoColor(0.25f, 0.5f, 0.75f, 1.0f));
  on.SetFogDensity(0.3f);
  on.SetFogNearDistance(10.0f);
  on.SetFogFarDistance(500.0f);
  renderer_->ApplyCompositionRenderSettings(on, 25.0);
  EXPECT_TRUE(renderer_->FogRef()->enabled);

  CompositionRenderSettings off;
  off.SetFogEnabled(false);
  off.SetFogDensity(0.9f);
  off.SetFogNearDistance(1.0f);
  off.SetFogFarDistance(2.0f);
  off.SetFogColor(KavoColor(1.0f, 0.0f, 0.0f, 1.0f));
  // The density, distances and colour differ from `on`. With fog disabled, none of them is copied,
  // and the earlier falloff, colour, density and distances remain.
  renderer_->ApplyCompositionRenderSettings(off, 25.0);
  const auto& fog = *renderer_->FogRef();
  EXPECT_FALSE(fog.enabled);
  EXPECT_EQ(fog.falloff, CompositionRenderSettings::FogFalloff_Exponential);
  EXPECT_TRUE(fog.color == KavoColor(0.25f, 0.5f, 0.75f, 1.0f));
  EXPECT_FLOAT_EQ(fog.density, 0.3f);
  EXPECT_FLOAT_EQ(fog.nearDistance, 10.0f);
  EXPECT_FLOAT_EQ(fog.farDistance, 500.0f);
}

TEST_F(RendererServicesTest, ShadowRunsEndAtAnotherMaterialANonCasterOrTheFlushInterval) {
  // The material pointers are only compared, never dereferenced.
  const auto* m = reinterpret_cast<const AbstractMaterial*>(0x1000);
  const auto* n = reinterpret_cast<const AbstractMaterial*>(0x2000);
  const ShadowRunMember cast{m, true};
  struct Case {
    const char* what;
    std::vector<ShadowRunMember> lists;
    int64_t first;
    int64_t flushInterval;
    int64_t last;
  } cases[] = {
      {"one list", {cast}, 0, 32, 0},
      {"run to the end", {cast, cast, cast}, 0, 32, 2},
      {"another material", {cast, cast, {n, true}, cast}, 0, 32, 1},
      {"a list that casts no shadow", {cast, {m, false}, cast}, 0, 32, 0},
      {"from the middle", {{n, true}, cast, cast, cast}, 1, 32, 3},
      {"capped at the interval", std::vector<ShadowRunMember>(10, cast), 0, 3, 3},
      {"interval 0", std::vector<ShadowRunMember>(4, cast), 2, 0, 2},
      {"negative interval counts as 0", std::vector<ShadowRunMember>(4, cast), 1, -5, 1},
      {"out of range", {cast}, 3, 32, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer_->Settings().flushInterval = c.flushInterval;
    EXPECT_EQ(renderer_->LastListOfShadowRun(c.lists, c.first), c.last);
  }
}

TEST_F(RendererServicesTest, WithoutAnEnvironmentImageTheCanvasIsOpaqueBlack) {
  auto surface = renderer_->Surface();
  // Additive blending left on must not tint the canvas, and the blend state must still be enabled
  // at the end.
  glEnable(GL_BLEND);  // a blend state left on by a pass must not matter
  glBlendFunc(GL_ONE, GL_ONE);
  // Empty path, and a path that cannot be loaded.
  for (const std::wstring& path : {std::wstring(), std::wstring(L"/no/such/environment.png")}) {
    renderer_->SetEnvironmentImagePath(path);
    auto canvas = renderer_->GetEnvironmentImageCanvas();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->Width(), 100u);
    EXPECT_EQ(canvas->Height(), 100u);
    EXPECT_EQ(canvas->PixelWidth(), 100u);
    const auto pixels = pendrel::test::ReadTextureRGBA8(canvas->TextureName(), 100, 100);
    size_t black = 0;
    for (const auto& p : pixels) black += p == pendrel::test::RGBA8{0, 0, 0, 255};
    EXPECT_EQ(black, pixels.size());
    // The surface is as it was: back canvas attached, active texture bound.
    EXPECT_EQ(pendrel::test::AttachedName(surface->FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0),
              surface->BackCanvas()->TextureName());
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), surface->ActiveCanvas()->TextureName());
    // The canvas has its own texture; the surface's back canvas is not drawn into.
    EXPECT_NE(canvas->Texture(), surface->BackCanvas()->Texture());
  }
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(RendererServicesTest, TheOfflinePlaceholderHoldsTheOfflinePictureAtTheSurfacesBitDepth) {
  const int w = kavo::project::AbstractAsset::OfflineWidth();
  const int h = kavo::project::AbstractAsset::OfflineHeight();
  for (int32_t code : {1000, 1001}) {
    SCOPED_TRACE(code);
    auto renderer = pendrel::test::MakeRendererWithGL(code, 32);
    ASSERT_TRUE(renderer->OfflineImage());
    renderer->CreateOfflinePlaceholderTexture();
    auto texture = renderer->OfflineTexture();
    ASSERT_TRUE(texture);
    // The texture's internal format follows the renderer's code: 1000 gives GL_RGBA and 1001 gives
    // GL_RGBA16F.
    EXPECT_EQ(texture->internalFormat, static_cast<uint32_t>(code == 1000 ? GL_RGBA : GL_RGBA16F));
    EXPECT_EQ(texture->width, w);
    EXPECT_EQ(texture->height, h);
    const QImage& image = *renderer->OfflineImage();
    // Read back as 8-bit RGBA and compared exactly with the QImage, pixel by pixel. The matches
    // are counted, so a failure reports one number.
    const auto pixels = pendrel::test::ReadTextureRGBA8(texture->name, w, h);
    size_t same = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const QRgb expected = image.pixel(x, y);
        // Image row y is read from texture row y.
        const auto& got = pixels[static_cast<size_t>(y * w + x)];
        same += got == pendrel::test::RGBA8{static_cast<uint8_t>(qRed(expected)),
                                            static_cast<uint8_t>(qGreen(expected)),
                                            static_cast<uint8_t>(qBlue(expected)),
                                            static_cast<uint8_t>(qAlpha(expected))};
      }
    }
    EXPECT_EQ(same, static_cast<size_t>(w * h));
  }
}

}  // namespace
