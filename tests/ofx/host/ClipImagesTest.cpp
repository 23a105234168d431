// Clip images and textures as a plug-in meets them: the render road prepares
// images of the handed-in textures, and the plug-in's clipGetImage,
// clipReleaseImage, clipLoadTexture and clipFreeTexture run inside the
// instance's actions on llvmpipe. Outside a render a test render manager
// paints one colour per layer and frame. The plug-in is a script of this
// test on a package of a copied test bundle.
#include "tests/ofx/host/ClipImagesFixtures.h"

namespace kavo::pendrel::OFX {
namespace {

TEST(ClipImages, ResolutionCodeForScaleAndQualityMode) {
  struct Case {
    float scale;
    int mode;
    int code;
  };
  const Case cases[] = {{0.25f, 0, 0}, {0.25f, 1, 0}, {0.5f, 0, 1}, {0.5f, 1, 1}, {1.0f, 0, 2},
                        {1.0f, 1, 3},  {0.75f, 2, 2}, {0.2500001f, 1, 0}, {0.0f, 1, 3}};
  for (const Case& c : cases) EXPECT_EQ(ResolutionForScale(c.scale, c.mode), c.code) << c.scale << " " << c.mode;
}

// Every depth and components, even and odd widths: the pixels handed in,
// rows bottom-up at the allocation's row bytes, single channels from red,
// and the host's pixel-store alignment left as it was.
TEST(ClipImages, SourceAtTheRenderTimeGivesTheHandedInPixels) {
  struct Case {
    Properties::ImageComponent components;
    Properties::PixelDepth depth;
    GLenum internalFormat;
    int channels;
    int bytes;
  };
  using P = Properties::ImageComponent;
  const Case cases[] = {
      {P::ImageComponentRGBA, Properties::BitDepthByte, GL_RGBA8, 4, 1},
      {P::ImageComponentRGBA, Properties::BitDepthShort, GL_RGBA16F, 4, 2},
      {P::ImageComponentRGBA, Properties::BitDepthFloat, GL_RGBA32F, 4, 4},
      {P::ImageComponentRGB, Properties::BitDepthByte, GL_RGB8, 3, 1},
      {P::ImageComponentRGB, Properties::BitDepthShort, GL_RGB16F, 3, 2},
      {P::ImageComponentRGB, Properties::BitDepthFloat, GL_RGB32F, 3, 4},
      {P::ImageComponentAlpha, Properties::BitDepthByte, GL_R8, 1, 1},
      {P::ImageComponentAlpha, Properties::BitDepthShort, GL_R16F, 1, 2},
      {P::ImageComponentAlpha, Properties::BitDepthFloat, GL_R32F, 1, 4},
  };
  for (const int width : {64, 63, 61}) {
    ClipImagesWorld w("com.example.clipimages", width, 64);
    for (const Case& c : cases) {
      const std::string what = std::to_string(width) + " wide, format " + std::to_string(c.internalFormat);
      w.Refresh(w.Clip("Source"), c.components, c.depth);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      ClipImagesTexture source(c.internalFormat, width, 64);
      auto action = w.Render(10.0);
      w.Prepare("Source", w.Request(10.0, &source.record, nullptr), 10.0);
      const OfxRectD whole{0, 0, static_cast<double>(width), 64};
      OfxPropertySetHandle image = nullptr;
      ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 10.0, &whole, &image), kOfxStatOK)
          << what;
      const ClipImagesProps p = ClipImagesRead(w.Tables(), image);
      ASSERT_NE(p.data, nullptr) << what;
      EXPECT_EQ(p.rowBytes, width * c.channels * c.bytes) << what;
      EXPECT_EQ(p.bounds.x2 - p.bounds.x1, width) << what;
      EXPECT_EQ(p.bounds.y2 - p.bounds.y1, 64) << what;
      int wrong = 0;
      for (int y = 0; y < 64; ++y) {
        const auto* row = static_cast<const uint8_t*>(p.data) + static_cast<size_t>(y) * p.rowBytes;
        for (int x = 0; x < width; ++x)
          for (int ch = 0; ch < c.channels; ++ch) {
            const float expected = ClipImagesPattern(x, y, ch) / 255.0f;
            if (std::fabs(ClipImagesValueAt(row, x * c.channels + ch, c.depth) - expected) > 2e-3f) ++wrong;
          }
      }
      EXPECT_EQ(wrong, 0) << what;
      GLint pack = 0, unpack = 0;
      glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
      glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
      EXPECT_EQ(pack, 4) << what;
      EXPECT_EQ(unpack, 4) << what;
      EXPECT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK) << what;
    }
  }
}

