/*
 * Drives DecodeFrameToCanvas, which turns one video frame of a media asset into a canvas texture,
 * through a ScriptedMediaReader that counts its calls and records what it was last asked for. The
 * fixture builds a renderer with a chosen channel depth and surface size and attaches a fresh
 * reader to each new asset. Decode sends a frame to the surface's active canvas or to a given
 * destination, and keeps the canvas that ends up drawn and the decoded size. FrameIsInCanvas then
 * reads that texture back and compares every occupied texel with the reader's pixel function. The
 * cases cover frames out of range, unusable readers, padded and blue-first rows, quarter-size
 * reads, hardware decoding and its cache, prefetched CPU frames and textures, and the choice of
 * decode type, program and request flags.
 */
#include <GL/glew.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyPixelBufferWrite.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/media/DecodeFrameToCanvas.h"
#include "modules/lumo/lumolib/media/TimelineDecoderState.h"
#include "modules/lumo/lumolib/media/VideoDecodeChoices.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "platform/time/Clock.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/ScriptedMediaReader.h"
#include "tests/support/Pixels.h"
#include "tests/support/SharedContextThread.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::DecodeFrameToCanvas;
using kavo::lumo::lib::Renderer;
using kavo::lumo::lib::TimelineDecoderState;
using kavo::project::MediaAsset;
using kavo::project::MediaVideoStream;
using pendrel::test::RGBA8;
using pendrel::test::ScriptedMediaReader;

using PixelFn = std::function<std::array<uint8_t, 4>(int32_t, int32_t, int32_t)>;

// The frame's top row lands at the top (highest GL row) of the canvas's
// occupied part; `step` is the decoded pixel's size in frame pixels.
::testing::AssertionResult FrameIsInCanvas(const Canvas& canvas, int32_t frame, int32_t width, int32_t height,
                                           int32_t step, const PixelFn& pixel) {
  // The whole texture is read, occupied or not, so texel rows are stepped by the texture's width
  // rather than by the frame's.
  const auto& texture = canvas.texture;
  const auto texels = pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // GL row 0 is the bottom, so texel row y holds frame row height-1-y; step scales back to the
      // full-size frame, e.g. with step 4 texel (1, 0) of a 270-row read comes from frame pixel
      // (4, 1076).
      const auto p = pixel(frame, x * step, (height - 1 - y) * step);
      // The pixel function yields blue, green, red, alpha, as the prefetch texture below is
      // uploaded with GL_BGRA; the canvas holds red first, so bytes 0 and 2 swap.
      const RGBA8 want{p[2], p[1], p[0], p[3]};
      const RGBA8 got = texels[static_cast<size_t>(y) * texture->width + x];
      // Exact match, no tolerance: the first differing texel fails with both values.
      if (got != want)
        return ::testing::AssertionFailure()
               << "texel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << "," << int(got[2])
               << "," << int(got[3]) << " instead of " << int(want[0]) << "," << int(want[1]) << ","
               << int(want[2]) << "," << int(want[3]);
    }
  return ::testing::AssertionSuccess();
}

