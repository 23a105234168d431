// Clip images as a plug-in meets them, continued: conversions and their
// bounds, transitions, images outside a render, time-warp plug-ins, failures
// and purges.
#include "tests/ofx/host/ClipImagesFixtures.h"

namespace kavo::pendrel::OFX {
namespace {

// Conversion decisions on the render side, as one table: whether a new
// texture is made, and its format and size.
TEST(ClipImages, ConversionDecisions) {
  struct Case {
    const char* what;
    const char* identifier;
    int worldWidth, worldHeight;
    GLenum internalFormat;
    int contentWidth, contentHeight, allocatedWidth;
    Properties::PixelDepth depth;
    float scale;
    bool checkFormat, noConversion;
    bool converted;
    int format, width, height;
  };
  const char* plain = "com.example.clipimages";
  const char* genArts = "com.genarts.sapphire.Blur";
  const Case cases[] = {
      {"exact", plain, 64, 64, GL_RGBA8, 64, 64, 0, Properties::BitDepthByte, 1.0f, true, false, false, 0, 64, 64},
      {"padded", plain, 64, 64, GL_RGBA8, 64, 64, 128, Properties::BitDepthByte, 1.0f, false, false, true, GL_RGBA,
       64, 64},
      {"padded, conversion forbidden", plain, 64, 64, GL_RGBA8, 64, 64, 128, Properties::BitDepthByte, 1.0f, false,
       true, false, 0, 64, 64},
      {"scale 0.5 of 1920 x 1080", plain, 1920, 1080, GL_RGBA8, 1920, 1080, 0, Properties::BitDepthByte, 0.5f,
       false, false, true, GL_RGBA, 960, 540},
      {"scale 0.5 already applied", plain, 1920, 1080, GL_RGBA8, 960, 540, 0, Properties::BitDepthByte, 0.5f, false,
       false, false, 0, 960, 540},
      {"float texture, Byte clip, format checked", plain, 64, 64, GL_RGBA32F, 64, 64, 0, Properties::BitDepthByte,
       1.0f, true, false, true, GL_RGBA, 64, 64},
      {"float texture, Byte clip, format not checked", plain, 64, 64, GL_RGBA32F, 64, 64, 0,
       Properties::BitDepthByte, 1.0f, false, false, false, 0, 64, 64},
      {"half float, Short clip", plain, 64, 64, GL_RGBA16F, 64, 64, 0, Properties::BitDepthShort, 1.0f, true, false,
       false, 0, 64, 64},
      {"GenArts half float, Short clip", genArts, 64, 64, GL_RGBA16F, 64, 64, 0, Properties::BitDepthShort, 1.0f,
       true, false, true, GL_RGBA16, 64, 64},
      {"GenArts Byte texture, Short clip", genArts, 64, 64, GL_RGBA8, 64, 64, 0, Properties::BitDepthShort, 1.0f,
       true, false, true, GL_RGBA16, 64, 64},
  };
  for (const Case& c : cases) {
    ClipImagesWorld w(c.identifier, c.worldWidth, c.worldHeight);
    w.Refresh(w.Clip("Source"), Properties::ImageComponentRGBA, c.depth);
    const OfxRectD region = w.Clip("Source").RegionOfDefinition();
    ASSERT_EQ(region.x2 - region.x1, c.worldWidth) << c.what;
    ClipImagesTexture source(c.internalFormat, c.contentWidth, c.contentHeight, c.allocatedWidth);
    auto action = w.Render(5.0, c.scale);
    auto image =
        AcquireClipImage(w.Request(5.0, &source.record, nullptr, c.scale), w.Shared("Source"), 5.0, c.checkFormat,
                         c.noConversion);
    ASSERT_NE(image->texture.name, 0u) << c.what;
    EXPECT_EQ(image->texture.name != source.name, c.converted) << c.what;
    if (!c.converted) continue;
    EXPECT_EQ(image->texture.internalFormat, c.format) << c.what;
    EXPECT_EQ(image->texture.contentWidth, c.width) << c.what;
    EXPECT_EQ(image->texture.contentHeight, c.height) << c.what;
    EXPECT_EQ(image->texture.allocatedWidth, c.width) << c.what;
    EXPECT_TRUE(image->ownsTexture) << c.what;
    // Reserved for the render; released when the image goes.
    const auto reserved = w.renderer->GetResourceManager()->ReservedTextureIDs();
    EXPECT_NE(std::find(reserved.begin(), reserved.end(), image->texture.name), reserved.end()) << c.what;
    if (c.internalFormat == GL_RGBA8 && c.width == c.contentWidth) {
      // The content, the right way up: the pattern of the source's content.
      const auto pixels = ::pendrel::test::ReadTextureRGBA8(image->texture.name, c.width, c.height);
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{5, 40}, std::pair{63, 63}})
        for (int ch = 0; ch < 4; ++ch)
          EXPECT_NEAR(pixels[static_cast<size_t>(y) * c.width + x][ch], ClipImagesPattern(x, y, ch), 1)
              << c.what << " " << x << "," << y;
    }
    const uint32_t converted = image->texture.name;
    image.reset();
    const auto after = w.renderer->GetResourceManager()->ReservedTextureIDs();
    EXPECT_EQ(std::find(after.begin(), after.end(), converted), after.end()) << c.what;
  }
}

