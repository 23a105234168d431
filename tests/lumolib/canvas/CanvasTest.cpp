/*
 * Exercises Canvas sizing, construction and copying. The first tests need no GL objects:
 * FakeTexture yields a texture record carrying only a size, and a table of cases checks how
 * SetSize derives scale, pixel size and texture extent from the texture size and a quality level
 * from 0 to 3. Further tests cover refusal of bad arguments, the bits-per-channel format mapping,
 * and swapping or sharing canvas contents. CanvasCopyTest runs real GL copies through two
 * framebuffers it owns, resetting GL state around each test and checking after each copy that both
 * framebuffers end unbound and empty.
 */
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "tests/lumolib/support/GLState.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::MakeFrameBuffer;
using pendrel::test::RGBA8;
using zytl::gl::ZyTexture;
using zytl::gl::ZyTextureImpl;

// A texture record without a GL object: SetSize only reads its size.
std::shared_ptr<ZyTexture> FakeTexture(int32_t width, int32_t height) {
  ZyTextureImpl record;
  record.target = GL_TEXTURE_2D;
  record.internalFormat = GL_RGBA;
  record.width = width;
  record.height = height;
  return std::make_shared<ZyTexture>(record);
}

TEST(CanvasTest, SetSizeFitsThePictureIntoTheTextureAtTheQualityFactor) {
  // Each row gives texture size, picture size and quality, then the expected scale, pixel size and
  // extents. Quality 0 to 3 gives scale 0.25, 0.5, 1 and 1, lowered when the result does not fit
  // the texture: 240x270 at quality 0 would be 480 wide, so scale 0.125 gives 240x135 pixels and
  // extents 240/240 = 1.0 and 135/270 = 0.5. Extent is pixel size over texture size, e.g. 480/512.
  struct Case {
    int32_t textureW, textureH;
    uint32_t width, height;
    int32_t quality;
    float scale;
    uint32_t pixelW, pixelH;
    float uExtent, vExtent;
  } cases[] = {
      {1920, 1080, 1920, 1080, 0, 0.25f, 480, 270, 0.25f, 0.25f},
      {1920, 1080, 1920, 1080, 1, 0.5f, 960, 540, 0.5f, 0.5f},
      {1920, 1080, 1920, 1080, 2, 1.0f, 1920, 1080, 1.0f, 1.0f},
      {1920, 1080, 1920, 1080, 3, 1.0f, 1920, 1080, 1.0f, 1.0f},
      // A texture smaller than the picture lowers the resolution.
      {960, 1080, 1920, 1080, 2, 0.5f, 960, 540, 1.0f, 0.5f},
      // A texture that holds the reduced picture keeps the quality's size;
      // one smaller than that gives what fits.
      {512, 512, 1920, 1080, 0, 0.25f, 480, 270, 480.0f / 512.0f, 270.0f / 512.0f},
      {480, 270, 1920, 1080, 0, 0.25f, 480, 270, 1.0f, 1.0f},
      {960, 540, 1920, 1080, 1, 0.5f, 960, 540, 1.0f, 1.0f},
      {240, 270, 1920, 1080, 0, 0.125f, 240, 135, 1.0f, 0.5f},
      // Half away from zero: 201 x 0.5 = 100.5 -> 101.
      {256, 256, 201, 3, 1, 0.5f, 101, 2, 101.0f / 256.0f, 2.0f / 256.0f},
      {128, 128, 101, 101, 1, 0.5f, 51, 51, 51.0f / 128.0f, 51.0f / 128.0f},
      // A zero picture size passes over its ratio.
      {64, 64, 0, 0, 0, 0.25f, 0, 0, 0.0f, 0.0f},
      {64, 64, 0, 0, 1, 0.5f, 0, 0, 0.0f, 0.0f},
      {64, 64, 0, 0, 2, 1.0f, 0, 0, 0.0f, 0.0f},
      {64, 64, 0, 0, 3, 1.0f, 0, 0, 0.0f, 0.0f},
      {64, 64, 0, 32, 2, 1.0f, 0, 32, 0.0f, 0.5f},
      // A texture record without storage gives zero extents, never NaN.
      {0, 0, 10, 10, 2, 0.0f, 0, 0, 0.0f, 0.0f},
      {0, 0, 0, 0, 2, 1.0f, 0, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.textureW) + "x" + std::to_string(c.textureH) + " <- " + std::to_string(c.width) +
                 "x" + std::to_string(c.height) + " q" + std::to_string(c.quality));
    Canvas canvas(FakeTexture(c.textureW, c.textureH));
    // Nonzero offsets are planted so the test sees that SetSize resets both to zero.
    canvas.offsetX = 7.0f;
    canvas.offsetY = -3.0f;
    canvas.SetSize(c.width, c.height, c.quality);
    EXPECT_EQ(canvas.Width(), c.width);
    EXPECT_EQ(canvas.Height(), c.height);
    EXPECT_FLOAT_EQ(canvas.scale, c.scale);
    EXPECT_EQ(canvas.PixelWidth(), c.pixelW);
    EXPECT_EQ(canvas.PixelHeight(), c.pixelH);
    EXPECT_FLOAT_EQ(canvas.TextureExtent()[0], c.uExtent);
    EXPECT_FLOAT_EQ(canvas.TextureExtent()[1], c.vExtent);
    // The zero-size rows would give 0/0, so the raw fields are checked for NaN as well as the
    // accessor.
    EXPECT_FALSE(std::isnan(canvas.uExtent) || std::isnan(canvas.vExtent));
    EXPECT_EQ(canvas.offsetX, 0.0f);
    EXPECT_EQ(canvas.offsetY, 0.0f);
  }
}