// Each test calls MakeRenderer and then MakeAsset before Decode; both leave their results in the
// members below.
class DecodeFrameTest : public ::testing::Test {
 protected:
  // GL state is reset on both sides so bindings and unpack settings left by one test cannot pass
  // or fail another's checks.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  void MakeRenderer(int32_t bits = 1000, int32_t width = 64, int32_t height = 64) {
    kavo::lumo::LumoRendererOptions options;
    options.bitsPerChannel = bits;
    options.surfaceWidth = width;
    options.surfaceHeight = height;
    // Room for a 1920 x 1080 frame at 16 bytes a pixel, the largest frame these tests decode.
    options.decodeBufferBytes = int64_t{1920} * 1080 * 16;
    renderer_ = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer_, options);
    // Raw pointer into state the renderer owns; it is valid only while renderer_ lives and is
    // replaced with it.
    state_ = renderer_->DecoderState().get();
  }

  // A new reader replaces reader_ on every call, so its counters start at zero per asset and
  // reader settings must be made after this call.
  std::shared_ptr<MediaAsset> MakeAsset(int32_t width, int32_t height, int32_t frames = 10, int32_t alpha = 0) {
    // Frame rate 25.0, the same rate Decode passes to DecodeFrameToCanvas.
    auto stream = std::make_shared<MediaVideoStream>(width, height, frames, 25.0);
    stream->SetAlpha(alpha);
    auto asset = std::make_shared<MediaAsset>(kavo::project::NewObjectID(), L"clip", stream, nullptr);
    reader_ = std::make_shared<ScriptedMediaReader>(width, height);
    asset->SetReader(reader_);
    return asset;
  }

  // Decodes into the surface's active canvas (as the video material does)
  // unless a destination is given.
  int32_t Decode(const std::shared_ptr<MediaAsset>& asset, int32_t frame, CanvasPtr* destination = nullptr) {
    // The pointer is copied, so when no destination is given, a canvas swapped in by the decode
    // replaces only this local copy.
    CanvasPtr active = renderer_->Surface()->ActiveCanvas();
    // The decode may swap the canvas pointer it is given for a new one; drawn_ records whichever
    // canvas ends up holding the frame.
    CanvasPtr& target = destination ? *destination : active;
    const int32_t result = DecodeFrameToCanvas(*state_, asset->Width(), asset->Height(), asset, 25.0, frame, target,
                                               decodedWidth_, decodedHeight_);
    drawn_ = target;
    return result;
  }

  std::shared_ptr<Renderer> renderer_;
  TimelineDecoderState* state_ = nullptr;
  std::shared_ptr<ScriptedMediaReader> reader_;
  CanvasPtr drawn_;
  int32_t decodedWidth_ = 0;
  int32_t decodedHeight_ = 0;
};

// A 10-frame asset has frames 0 to 9, so 10 and 11 lie after it and -1 and -25 before it.
TEST_F(DecodeFrameTest, FramesOutsideTheMediaGiveOneWithoutAReader) {
  MakeRenderer();
  auto asset = MakeAsset(13, 9);
  CanvasPtr active = renderer_->Surface()->ActiveCanvas();
  const auto before = pendrel::test::ReadTextureRGBA8(active->TextureName(), 64, 64);
  for (int32_t frame : {10, 11, -1, -25}) {
    SCOPED_TRACE(frame);
    CanvasPtr destination = active;
    // No frame is reported, the destination pointer is untouched, the reader is never asked, and
    // the canvas bytes are unchanged.
    EXPECT_EQ(Decode(asset, frame, &destination), kavo::lumo::lib::VideoFrame_NoFrame);
    EXPECT_EQ(destination, active);
  }
  EXPECT_EQ(reader_->statusCalls, 0);
  EXPECT_EQ(reader_->softwareCalls, 0);
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(active->TextureName(), 64, 64), before);
}