// The converted size follows the clip's region, bounded by what GL can
// allocate and at least one pixel; a region that is not a number keeps the
// content size.
TEST(ClipImages, ConvertedSizeIsBounded) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  struct Case {
    const char* what;
    int width;
    double aspect;
    int expectedWidth;
  };
  const Case cases[] = {
      {"wider than GL allows", 2000000000, 1.0, maxSize},
      {"negative", 50, -1.0, 1},
      {"not a number", 64, std::numeric_limits<double>::quiet_NaN(), 64},
      {"infinite", 64, std::numeric_limits<double>::infinity(), 64},
  };
  for (const Case& c : cases) {
    ClipImagesWorld w;
    w.Refresh(w.Clip("Output"), Properties::ImageComponentAlpha, Properties::BitDepthByte, c.width, c.aspect);
    ClipImagesTexture output(GL_R8, 64, 64, 72);
    auto action = w.Render(2.0);
    auto image = AcquireClipImage(w.Request(2.0, nullptr, &output.record), w.Shared("Output"), 2.0, false, false);
    ASSERT_NE(image->texture.name, output.name) << c.what;
    EXPECT_EQ(image->texture.contentWidth, c.expectedWidth) << c.what;
    EXPECT_EQ(image->texture.contentHeight, 64) << c.what;
    EXPECT_EQ(image->texture.internalFormat, GL_R8) << c.what;
  }
}

TEST(ClipImages, TransitionClipsTakeTheFirstAndSecondSource) {
  ClipImagesWorld w("com.example.clipimages", 64, 64, true);
  ClipImagesTexture from(GL_RGBA8, 64, 64), to(GL_RGBA8, 64, 64);
  auto action = w.Render(1.0);
  const ClipImageRequest request = w.Request(1.0, &from.record, nullptr, 1.0f, &to.record);
  const auto first = AcquireClipImage(request, w.Shared(kOfxImageEffectTransitionSourceFromClipName), 1.0, false, true);
  const auto second = AcquireClipImage(request, w.Shared(kOfxImageEffectTransitionSourceToClipName), 1.0, false, true);
  EXPECT_EQ(first->texture.name, from.name);
  EXPECT_EQ(second->texture.name, to.name);
  EXPECT_FALSE(first->ownsTexture);
  EXPECT_FALSE(second->ownsTexture);
  // "Output" without an output texture has none.
  EXPECT_EQ(AcquireClipImage(request, w.Shared(kOfxImageEffectOutputClipName), 1.0, false, true)->texture.name, 0u);
}

