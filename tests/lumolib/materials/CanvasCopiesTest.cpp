/*
 * Checks CopyToNewCanvas and CopyCanvas against a renderer's resource manager and surface. The
 * tests read texels and texture fields of each copy: texels must equal the source's, pixel and
 * logical sizes must follow the source's quality, and the copy's format comes from the source for
 * CopyCanvas but from the surface for CopyToNewCanvas. After every copy, including one that throws
 * because no canvas can be made, the surface must still be bound with its canvases attached. The
 * fixture resets GL state around each test, so the binding checks see only what that test did.
 */
#include <GL/glew.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/CanvasCopies.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::CopyCanvas;
using kavo::lumo::lib::CopyToNewCanvas;
using kavo::lumo::lib::Renderer;
using zytl::gl::ZyTexture;

constexpr int kSize = 32;

class CanvasCopiesTest : public ::testing::Test {
 protected:
  // Resetting before and after each test keeps a binding left by another test from making
  // ExpectSurfaceBound pass or fail.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // The texture holds the test pattern at size x size texels, and SetSize gives the logical size
  // and quality from which the pixel size follows: logical 32 at quality 2 keeps 32 pixels, while
  // logical 128 at quality 0 gives 32.
  static CanvasPtr PatternCanvas(int size, int32_t quality, uint32_t logical) {
    auto canvas = std::make_shared<Canvas>(pendrel::test::MakePatternTexture(size, size));
    canvas->SetSize(logical, logical, quality);
    return canvas;
  }
  // The surface must be bound with its active canvas attached afterwards.
  void ExpectSurfaceBound() const {
    // Three checks: the bound framebuffer is the surface's, its first colour attachment is the
    // back canvas's texture, and texture unit 0 holds the active canvas's texture.
    EXPECT_EQ(pendrel::test::FramebufferBinding(), surface_->FrameBuffer()->Name());
    EXPECT_EQ(pendrel::test::AttachedName(surface_->FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0),
              surface_->BackCanvas()->TextureName());
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), surface_->ActiveCanvas()->TextureName());
  }

  std::shared_ptr<Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
  std::shared_ptr<kavo::lumo::lib::CanvasSurface> surface_ = renderer_->Surface();
};

TEST_F(CanvasCopiesTest, CopyToNewCanvasIsTexelExactAndLeavesTheSurfaceBound) {
  CanvasPtr source = PatternCanvas(kSize, 2, kSize);
  CanvasPtr copy;
  CopyToNewCanvas(copy, renderer_->GetResourceManager(), *source, *surface_, 2);
  ASSERT_TRUE(copy);
  // A different texture object, so the copy does not share the source's texture.
  EXPECT_NE(copy->Texture(), source->Texture());
  EXPECT_EQ(copy->Texture()->internalFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(copy->PixelWidth(), static_cast<uint32_t>(kSize));
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(copy->TextureName(), kSize, kSize),
            pendrel::test::PatternPixels(kSize, kSize));
  ExpectSurfaceBound();
}

TEST_F(CanvasCopiesTest, QuarterQualityCopyKeepsThePixelSizeAndTheLogicalSize) {
  // A 128 x 128 picture drawn at quality 0 occupies the lower left 32 x 32
  // texels of its texture.
  CanvasPtr source = PatternCanvas(4 * kSize, 0, 4 * kSize);
  // Premise of the test: quality 0 makes the 128-wide logical canvas 32 pixels wide.
  ASSERT_EQ(source->PixelWidth(), static_cast<uint32_t>(kSize));
  CanvasPtr copy;
  CopyToNewCanvas(copy, renderer_->GetResourceManager(), *source, *surface_, 0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Texture()->width, kSize);
  EXPECT_EQ(copy->Texture()->height, kSize);
  EXPECT_EQ(copy->Width(), static_cast<uint32_t>(4 * kSize));
  EXPECT_EQ(copy->Height(), static_cast<uint32_t>(4 * kSize));
  EXPECT_EQ(copy->PixelWidth(), static_cast<uint32_t>(kSize));
  EXPECT_EQ(copy->PixelHeight(), static_cast<uint32_t>(kSize));
  // The expected texels are BlockPattern over the 32 x 32 pixel region only, so the copy must take
  // that region and keep its texture at 32 x 32.
  std::vector<pendrel::test::RGBA8> expected;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) expected.push_back(pendrel::test::BlockPattern(x, y));
  }
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(copy->TextureName(), kSize, kSize), expected);
}

TEST_F(CanvasCopiesTest, CopyCanvasKeepsTheSourceFormatWhileCopyToNewCanvasTakesTheSurfaces) {
  auto half = std::make_shared<Canvas>(
      std::make_shared<ZyTexture>(GL_RGBA16F, kSize, kSize, GL_RGBA, GL_FLOAT, 0, nullptr, GL_LINEAR));
  half->SetSize(kSize, kSize, 2);
  CanvasPtr kept;
  CopyCanvas(kept, renderer_->GetResourceManager(), *half, *surface_, 2);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Texture()->internalFormat, static_cast<uint32_t>(GL_RGBA16F));
  EXPECT_EQ(kept->Texture()->type, static_cast<uint32_t>(GL_FLOAT));
  ExpectSurfaceBound();

  CanvasPtr converted;
  CopyToNewCanvas(converted, renderer_->GetResourceManager(), *half, *surface_, 2);
  EXPECT_EQ(converted->Texture()->internalFormat, static_cast<uint32_t>(GL_RGBA));

  // A second renderer whose surface leads CopyToNewCanvas to GL_RGBA32F, so the format follows the
  // surface passed in.
  auto floatRenderer = pendrel::test::MakeRendererWithGL(1002, 16);
  CanvasPtr source = PatternCanvas(kSize, 2, kSize);
  CanvasPtr wide;
  CopyToNewCanvas(wide, floatRenderer->GetResourceManager(), *source, *floatRenderer->Surface(), 2);
  EXPECT_EQ(wide->Texture()->internalFormat, static_cast<uint32_t>(GL_RGBA32F));
}

TEST_F(CanvasCopiesTest, BothCopiesRebindTheSurfaceWhenNoCanvasCanBeMade) {
  CanvasPtr source = PatternCanvas(kSize, 2, kSize);
  for (bool toNew : {true, false}) {
    SCOPED_TRACE(toNew ? "CopyToNewCanvas" : "CopyCanvas");
    // Starting from the source lets the check below see that CopyToNewCanvas empties the output
    // when it throws.
    CanvasPtr output = source;  // not kept on failure
    try {
      if (toNew) {
        // A null resource manager leaves no way to make a canvas, so both calls must throw the GL
        // exception with this message.
        CopyToNewCanvas(output, nullptr, *source, *surface_, 2);
      } else {
        CopyCanvas(output, nullptr, *source, *surface_, 2);
      }
      ADD_FAILURE() << "no pool, yet a canvas";
    } catch (const zytl::gl::ZyGLexception& error) {
      EXPECT_STREQ(error.what(), "Could not create a Canvas");
    }
    if (toNew) {
      EXPECT_FALSE(output);
    }
    ExpectSurfaceBound();
  }
}

}  // namespace