// Written by the plug-in: reaches the output texture at release, or when
// the action ends for an image never released; an Alpha output lands in
// the red channel of its single-channel texture.
TEST(ClipImages, CpuOutputReachesTheOutputTexture) {
  ClipImagesWorld w;
  const auto fill = [](const ClipImagesProps& p, int channels, uint8_t base) {
    for (int y = 0; y < 64; ++y) {
      auto* row = static_cast<uint8_t*>(p.data) + static_cast<size_t>(y) * p.rowBytes;
      for (int x = 0; x < 64 * channels; ++x) row[x] = static_cast<uint8_t>(base + x + y);
    }
  };
  for (const bool release : {true, false}) {
    ClipImagesTexture output(GL_RGBA8, 64, 64);
    {
      auto action = w.Render(3.0);
      w.Prepare("Output", w.Request(3.0, nullptr, &output.record), 3.0);
      OfxPropertySetHandle image = nullptr;
      ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Output"), 3.0, nullptr, &image), kOfxStatOK);
      const ClipImagesProps p = ClipImagesRead(w.Tables(), image);
      ASSERT_NE(p.data, nullptr);
      EXPECT_EQ(p.rowBytes, 64 * 4);
      fill(p, 4, 5);
      if (release) {
        ASSERT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK);
        const auto pixels = ::pendrel::test::ReadTextureRGBA8(output.name, 64, 64);
        EXPECT_EQ(pixels[0][0], 5);
        EXPECT_EQ(pixels[64 * 10 + 3][2], static_cast<uint8_t>(5 + 3 * 4 + 2 + 10));
      }
    }
    const auto pixels = ::pendrel::test::ReadTextureRGBA8(output.name, 64, 64);
    EXPECT_EQ(pixels[64 * 63 + 63][3], static_cast<uint8_t>(5 + 63 * 4 + 3 + 63)) << release;
  }

  w.Refresh(w.Clip("Output"), Properties::ImageComponentAlpha, Properties::BitDepthByte);
  ClipImagesTexture alphaOutput(GL_R8, 64, 64);
  {
    auto action = w.Render(3.0);
    w.Prepare("Output", w.Request(3.0, nullptr, &alphaOutput.record), 3.0);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Output"), 3.0, nullptr, &image), kOfxStatOK);
    const ClipImagesProps p = ClipImagesRead(w.Tables(), image);
    EXPECT_EQ(p.rowBytes, 64);
    fill(p, 1, 9);
    ASSERT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK);
  }
  const auto red = ClipImagesReadFloats(alphaOutput.name, GL_RED, 1, 64, 64);
  EXPECT_NEAR(red[64 * 7 + 11], static_cast<uint8_t>(9 + 11 + 7) / 255.0f, 1e-3);
}