TEST(CanvasTest, QualityOutsideTheTableIsRefusedBeforeAnythingChanges) {
  Canvas canvas(FakeTexture(64, 64));
  // A valid size first, so the refusals can be seen to keep 40 wide and 30 pixels high; quality 2
  // keeps scale 1.
  canvas.SetSize(40, 30, 2);
  for (int32_t quality : {-1, 4, 1000}) {
    EXPECT_THROW(canvas.SetSize(10, 10, quality), std::out_of_range);
    EXPECT_EQ(canvas.Width(), 40u);
    EXPECT_EQ(canvas.PixelHeight(), 30u);
  }
}

TEST(CanvasTest, ACanvasNeedsATextureAndAPoolThatGivesOne) {
  EXPECT_THROW(Canvas(nullptr), std::invalid_argument);
  try {
    // Without a pool no texture can be had, so MakePooledCanvas throws a ZyGLexception with the
    // message and code checked below.
    kavo::lumo::lib::MakePooledCanvas(nullptr, 16, 16, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE);
    FAIL() << "no exception";
  } catch (const zytl::gl::ZyGLexception& e) {
    EXPECT_STREQ(e.what(), "Could not create a Canvas");
    EXPECT_EQ(e.Code(), 1285);
  }
  kavo::lumo::lib::ResourcePool pool(int64_t{64} << 20, int64_t{16} << 20, 16);
  // The texture takes the requested 20x10 and internal format, while the canvas starts with scale
  // 1 and no picture size until SetSize is called.
  CanvasPtr made = kavo::lumo::lib::MakePooledCanvas(&pool, 20, 10, GL_RGBA16F, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  ASSERT_TRUE(made->Texture());
  EXPECT_EQ(made->Texture()->internalFormat, static_cast<uint32_t>(GL_RGBA16F));
  EXPECT_EQ(made->Texture()->width, 20);
  EXPECT_EQ(made->scale, 1.0f);
  EXPECT_EQ(made->Width(), 0u);
  EXPECT_EQ(made->PixelWidth(), 0u);
}

TEST(CanvasTest, BitDepthCodesMapToInternalFormats) {
  using kavo::lumo::lib::InternalFormatForBitsPerChannel;
  // Only the three codes 1000 to 1002 are accepted; their neighbours, zero and a negative code all
  // throw runtime_error with one fixed message.
  EXPECT_EQ(InternalFormatForBitsPerChannel(1000), static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(InternalFormatForBitsPerChannel(1001), static_cast<uint32_t>(GL_RGBA16F));
  EXPECT_EQ(InternalFormatForBitsPerChannel(1002), static_cast<uint32_t>(GL_RGBA32F));
  for (int32_t code : {999, 1003, 0, -1000}) {
    try {
      InternalFormatForBitsPerChannel(code);
      FAIL() << code;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unsupported BPC");
    }
  }
}

TEST(CanvasTest, SwapContentsExchangesEveryFieldAndAssignToShares) {
  auto a = std::make_shared<Canvas>(FakeTexture(64, 64));
  auto b = std::make_shared<Canvas>(FakeTexture(32, 16));
  // a at quality 1 is 64x64 at scale 0.5, so 32x32 pixels; b at quality 2 on a 32x16 texture is
  // 30x10 pixels at scale 1.
  a->SetSize(64, 64, 1);
  b->SetSize(30, 10, 2);
  b->offsetX = 2.0f;
  const auto textureA = a->Texture();
  const auto textureB = b->Texture();
  // Every field moves, offsets included: a now reports b's width 30 and offset 2.0, b reports a's
  // pixel width 32 and scale 0.5.
  a->SwapContents(*b);
  EXPECT_EQ(a->Texture(), textureB);
  EXPECT_EQ(b->Texture(), textureA);
  EXPECT_EQ(a->Width(), 30u);
  EXPECT_EQ(a->offsetX, 2.0f);
  EXPECT_EQ(b->PixelWidth(), 32u);
  EXPECT_EQ(b->scale, 0.5f);

  Canvas c(FakeTexture(8, 8));
  // AssignTo copies a's fields into c, and c then shares a's texture instead of keeping its own
  // 8x8 one.
  a->AssignTo(c);
  EXPECT_EQ(c.Texture(), textureB);
  EXPECT_EQ(c.Width(), 30u);
  EXPECT_EQ(c.PixelHeight(), 10u);
  EXPECT_EQ(c.uExtent, a->uExtent);
}

class CanvasCopyTest : public ::testing::Test {
 protected:
  // Reset on both sides so one test's bindings cannot leak into the next.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Framebuffers end unbound with nothing attached.
  void ExpectCopyEndedClean() {
    EXPECT_EQ(pendrel::test::FramebufferBinding(GL_DRAW_FRAMEBUFFER_BINDING), 0u);
    EXPECT_EQ(pendrel::test::FramebufferBinding(GL_READ_FRAMEBUFFER_BINDING), 0u);
    // The wrappers' recorded targets must return to GL_FRAMEBUFFER after a copy has used them as
    // draw and read framebuffers.
    EXPECT_EQ(drawFb_->Target(), static_cast<uint32_t>(GL_FRAMEBUFFER));
    EXPECT_EQ(readFb_->Target(), static_cast<uint32_t>(GL_FRAMEBUFFER));
    EXPECT_FALSE(drawFb_->TextureAt(GL_COLOR_ATTACHMENT0));
    EXPECT_FALSE(readFb_->TextureAt(GL_COLOR_ATTACHMENT0));
    EXPECT_FALSE(readFb_->RenderBufferAt(GL_COLOR_ATTACHMENT0));
    // Asks GL itself, not only the wrappers' records, whether anything is still attached.
    EXPECT_EQ(pendrel::test::AttachedName(drawFb_->Name(), GL_COLOR_ATTACHMENT0), 0u);
    EXPECT_EQ(pendrel::test::AttachedName(readFb_->Name(), GL_COLOR_ATTACHMENT0), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  std::shared_ptr<zytl::gl::ZyFrameBuffer> drawFb_ = MakeFrameBuffer();
  std::shared_ptr<zytl::gl::ZyFrameBuffer> readFb_ = MakeFrameBuffer();
};

TEST_F(CanvasCopyTest, CopyFromCanvasScalesDownAtQuality0AndCopiesTexelForTexelAtQuality2) {
  Canvas source(pendrel::test::MakePatternTexture(64, 64));
  source.SetSize(64, 64, 2);
  // Marked valid so the test can see which side of a copy loses valid mipmaps.
  source.Texture()->mipmapsValid = true;
  const std::vector<RGBA8> pattern = pendrel::test::PatternPixels(64, 64);

  Canvas quarter(pendrel::test::MakePatternTexture(64, 64));  // overwritten where the copy lands
  quarter.Texture()->mipmapsValid = true;
  // Quality 0 gives scale 0.25, so the 64x64 source lands in the first 16x16 texels and uExtent is
  // 16/64 = 0.25.
  quarter.CopyFromCanvas(source, *drawFb_, *readFb_, 0);
  ExpectCopyEndedClean();
  EXPECT_EQ(quarter.PixelWidth(), 16u);
  EXPECT_EQ(quarter.PixelHeight(), 16u);
  EXPECT_FLOAT_EQ(quarter.uExtent, 0.25f);
  EXPECT_FALSE(quarter.Texture()->mipmapsValid);  // written through a draw binding
  EXPECT_TRUE(source.Texture()->mipmapsValid);    // read binding leaves it alone
  {
    const std::vector<RGBA8> pixels = pendrel::test::ReadTextureRGBA8(quarter.TextureName(), 64, 64);
    // Each destination texel samples the middle of a uniform 4x4 block.
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Destination texel (x, y) must match the pattern at (4x, 4y), the first texel of the
        // block it came from.
        ASSERT_EQ(pixels[static_cast<size_t>(y) * 64 + x], pendrel::test::BlockPattern(x * 4, y * 4))
            << x << "," << y;
      }
    }
    // Outside the occupied part the texture keeps what it held.
    EXPECT_EQ(pixels[static_cast<size_t>(40) * 64 + 40], pattern[static_cast<size_t>(40) * 64 + 40]);
  }

  Canvas full(pendrel::test::MakePatternTexture(64, 64));
  {
    // Start from another picture so the copy has something to replace.
    Canvas blank(std::make_shared<ZyTexture>(GL_RGBA, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR));
    blank.SetSize(64, 64, 2);
    full.CopyFromCanvas(blank, *drawFb_, *readFb_, 2);
  }
  // Quality 2 copies at scale 1, so the source pattern must come back texel for texel over the
  // blank contents just written.
  full.CopyFromCanvas(source, *drawFb_, *readFb_, 2);
  ExpectCopyEndedClean();
  EXPECT_EQ(full.PixelWidth(), 64u);
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(full.TextureName(), 64, 64), pattern);
}

TEST_F(CanvasCopyTest, BadQualityIsRefusedBeforeAnyGLCall) {
  Canvas source(pendrel::test::MakePatternTexture(32, 32));
  source.SetSize(32, 32, 2);
  Canvas target(pendrel::test::MakePatternTexture(32, 32));
  target.SetSize(8, 8, 2);
  // A binding planted beforehand survives.
  glBindFramebuffer(GL_FRAMEBUFFER, drawFb_->Name());
  // Quality 4 and -1 lie outside 0 to 3 and throw before any binding, attachment or size change.
  EXPECT_THROW(target.CopyFromCanvas(source, *drawFb_, *readFb_, 4), std::out_of_range);
  EXPECT_THROW(target.CopyFromCanvas(source, *drawFb_, *readFb_, -1), std::out_of_range);
  EXPECT_EQ(pendrel::test::FramebufferBinding(), drawFb_->Name());
  EXPECT_EQ(target.Width(), 8u);
  EXPECT_FALSE(readFb_->TextureAt(GL_COLOR_ATTACHMENT0));
}

TEST_F(CanvasCopyTest, CopyFromRenderBufferResolvesFourSamplesAtQuality3) {
  GLint maxSamples = 0;
  // Resolving four samples needs an implementation that supports at least four; the test stops
  // otherwise.
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  ASSERT_GE(maxSamples, 4);
  // Mode 1 is four samples.
  auto renderBuffer = std::make_shared<zytl::gl::ZyRenderBuffer>(1, GL_RGBA8, 64, 64);
  ASSERT_EQ(renderBuffer->AllocatedSamples(), 4);
  {
    // Left half red, right half green, every sample.
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    // A temporary framebuffer holds the multisample renderbuffer so it can be cleared directly.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderBuffer->name);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 64, 64);
    // Two scissored clears paint the halves; a clear writes every sample of a pixel, so the
    // resolved colour is exact at each texel.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 32, 64);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(32, 0, 32, 64);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Scissor and clear colour go back to their defaults, since the scissor test also clips
    // framebuffer blits.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
  }
  // The target texture starts with no data and no size set; the copy gives it the renderbuffer's
  // 64x64.
  Canvas target(std::make_shared<ZyTexture>(GL_RGBA8, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR));
  target.CopyFromRenderBuffer(renderBuffer, *drawFb_, *readFb_, 3);
  ExpectCopyEndedClean();
  EXPECT_EQ(target.Width(), 64u);
  EXPECT_EQ(target.PixelWidth(), 64u);
  const std::vector<RGBA8> pixels = pendrel::test::ReadTextureRGBA8(target.TextureName(), 64, 64);
  // Strides of 7 and 5 sample texels on both sides of the boundary at x = 32.
  for (int y = 0; y < 64; y += 7) {
    for (int x = 0; x < 64; x += 5) {
      const RGBA8 expected = x < 32 ? RGBA8{255, 0, 0, 255} : RGBA8{0, 255, 0, 255};
      ASSERT_EQ(pixels[static_cast<size_t>(y) * 64 + x], expected) << x << "," << y;
    }
  }
}

}  // namespace