// Outside a render the application's render manager draws: the picked
// layer at the asked frame, the effect's own layer up to the effect with
// its rectangle; a null picker has nothing.
TEST(ClipImages, OutsideARenderTheRenderManagerDraws) {
  ClipImagesWorld w;
  w.effect->SetRectangle({1.0f, 2.0f, 3.0f, 4.0f});
  w.Pick(w.picked->ID());
  w.Refresh(w.Clip("Matte"), Properties::ImageComponentRGBA, Properties::BitDepthByte);
  auto action = w.Interface(12.0);
  OfxPropertySetHandle image = nullptr;
  ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 12.0, nullptr, &image), kOfxStatOK);
  ASSERT_EQ(w.renderManager->requests.size(), 1u);
  const ClipImagesRenderManager::Request& picked = w.renderManager->requests[0];
  EXPECT_EQ(picked.object, w.picked->ID());
  EXPECT_EQ(picked.frame, 12);
  EXPECT_EQ(picked.resolution, 2);
  EXPECT_TRUE(picked.includeInvisible);
  EXPECT_EQ(picked.rectangle, (std::array<float, 4>{0, 0, 0, 0}));
  ClipImagesProps p = ClipImagesRead(w.Tables(), image);
  ASSERT_NE(p.data, nullptr);
  ASSERT_EQ(p.depth, kOfxBitDepthByte);
  const auto paint = ClipImagesPaint(w.picked->ID(), 12);
  const auto* pixel = static_cast<const uint8_t*>(p.data) + static_cast<size_t>(p.rowBytes) * 30 + 4 * 20;
  EXPECT_EQ((std::array<uint8_t, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), paint);
  EXPECT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK);

  ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 7.0, nullptr, &image), kOfxStatOK);
  ASSERT_EQ(w.renderManager->requests.size(), 2u);
  const ClipImagesRenderManager::Request& own = w.renderManager->requests[1];
  EXPECT_EQ(own.object, w.own->ID());
  EXPECT_EQ(own.frame, 7);
  EXPECT_EQ(own.stopEffect, w.effect->ID());
  EXPECT_FALSE(own.includeInvisible);
  EXPECT_EQ(own.rectangle, (std::array<float, 4>{1, 2, 3, 4}));
  p = ClipImagesRead(w.Tables(), image);
  pixel = static_cast<const uint8_t*>(p.data);
  EXPECT_EQ(pixel[0], 7);

  w.Pick(zytl::ZyID());
  image = nullptr;
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 12.0, nullptr, &image), kOfxStatFailed);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(w.renderManager->requests.size(), 2u);
}

// The two time-warp plug-ins get an image of zeros where there is nothing,
// the output's size when the render has one.
TEST(ClipImages, TimeWarpPluginsGetAZeroFilledImage) {
  for (const char* identifier : {"com.revisionfx.Twixtor", "com.revisionfx.TwixtorVectorsIn"}) {
    ClipImagesWorld w(identifier);
    auto action = w.Interface(3.0);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 3.0, nullptr, &image), kOfxStatOK)
        << identifier;
    // Nothing to copy without an output: no pixels at all.
    EXPECT_EQ(ClipImagesRead(w.Tables(), image).rowBytes, 0) << identifier;
    action.reset();

    ClipImagesTexture output(GL_RGBA8, 40, 30);
    auto render = w.Render(3.0);
    auto zeros = AcquireClipImage(w.Request(3.0, nullptr, &output.record), w.Shared("Matte"), 3.0, false, false);
    EXPECT_EQ(zeros->texture.name, 0u);
    OfxPropertySetHandle cpu = PropertySetHandleOf(zeros->CreateImage(nullptr));
    ASSERT_NE(cpu, nullptr) << identifier;
    const ClipImagesProps p = ClipImagesRead(w.Tables(), cpu);
    EXPECT_EQ(p.bounds.x2 - p.bounds.x1, 40) << identifier;
    EXPECT_EQ(p.rowBytes, 40 * zeros->bytesPerPixel) << identifier;
    const auto* bytes = static_cast<const uint8_t*>(p.data);
    int nonZero = 0;
    for (int i = 0; i < p.rowBytes * 30; ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0) << identifier;
  }
  // Any other plug-in: no image.
  ClipImagesWorld other;
  auto action = other.Interface(3.0);
  OfxPropertySetHandle image = nullptr;
  EXPECT_EQ(other.Tables().imageEffectSuite.clipGetImage(other.Handle("Matte"), 3.0, nullptr, &image), kOfxStatFailed);
}