// A byte past the last row of an output lands in its guard zone: the
// release reports it and the output texture keeps its pixels.
TEST(ClipImages, WritePastTheOutputIsReportedAndNotUploaded) {
  ClipImagesWorld w;
  ClipImagesTexture output(GL_RGBA8, 64, 64);
  const auto before = ::pendrel::test::ReadTextureRGBA8(output.name, 64, 64);
  {
    auto action = w.Render(3.0);
    w.Prepare("Output", w.Request(3.0, nullptr, &output.record), 3.0);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Output"), 3.0, nullptr, &image), kOfxStatOK);
    const ClipImagesProps p = ClipImagesRead(w.Tables(), image);
    auto* data = static_cast<uint8_t*>(p.data);
    std::memset(data, 0x11, static_cast<size_t>(p.rowBytes) * 64);
    data[static_cast<size_t>(p.rowBytes) * 64] = 0x5A;
    EXPECT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatFailed);
  }
  EXPECT_EQ(::pendrel::test::ReadTextureRGBA8(output.name, 64, 64), before);
  // Before the first row as well, found when the image dies.
  {
    auto action = w.Render(3.0);
    auto prepared = w.Prepare("Output", w.Request(3.0, nullptr, &output.record), 3.0);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Output"), 3.0, nullptr, &image), kOfxStatOK);
    auto* data = static_cast<uint8_t*>(ClipImagesRead(w.Tables(), image).data);
    std::memset(data, 0x22, 64 * 4 * 64);
    data[-1] = 0;
    data[-2] = 0;
    prepared.reset();
  }
  EXPECT_EQ(::pendrel::test::ReadTextureRGBA8(output.name, 64, 64), before);
}

TEST(ClipImagesDeathTest, AWriteBeyondTheZoneFaults) {
  GuardedPixelBuffer buffer;
  buffer.Allocate(64 * 4 * 3, 64 * 4);
  EXPECT_TRUE(buffer.ZonesIntact());
  EXPECT_DEATH(
      {
        volatile uint8_t* beyond = buffer.data() + buffer.size() + buffer.BackZoneBytes();
        *beyond = 1;
      },
      "");
  EXPECT_DEATH(
      {
        volatile uint8_t* before = buffer.data() - buffer.ZoneBytes() - 1;
        *before = 1;
      },
      "");
}

TEST(ClipImages, GuardZonesSeeWritesOnBothSides) {
  for (const size_t bytes : {size_t{0}, size_t{1}, size_t{189 * 63}, size_t{4096}, size_t{4097}}) {
    GuardedPixelBuffer buffer;
    buffer.Allocate(bytes, 189);
    EXPECT_FALSE(buffer.empty());
    EXPECT_GE(buffer.ZoneBytes(), 189u);
    for (size_t i = 0; i < bytes; ++i) EXPECT_EQ(buffer.data()[i], 0) << bytes;
    std::memset(buffer.data(), 0xff, bytes);
    EXPECT_TRUE(buffer.ZonesIntact()) << bytes;
    EXPECT_GE(buffer.BackZoneBytes(), buffer.ZoneBytes());
    buffer.data()[bytes + buffer.BackZoneBytes() - 1] ^= 1;
    EXPECT_FALSE(buffer.ZonesIntact()) << bytes;
    buffer.data()[bytes + buffer.BackZoneBytes() - 1] ^= 1;
    buffer.data()[bytes] ^= 1;
    EXPECT_FALSE(buffer.ZonesIntact()) << bytes;
    buffer.data()[bytes] ^= 1;
    buffer.data()[-static_cast<std::ptrdiff_t>(buffer.ZoneBytes())] ^= 1;
    EXPECT_FALSE(buffer.ZonesIntact()) << bytes;
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
  }
}

// Every byte of both zones counts, wherever it lies in the pattern's period
// and however the zone's length divides it, and in a mapping used again.
TEST(ClipImages, GuardZonesSeeAWriteToAnyOfTheirBytes) {
  for (int round = 0; round < 2; ++round) {
    for (const size_t zone : {size_t{189}, size_t{256}, size_t{1000}}) {
      GuardedPixelBuffer buffer;
      buffer.Allocate(zone * 7 + 3, zone);
      uint8_t* front = buffer.data() - buffer.ZoneBytes();
      uint8_t* back = buffer.data() + buffer.size();
      int missed = 0;
      for (size_t i = 0; i < buffer.ZoneBytes(); ++i) {
        front[i] ^= 0x10;
        missed += buffer.ZonesIntact();
        front[i] ^= 0x10;
      }
      for (size_t i = 0; i < buffer.BackZoneBytes(); ++i) {
        back[i] ^= 0x01;
        missed += buffer.ZonesIntact();
        back[i] ^= 0x01;
      }
      EXPECT_EQ(missed, 0) << zone;
      EXPECT_TRUE(buffer.ZonesIntact()) << zone;
    }
  }
}