// A reader whose status is not 0, or one with no video, makes the decode return 1 before any
// software decode.
TEST_F(DecodeFrameTest, UnusableReadersGiveOne) {
  MakeRenderer();
  const struct { const char* name; int32_t status; bool video; } cases[] = {
      {"status not 0", 3, true}, {"no video", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto asset = MakeAsset(13, 9);
    reader_->status = c.status;
    reader_->hasVideo = c.video;
    EXPECT_EQ(Decode(asset, 2), 1);
    EXPECT_EQ(reader_->softwareCalls, 0);
  }
}

TEST_F(DecodeFrameTest, PaddedRowsReadBackUnpadded) {
  MakeRenderer();
  // 0: tight rows; 12: GL steps them by a row length; 3 and 6: no row
  // length steps them, the rows are packed first.
  for (int32_t padding : {0, 12, 3, 6}) {
    SCOPED_TRACE(padding);
    auto asset = MakeAsset(13, 9);
    reader_->rowPadding = padding;
    ASSERT_EQ(Decode(asset, 4), 0);
    EXPECT_EQ(decodedWidth_, 13);
    EXPECT_EQ(decodedHeight_, 9);
    EXPECT_EQ(drawn_, renderer_->Surface()->ActiveCanvas());
    // Step 1: the frame was read at its full 13 x 9.
    EXPECT_TRUE(FrameIsInCanvas(*drawn_, 4, 13, 9, 1, pendrel::test::ScriptedFramePixel));
  }
  // Padded uploads must leave the unpack row length back at 0, or later uploads would step rows
  // wrongly.
  GLint rowLength = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ(rowLength, 0);
}

// A frame of the canvas texture's own size, read whole, lands on every texel
// as its draw would put it there (turned over, red first, opaque unless the
// stream has alpha) without a texture of its own.
TEST_F(DecodeFrameTest, FramesOfTheCanvasSizeLandOnEveryTexelWithoutAFrameTexture) {
  const struct {
    const char* name;
    int32_t bits;
    int32_t streamAlpha;
    uint8_t alphaByte;
    bool bgraOnly;
    int32_t padding;
  } cases[] = {
      {"opaque rows", 1000, 0, 255, false, 0},
      {"no alpha, rows not opaque", 1000, 0, 90, false, 0},
      {"alpha kept", 1000, 1, 90, false, 0},
      {"blue-first rows", 1000, 0, 90, true, 0},
      {"blue-first rows with alpha", 1000, 1, 90, true, 0},
      {"padded rows", 1000, 0, 255, false, 12},
      {"half-float canvas", 1001, 1, 200, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The surface is exactly 24 x 10, the frame's own size, so the frame can be written straight
    // into the canvas texture.
    MakeRenderer(c.bits, 24, 10);
    auto asset = MakeAsset(24, 10, 10, c.streamAlpha);
    reader_->bgraOnly = c.bgraOnly;
    reader_->rowPadding = c.padding;
    const uint8_t alphaByte = c.alphaByte;
    // Every row pixel carries the case's alpha byte, to show when alpha is kept and when it is
    // forced opaque.
    reader_->pixel = [alphaByte](int32_t frame, int32_t x, int32_t y) {
      auto p = pendrel::test::ScriptedFramePixel(frame, x, y);
      p[3] = alphaByte;
      return p;
    };
    CanvasPtr active = renderer_->Surface()->ActiveCanvas();
    ASSERT_EQ(active->texture->width, 24);
    ASSERT_EQ(active->texture->height, 10);
    // Whatever the texture held before must not show anywhere.
    const std::vector<uint8_t> junk(24 * 10 * 4, 0x5A);
    glBindTexture(GL_TEXTURE_2D, active->TextureName());
    // Junk bytes 0x5A fill the texture first, so any texel the decode skipped would differ from
    // the frame.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 24, 10, GL_RGBA, GL_UNSIGNED_BYTE, junk.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const auto& pool = *renderer_->GetResourcePool();
    // Pool bytes in use plus free; the same total after the decode shows no frame texture was
    // taken from the pool.
    const int64_t poolBytes = pool.InUseBytes() + pool.FreeBytes();

    ASSERT_EQ(Decode(asset, 3), 0);
    EXPECT_EQ(drawn_, active);
    EXPECT_EQ(decodedWidth_, 24);
    EXPECT_EQ(decodedHeight_, 10);
    EXPECT_EQ(active->pixelWidth, 24u);
    EXPECT_EQ(active->pixelHeight, 10u);
    // New contents make any old mipmaps stale, so they are marked invalid.
    EXPECT_FALSE(active->texture->mipmapsValid);
    // Alpha shows only when the stream has it; e.g. "no alpha, rows not opaque" writes 90 but
    // shows 255.
    const uint8_t shownAlpha = c.streamAlpha != 0 ? c.alphaByte : 255;
    EXPECT_TRUE(FrameIsInCanvas(*drawn_, 3, 24, 10, 1, [shownAlpha](int32_t frame, int32_t x, int32_t y) {
      auto p = pendrel::test::ScriptedFramePixel(frame, x, y);
      p[3] = shownAlpha;
      return p;
    }));
    EXPECT_EQ(pool.InUseBytes() + pool.FreeBytes(), poolBytes);
  }
  GLint rowLength = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ(rowLength, 0);
  GLint unpackBuffer = -1;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  // Both the row length and the unpack buffer binding must be 0 again after every case.
  EXPECT_EQ(unpackBuffer, 0);
}

TEST_F(DecodeFrameTest, RowsBeyondTheDecodeBufferAreRefused) {
  MakeRenderer();
  auto asset = MakeAsset(13, 9);
  reader_->lieAboutRows = true;
  // The decode buffer is cut to exactly 13 x 9 x 4 = 468 bytes, so rows the reader claims past
  // that cannot fit; the decode returns 1 and the destination stays.
  renderer_->SetDecodeBuffer(std::shared_ptr<uint8_t[]>(new uint8_t[13 * 9 * 4]), 13 * 9 * 4);
  CanvasPtr active = renderer_->Surface()->ActiveCanvas();
  EXPECT_EQ(Decode(asset, 1), 1);
  EXPECT_EQ(drawn_, active);
}

// The software frame of 1920 x 1080 at quality 0 is read at a quarter and
// drawn at four times that into a new canvas, whether or not the
// destination was the active canvas.
TEST_F(DecodeFrameTest, QuarterFramesReplaceTheDestinationWithALargerCanvas) {
  // Run once with the surface's own canvas as destination and once with a separate pooled canvas.
  for (bool active : {true, false}) {
    SCOPED_TRACE(active);
    // The surface is 960 x 540, half the frame each way.
    MakeRenderer(1000, 960, 540);
    renderer_->Settings().qualityIndex = 0;
    auto asset = MakeAsset(1920, 1080);
    CanvasPtr surfaceCanvas = renderer_->Surface()->ActiveCanvas();
    CanvasPtr destination = active ? surfaceCanvas
                                   : kavo::lumo::lib::MakePooledCanvas(renderer_->GetResourcePool().get(), 960, 540,
                                                                       GL_RGBA, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    CanvasPtr old = destination;
    ASSERT_EQ(Decode(asset, 3, &destination), 0);
    // Quality 0 reads a quarter: 1920 / 4 = 480 by 1080 / 4 = 270.
    EXPECT_EQ(reader_->lastResolution, kavo::project::ZyFrameResolution_Quarter);
    EXPECT_EQ(decodedWidth_, 480);
    EXPECT_EQ(decodedHeight_, 270);
    ASSERT_NE(destination, old);
    // The new canvas stands for the full 1920 x 1080 while only 480 x 270 texels are occupied.
    EXPECT_GE(destination->texture->width, 1920);
    EXPECT_GE(destination->texture->height, 1080);
    EXPECT_EQ(destination->Width(), 1920u);
    EXPECT_EQ(destination->Height(), 1080u);
    EXPECT_EQ(destination->PixelWidth(), 480u);
    EXPECT_EQ(destination->PixelHeight(), 270u);
    // The surface's active canvas follows the swap only when it was the destination.
    if (active)
      EXPECT_EQ(renderer_->Surface()->ActiveCanvas(), destination);
    else
      EXPECT_EQ(renderer_->Surface()->ActiveCanvas(), surfaceCanvas);
    // Step 4: each texel holds every fourth frame pixel each way.
    EXPECT_TRUE(FrameIsInCanvas(*destination, 3, 480, 270, 4, pendrel::test::ScriptedFramePixel));
    // The reader is still told the full frame size, with the reduced request.
    EXPECT_EQ(reader_->lastSizeWidth, 1920);
    EXPECT_EQ(reader_->lastSizeHeight, 1080);
    EXPECT_EQ(reader_->lastRequest, kavo::project::MediaDecodeRequest_Reduced);
  }
}

TEST_F(DecodeFrameTest, AHardwareFrameIsCachedAndDrawnAgainWithoutReaderOrPrefetchedTable) {
  MakeRenderer();
  // Hardware decoding must be allowed both in the decoder state and by the reader.
  state_->allowHardwareDecoding = true;
  renderer_->SetHardwareFrameMarker(false);
  auto asset = MakeAsset(13, 9);
  reader_->hardware = true;
  ASSERT_EQ(Decode(asset, 5), 0);
  EXPECT_EQ(reader_->hardwareCalls, 1);
  EXPECT_EQ(reader_->softwareCalls, 0);
  EXPECT_TRUE(FrameIsInCanvas(*drawn_, 5, 13, 9, 1, pendrel::test::ScriptedFramePixel));
  std::shared_ptr<zytl::gl::ZyTexture> cached;
  // The hardware frame is kept in the named cache under the asset's key for frame 5.
  ASSERT_TRUE(renderer_->GetNamedResourceCache()->Find(asset->VideoFrameCacheKey(5), cached));

  // A prefetched frame of another colour under the same number: drawn only
  // if the table were asked.
  state_->prefetchEnabled = true;
  state_->prefetchRunning = true;
  kavo::lumo::lib::PrefetchedFrame other;
  other.frame = 5;
  other.cpuFrame.width = 13;
  other.cpuFrame.height = 9;
  other.cpuFrame.rowBytes = 13 * 4;
  other.cpuFrame.pixels.reset(new uint8_t[13 * 9 * 4]);
  std::memset(other.cpuFrame.pixels.get(), 0x40, 13 * 9 * 4);
  state_->prefetched.Add(asset->ID(), other);
  const int32_t statusCalls = reader_->statusCalls;
  // The cached texture wins: no status call, no new decode of either kind, and the original pixels
  // instead of 0x40.
  ASSERT_EQ(Decode(asset, 5), 0);
  EXPECT_EQ(reader_->statusCalls, statusCalls);
  EXPECT_EQ(reader_->hardwareCalls, 1);
  EXPECT_EQ(reader_->softwareCalls, 0);
  EXPECT_TRUE(FrameIsInCanvas(*drawn_, 5, 13, 9, 1, pendrel::test::ScriptedFramePixel));
}

TEST_F(DecodeFrameTest, AFailedHardwareDecodeSwitchesHardwareOffAndDecodesInSoftware) {
  MakeRenderer();
  state_->allowHardwareDecoding = true;
  auto asset = MakeAsset(13, 9);
  reader_->hardware = true;
  reader_->hardwareFails = true;
  // The failed hardware decode falls back to one software decode, so the call still succeeds.
  EXPECT_EQ(Decode(asset, 2), 0);
  EXPECT_EQ(reader_->hardwareCalls, 1);
  EXPECT_EQ(reader_->softwareCalls, 1);
  // The asset now has hardware decoding off, and nothing was cached.
  EXPECT_TRUE(asset->HardwareDecodingDisabled());
  EXPECT_TRUE(FrameIsInCanvas(*drawn_, 2, 13, 9, 1, pendrel::test::ScriptedFramePixel));
  EXPECT_EQ(renderer_->GetNamedResourceCache()->EntryCount(), 0u);
  // The next frame goes straight to software: the hardware count stays 1.
  EXPECT_EQ(Decode(asset, 3), 0);
  EXPECT_EQ(reader_->hardwareCalls, 1);
  EXPECT_EQ(reader_->softwareCalls, 2);
}

TEST_F(DecodeFrameTest, DecodeTypesFollowSurfaceDepthProjectLimitAndReader) {
  using kavo::lumo::lib::ChooseVideoDecodeType;
  // Type 10 goes with GL_UNSIGNED_BYTE, 50 with GL_HALF_FLOAT, 60 with GL_FLOAT. Depth 1000 always
  // gives 10; the limit forces 10; 1001 gives 50 if the reader can do half or float; 1002 gives 60
  // with float, else 50 with half, else 10.
  const struct { int32_t bits; bool limit, half, flt; int32_t type; uint32_t gl; } table[] = {
      {1000, false, true, true, 10, GL_UNSIGNED_BYTE},  {1001, false, false, false, 10, GL_UNSIGNED_BYTE},
      {1001, false, true, false, 50, GL_HALF_FLOAT},    {1001, false, false, true, 50, GL_HALF_FLOAT},
      {1001, true, true, true, 10, GL_UNSIGNED_BYTE},   {1002, false, true, true, 60, GL_FLOAT},
      {1002, false, false, true, 60, GL_FLOAT},         {1002, false, true, false, 50, GL_HALF_FLOAT},
      {1002, false, false, false, 10, GL_UNSIGNED_BYTE}, {1002, true, false, true, 10, GL_UNSIGNED_BYTE},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::Message() << row.bits << " limit " << row.limit << " half " << row.half << " float "
                                      << row.flt);
    const auto chosen = ChooseVideoDecodeType(row.bits, row.limit, row.half, row.flt);
    EXPECT_EQ(chosen.dataType, row.type);
    EXPECT_EQ(chosen.glType, row.gl);
  }

  // Through the renderer: a half-float surface, a float-only reader; then
  // the project's 8-bit limit.
  MakeRenderer(1001);
  // A project of its own, so its 8-bit limit can be switched between decodes.
  auto project = std::make_shared<kavo::project::Project>();
  renderer_->SetProject(project);
  auto asset = MakeAsset(13, 9);
  reader_->canFloat = true;
  ASSERT_EQ(Decode(asset, 1), 0);
  EXPECT_EQ(reader_->lastDataType, 50);
  project->Settings().SetLimitVideoDecodingTo8bit(true);
  ASSERT_EQ(Decode(asset, 1), 0);
  EXPECT_EQ(reader_->lastDataType, 10);
  // A project that has gone limits nothing.
  project.reset();
  ASSERT_EQ(Decode(asset, 1), 0);
  EXPECT_EQ(reader_->lastDataType, 50);
}

TEST_F(DecodeFrameTest, ProgramsFollowLinearRouteLinearColourAndAlpha) {
  using kavo::lumo::lib::UsesLinearRoute;
  using kavo::lumo::lib::VideoFrameProgram;
  // The route is taken only for codec 18, and there only with linear colour or a type other than
  // 10. The program depends only on route, linear colour and alpha: e.g. no route and linear
  // colour give 29, or 27 with alpha; route without linear colour gives 24, or 22 with alpha.
  const struct { int32_t codec, dataType; bool linearColor, alpha; bool route; int32_t program; } table[] = {
      {0, 10, false, false, false, 6},  {0, 10, false, true, false, 3},   {0, 50, true, false, false, 29},
      {0, 60, true, true, false, 27},   {18, 10, false, false, false, 6}, {18, 10, true, false, true, 6},
      {18, 10, true, true, true, 3},    {18, 50, false, false, true, 24}, {18, 60, false, true, true, 22},
      {18, 50, true, true, true, 3},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::Message() << "codec " << row.codec << " type " << row.dataType << " linear "
                                      << row.linearColor << " alpha " << row.alpha);
    const bool route = UsesLinearRoute(row.codec, row.dataType, row.linearColor);
    EXPECT_EQ(route, row.route);
    EXPECT_EQ(VideoFrameProgram(route, row.linearColor, row.alpha), row.program);
  }
}

TEST_F(DecodeFrameTest, RequestFlagsFollowQualityPrefetchingAndLinearRoute) {
  // The flags add up: 1 for quality 1, 4 while prefetching runs, 2 for codec 18 with linear
  // colour; so the last row gives 1 + 4 + 2 = 7, while qualities 2 and 3 alone give 0.
  const struct { int32_t quality; bool prefetching; int32_t codec; bool linear; int32_t request; } table[] = {
      {2, false, 0, false, 0}, {3, false, 0, true, 0}, {1, false, 0, false, 1},
      {2, true, 0, false, 4},  {2, false, 18, true, 2}, {1, true, 18, true, 7},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::Message() << "quality " << row.quality << " prefetching " << row.prefetching
                                      << " codec " << row.codec);
    // A fresh renderer per row, so no setting carries over from the row before.
    MakeRenderer();
    renderer_->Settings().qualityIndex = row.quality;
    renderer_->Settings().linearColor = row.linear;
    state_->prefetchRunning = row.prefetching;
    auto asset = MakeAsset(13, 9);
    asset->VideoStream()->SetCodec(row.codec);
    ASSERT_EQ(Decode(asset, 0), 0);
    EXPECT_EQ(reader_->lastRequest, row.request);
  }
}