// An exception on the way stops at the entry, and the context the plug-in
// called from is current again, also after the host switched to one of the
// manager's contexts to find its renderer.
TEST(ClipImages, FailuresStopAtTheEntryWithTheCallersContextCurrent) {
  ClipImagesWorld w;
  w.services.backup = ShareContexts();
  w.renderManager->throwing = true;
  w.Pick(w.picked->ID());
  const platform::GLContextHandles before = platform::CurrentGLContext();
  auto action = w.Interface(3.0);
  OfxPropertySetHandle image = nullptr;
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 3.0, nullptr, &image), kOfxStatErrUnknown);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(platform::CurrentGLContext().context, before.context);
  w.renderManager->throwing = false;
  ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 3.0, nullptr, &image), kOfxStatOK);
  EXPECT_EQ(platform::CurrentGLContext().context, before.context);
  action.reset();
  w.services.backup.reset();
}

// A renderer with its canvas surface: the canvas steps run and the calling
// context is current afterwards. The renderer has no project here, so the
// layer is not drawn: it still lends a blank picture, which the plug-in gets.
TEST(ClipImages, RendererWithACanvasSurface) {
  ClipImagesWorld w;
  std::shared_ptr<lumo::lib::Renderer> full = lumo::CreateLumoRenderer();
  lumo::CreateLumoRendererGLMembers(*full);
  ASSERT_TRUE(full->Surface());
  w.services.renderer = full.get();
  const platform::GLContextHandles before = platform::CurrentGLContext();
  auto action = w.Render(10.0);
  OfxPropertySetHandle image = nullptr;
  ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 10.0, nullptr, &image), kOfxStatOK);
  EXPECT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK);
  OfxPropertySetHandle texture = nullptr;
  ASSERT_EQ(w.Tables().openGLRenderSuite.clipLoadTexture(w.Handle("Source"), 10.0, nullptr, nullptr, &texture),
            kOfxStatOK);
  EXPECT_EQ(w.Tables().openGLRenderSuite.clipFreeTexture(texture), kOfxStatOK);
  EXPECT_EQ(platform::CurrentGLContext().context, before.context);
  action.reset();
  w.services.renderer = w.renderer.get();
}

// Lookups of the prepared images while images die on another thread and
// purge the list: each lookup sees whole entries only.
TEST(ClipImages, PreparedImagesSurviveConcurrentPurges) {
  ClipImagesWorld w;
  const std::shared_ptr<ClipInstance> clip = w.Shared("Source");
  std::atomic<bool> done{false};
  std::thread dying([&] {
    for (int i = 0; i < 2000; ++i) {
      auto image = std::make_shared<ImageInstance>(clip, i, i, 1.0f, 1.0f);
      clip->RegisterImage(image);
    }
    done = true;
  });
  size_t seen = 0;
  while (!done) {
    for (const auto& image : clip->PreparedImages()) seen += image->time >= 0 ? 1 : 0;
  }
  dying.join();
  EXPECT_TRUE(clip->PreparedImages().empty());
  {
    std::lock_guard<std::mutex> lock(clip->ImagesMutex());
    EXPECT_TRUE(clip->PreparedImageList().empty());
  }
  (void)seen;
}

TEST(ClipImages, PurgeKeepsTheOrderOfTheLiving) {
  auto a = std::make_shared<ImageInstance>(std::weak_ptr<ClipInstance>(), 1, 1, 1.0f, 1.0f);
  auto b = std::make_shared<ImageInstance>(std::weak_ptr<ClipInstance>(), 2, 2, 1.0f, 1.0f);
  auto c = std::make_shared<ImageInstance>(std::weak_ptr<ClipInstance>(), 3, 3, 1.0f, 1.0f);
  std::vector<std::weak_ptr<ImageInstance>> list{a, b, c};
  {
    auto gone = std::make_shared<ImageInstance>(std::weak_ptr<ClipInstance>(), 4, 4, 1.0f, 1.0f);
    list.insert(list.begin() + 1, gone);
  }
  std::vector<std::shared_ptr<ImageInstance>> held;
  PurgeImageList(list, b.get(), held);
  EXPECT_EQ(held.size(), 3u);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].lock(), a);
  EXPECT_EQ(list[1].lock(), c);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
