/*
 * Writes a ten-frame lossless clip whose pixels come from ClipPixel into a temporary directory,
 * opens it as a MediaAsset and decodes frames with DecodeFrameToCanvas, comparing read-back texels
 * with Expected. The bool parameter runs the suite once with an alpha channel and once opaque, and
 * feeds both the writer and the expectations. SetUp resets GL state, writes the clip and opens the
 * asset before building the renderer whose decoder state Decode uses; Decode also writes the
 * decoded size into width_ and height_, which each test reads after the call.
 */
#include <GL/glew.h>

#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/media/DecodeFrameToCanvas.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::DecodeFrameToCanvas;
using kavo::project::MediaAsset;
using pendrel::test::RGBA8;

// With an odd width the halves are uneven: kClipWidth / 2 is 18, so columns 18 to 36 form the
// half-transparent right half.
constexpr int32_t kClipWidth = 37;  // odd: rows of 148 bytes
constexpr int32_t kClipHeight = 20;

// Frame number in blue and green, the top half redder than the bottom;
// with alpha, the right half is half transparent.
std::array<uint8_t, 4> ClipPixel(bool alpha, int32_t frame, int32_t x, int32_t y) {
  const uint8_t a = alpha && x >= kClipWidth / 2 ? 128 : 255;
  // Channels come out in blue, green, red, alpha order; for frames 0 to 9 blue runs 10 to 190 and
  // green 250 to 70, so nothing wraps. Frame 4 in the top right with alpha gives {90, 170, 200,
  // 128}.
  return {static_cast<uint8_t>(20 * frame + 10), static_cast<uint8_t>(250 - 20 * frame),
          static_cast<uint8_t>(y < kClipHeight / 2 ? 200 : 40), a};
}

// Premultiplied, as the reader hands frames with alpha over.
RGBA8 Expected(bool alpha, int32_t frame, int32_t x, int32_t y) {
  const auto p = ClipPixel(alpha, frame, x, y);
  // Adding 127 before dividing by 255 rounds to nearest, and leaves opaque channels unchanged; red
  // 200 at alpha 128 gives 25727 / 255 = 100, so the frame 4 example becomes {100, 85, 45, 128}.
  auto mul = [&](uint8_t c) { return static_cast<uint8_t>((c * p[3] + 127) / 255); };
  return {mul(p[2]), mul(p[1]), mul(p[0]), p[3]};
}

class VideoFileDecodeTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    path_ = dir_.File("clip.mkv");
    // Ten frames at rate 25, the rate Decode and FrameCount use; alpha is written only when the
    // parameter is true.
    ASSERT_TRUE(kavo::project::testing::WriteLosslessClip(
        path_, kClipWidth, kClipHeight, 10, 25, GetParam(),
        [alpha = GetParam()](int32_t f, int32_t x, int32_t y) { return ClipPixel(alpha, f, x, y); }));
    asset_ = MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(path_));
    renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Takes destination by reference because the decoder may put a new canvas there; returns 0 for a
  // decoded frame and 1 for one outside the clip.
  int32_t Decode(int32_t frame, CanvasPtr& destination) {
    return DecodeFrameToCanvas(*renderer_->DecoderState(), kClipWidth, kClipHeight, asset_, 25.0, frame, destination,
                               width_, height_);
  }

  pendrel::test::TempDir dir_;
  std::string path_;
  std::shared_ptr<MediaAsset> asset_;
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

TEST_P(VideoFileDecodeTest, FramesOfAWrittenClipLeaveTheirColoursInTheActiveCanvas) {
  const bool alpha = GetParam();
  ASSERT_TRUE(asset_->VideoStream());
  EXPECT_EQ(asset_->VideoStream()->FrameCount(25.0), 10);
  EXPECT_EQ(asset_->VideoStream()->Alpha() != 0, alpha);
  for (int32_t frame : {0, 4, 9}) {
    SCOPED_TRACE(frame);
    CanvasPtr destination = renderer_->Surface()->ActiveCanvas();
    ASSERT_EQ(Decode(frame, destination), 0);
    EXPECT_EQ(destination, renderer_->Surface()->ActiveCanvas());
    EXPECT_EQ(width_, kClipWidth);
    EXPECT_EQ(height_, kClipHeight);
    const auto texels = pendrel::test::ReadTextureRGBA8(destination->TextureName(), 64, 64);
    int32_t wrong = 0;
    for (int32_t y = 0; y < kClipHeight; ++y)
      for (int32_t x = 0; x < kClipWidth; ++x)
        if (texels[static_cast<size_t>(y) * 64 + x] != Expected(alpha, frame, x, kClipHeight - 1 - y)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

TEST_P(VideoFileDecodeTest, FramesOutsideTheClipLeaveTheDestinationAlone) {
  CanvasPtr active = renderer_->Surface()->ActiveCanvas();
  const auto before = pendrel::test::ReadTextureRGBA8(active->TextureName(), 64, 64);
  // Frame 10 is one past the last frame and -1 lies before the first; both must leave the pointer
  // and, checked after the loop, every texel alone.
  for (int32_t frame : {10, -1}) {
    SCOPED_TRACE(frame);
    CanvasPtr destination = active;
    EXPECT_EQ(Decode(frame, destination), 1);
    EXPECT_EQ(destination, active);
  }
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(active->TextureName(), 64, 64), before);
}

TEST_P(VideoFileDecodeTest, QualityZeroReadsAQuarterAndDrawsItFourTimesLarger) {
  renderer_->Settings().qualityIndex = 0;
  // Runs with the surface's active canvas and with a separate 8 by 8 pooled canvas; both get
  // replaced, and only the first becomes the surface's active canvas.
  for (bool active : {true, false}) {
    SCOPED_TRACE(active);
    CanvasPtr surfaceCanvas = renderer_->Surface()->ActiveCanvas();
    CanvasPtr destination = active ? surfaceCanvas
                                   : kavo::lumo::lib::MakePooledCanvas(renderer_->GetResourcePool().get(), 8, 8,
                                                                       GL_RGBA, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    const CanvasPtr old = destination;
    ASSERT_EQ(Decode(7, destination), 0);
    EXPECT_EQ(width_, 10);  // 37 / 4, rounded up
    EXPECT_EQ(height_, 5);
    ASSERT_NE(destination, old);
    EXPECT_EQ(destination->Width(), 40u);
    EXPECT_EQ(destination->Height(), 20u);
    EXPECT_EQ(destination->PixelWidth(), 10u);
    EXPECT_EQ(destination->PixelHeight(), 5u);
    EXPECT_EQ(renderer_->Surface()->ActiveCanvas() == destination, active);
    // The top and bottom halves keep their red, the frame its blue.
    const auto& texture = destination->texture;
    const auto texels = pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height);
    // Rows 4 and 0 are the top and bottom of five, away from the red change at source row 10, and
    // column 0 is opaque even with alpha; blue for frame 7 is 20 * 7 + 10 = 150.
    const RGBA8 top = texels[static_cast<size_t>(4) * texture->width + 0];
    const RGBA8 bottom = texels[0];
    EXPECT_EQ(top[0], 200);
    EXPECT_EQ(bottom[0], 40);
    EXPECT_EQ(top[2], 150);
  }
}

INSTANTIATE_TEST_SUITE_P(Alpha, VideoFileDecodeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithAlpha" : "Opaque"; });

}  // namespace