TEST_F(DecodeFrameTest, APrefetchedCpuFrameUploadsWithItsRowBytes) {
  MakeRenderer();
  state_->prefetchEnabled = true;
  state_->prefetchRunning = true;
  auto asset = MakeAsset(13, 9);
  kavo::lumo::lib::PrefetchedFrame entry;
  entry.frame = 6;
  entry.cpuFrame.width = 13;
  entry.cpuFrame.height = 9;
  // Rows are 13 x 4 = 52 bytes of pixels plus 20 of padding, 72 in all, so an upload that assumed
  // tight rows would shear the picture.
  entry.cpuFrame.rowBytes = 13 * 4 + 20;
  entry.cpuFrame.pixels.reset(new uint8_t[static_cast<size_t>(entry.cpuFrame.rowBytes) * 9]);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 13; ++x)
      std::memcpy(entry.cpuFrame.pixels.get() + y * entry.cpuFrame.rowBytes + x * 4,
                  pendrel::test::ScriptedFramePixel(6, x, y).data(), 4);
  state_->prefetched.Add(asset->ID(), entry);
  ASSERT_EQ(Decode(asset, 6), 0);
  // The prefetched frame is drawn without asking the reader at all.
  EXPECT_EQ(reader_->statusCalls, 0);
  EXPECT_TRUE(FrameIsInCanvas(*drawn_, 6, 13, 9, 1, pendrel::test::ScriptedFramePixel));
  // Only with both switches on.
  state_->prefetchRunning = false;
  // With prefetching not running, the table is passed by and the reader decodes once in software.
  ASSERT_EQ(Decode(asset, 6), 0);
  EXPECT_EQ(reader_->softwareCalls, 1);
}