// clipLoadTexture of "Output" in the plug-in's own context: the output is
// the framebuffer's colour attachment with the viewport over it, so a draw
// reaches it.
TEST(ClipImages, LoadTextureOfOutputIsReadyToDrawInto) {
  ClipImagesWorld w;
  ClipImagesTexture output(GL_RGBA8, 48, 32);
  auto action = w.Render(4.0);
  w.Prepare("Output", w.Request(4.0, nullptr, &output.record), 4.0);
  const std::shared_ptr<AbstractContextPair> pair = OpenGLContextManager::Instance()->PairForCurrentContext();
  {
    ScopedContextSwitch plugin(pair);
    OfxPropertySetHandle texture = nullptr;
    ASSERT_EQ(w.Tables().openGLRenderSuite.clipLoadTexture(w.Handle("Output"), 4.0, nullptr, nullptr, &texture),
              kOfxStatOK);
    EXPECT_EQ(ClipImagesRead(w.Tables(), texture).textureIndex, static_cast<int>(output.name));
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    EXPECT_EQ(attached, static_cast<GLint>(output.name));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 48);
    EXPECT_EQ(viewport[3], 32);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_EQ(w.Tables().openGLRenderSuite.clipFreeTexture(texture), kOfxStatOK);
  }
  const auto pixels = ::pendrel::test::ReadTextureRGBA8(output.name, 48, 32);
  EXPECT_EQ(pixels[48 * 20 + 30], (::pendrel::test::RGBA8{0, 255, 0, 255}));
}

// Nothing drawn for the asked frame: kOfxStatFailed and no handle, for the
// texture as for the CPU image.
TEST(ClipImages, NothingDrawnAnswersFailedWithoutAHandle) {
  ClipImagesWorld w;
  auto action = w.Render(10.0);
  OfxPropertySetHandle handle = reinterpret_cast<OfxPropertySetHandle>(0x1);
  EXPECT_EQ(w.Tables().openGLRenderSuite.clipLoadTexture(w.Handle("Source"), 10.0, nullptr, nullptr, &handle),
            kOfxStatFailed);
  EXPECT_EQ(handle, reinterpret_cast<OfxPropertySetHandle>(0x1));
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 10.0, nullptr, &handle), kOfxStatFailed);
  EXPECT_EQ(handle, reinterpret_cast<OfxPropertySetHandle>(0x1));
  // No action running: nothing can hold the image.
  action.reset();
  auto interfaceAction = w.Interface(10.0);
  interfaceAction.reset();
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 10.0, nullptr, &handle), kOfxStatFailed);
}

TEST(ClipImages, PreparedImageIsFoundWithinHalfAFrame) {
  ClipImagesWorld w;
  ClipImagesTexture source(GL_RGBA8, 64, 64);
  auto action = w.Render(10.0);
  auto prepared = w.Prepare("Source", w.Request(10.0, &source.record, nullptr), 10.0);
  const auto identifierOf = [&](OfxPropertySetHandle image) {
    char* text = nullptr;
    w.Tables().propertySuite.propGetString(image, kOfxImagePropUniqueIdentifier, 0, &text);
    return std::string(text != nullptr ? text : "");
  };
  const std::string expected = prepared->identifier.ToString();
  for (const double time : {10.2, 10.4, 9.6}) {
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), time, nullptr, &image), kOfxStatOK)
        << time;
    EXPECT_EQ(identifierOf(image), expected) << time;
    OfxPropertySetHandle texture = nullptr;
    ASSERT_EQ(w.Tables().openGLRenderSuite.clipLoadTexture(w.Handle("Source"), time, nullptr, nullptr, &texture),
              kOfxStatOK);
    EXPECT_EQ(ClipImagesRead(w.Tables(), texture).textureIndex, static_cast<int>(source.name)) << time;
  }
  // Frame 11 is not prepared; the renderer draws nothing for it.
  OfxPropertySetHandle image = nullptr;
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 10.6, nullptr, &image), kOfxStatFailed);
  EXPECT_EQ(image, nullptr);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