TEST_F(DecodeFrameTest, APrefetchedTextureFromASharedContextIsFencedAnew) {
  MakeRenderer();
  state_->prefetchEnabled = true;
  state_->prefetchRunning = true;
  auto asset = MakeAsset(13, 9);
  // Frames 8 and 9 written and fenced on the prefetcher's own context.
  std::shared_ptr<zytl::gl::ZyTexture> textures[2];
  uint32_t writerThread = 0;
  // Textures for frames 8 and 9 are made on another thread whose context shares objects with this
  // one.
  pendrel::test::RunOnSharedContextThread([&] {
    for (int32_t i = 0; i < 2; ++i) {
      std::vector<uint8_t> rows(13 * 9 * 4);
      for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x)
          std::memcpy(&rows[(static_cast<size_t>(y) * 13 + x) * 4],
                      pendrel::test::ScriptedFramePixel(8 + i, x, y).data(), 4);
      textures[i] = zytl::gl::ZyTexture::MakeShared(
          new zytl::gl::ZyTexture(GL_RGBA, 13, 9, GL_BGRA, GL_UNSIGNED_BYTE, 0, rows.data(), GL_LINEAR));
      // Each fence belongs to the writer's context, and ownerThread records that thread.
      textures[i]->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      textures[i]->ownerThread = kavo::platform::CurrentThreadId();
    }
    writerThread = textures[0]->ownerThread;
    // The flush makes sure the fence commands reach the GPU before another context waits on them.
    glFlush();
  });
  for (int32_t i = 0; i < 2; ++i) {
    kavo::lumo::lib::PrefetchedFrame entry;
    entry.kind = kavo::lumo::lib::PrefetchedFrame_Texture;
    entry.frame = 8 + i;
    entry.texture = textures[i];
    state_->prefetched.Add(asset->ID(), entry);
  }

  // Taking a frame waits on the writer's fence and drops it.
  kavo::lumo::lib::CpuFrame unused;
  std::shared_ptr<zytl::gl::ZyTexture> taken;
  // Taking frame 9 waits on its fence and clears it; a texture entry gives no CPU pixels.
  ASSERT_TRUE(state_->prefetched.Take(asset->ID(), 9, unused, taken));
  EXPECT_EQ(taken, textures[1]);
  EXPECT_EQ(textures[1]->fence, nullptr);
  EXPECT_FALSE(unused.pixels);
  // Frame 10 was never added, so nothing is taken.
  EXPECT_FALSE(state_->prefetched.Take(asset->ID(), 10, unused, taken));

  // Drawing one leaves it fenced for this thread's context.
  ASSERT_EQ(Decode(asset, 8), 0);
  EXPECT_EQ(reader_->statusCalls, 0);
  EXPECT_EQ(decodedWidth_, 13);
  EXPECT_EQ(decodedHeight_, 9);
  // Drawing leaves a fresh fence made on this thread's context, with ownerThread updated to match.
  ASSERT_NE(textures[0]->fence, nullptr);
  EXPECT_TRUE(glIsSync(textures[0]->fence));
  EXPECT_EQ(textures[0]->ownerThread, kavo::platform::CurrentThreadId());
  EXPECT_NE(textures[0]->ownerThread, writerThread);
  EXPECT_TRUE(FrameIsInCanvas(*drawn_, 8, 13, 9, 1, pendrel::test::ScriptedFramePixel));
}

TEST_F(DecodeFrameTest, EightBitFramesIntoAFloatSurfaceReuseTheUploadBuffer) {
  // An 8-bit frame into a float surface goes through the renderer's upload buffer.
  MakeRenderer(1002);
  auto asset = MakeAsset(13, 9);
  ASSERT_EQ(Decode(asset, 0), 0);
  const auto buffer = renderer_->UploadBuffer();
  ASSERT_TRUE(buffer);
  ASSERT_EQ(Decode(asset, 1), 0);
  // The second decode reuses the same buffer rather than making a new one.
  EXPECT_EQ(renderer_->UploadBuffer(), buffer);
  EXPECT_TRUE(FrameIsInCanvas(*drawn_, 1, 13, 9, 1, pendrel::test::ScriptedFramePixel));
}

}  // namespace
