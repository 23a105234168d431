// Image files and image assets into textures: orientation, premultiplying
// and bit depth read back from GL, the two caches, the size limits, and the
// upload of every pixel layout an asset hands over.
#include <GL/glew.h>

#include <Imath/half.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/images/TextureCacheKey.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/values/KavoColor.h"
#include "tests/lumolib/GLFlushProbe.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"
#include "tests/support/TgaFile.h"

namespace {

using kavo::lumo::lib::ImageTextureOptions;
using kavo::lumo::lib::Renderer;
using kavo::project::ImageAsset;
using pendrel::test::RGBA8;
using zytl::gl::ZyTexture;

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
std::wstring ImageTexWide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

// Level 0 as RGBA floats, texel row 0 first; the 2D binding is kept.
std::vector<float> ImageTexFloats(const ZyTexture& texture) {
  // Saves the current 2D binding so reading a texture leaves the caller's binding as it was.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  // Four floats per texel at the texture's full width and height, not its content size.
  std::vector<float> values(static_cast<size_t>(texture.width) * texture.height * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, values.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return values;
}

// 3 x 2, no two pixels alike, half of them translucent: (R, G, B, A).
const RGBA8 kImageTexPicture[2][3] = {
    {{255, 0, 0, 255}, {0, 200, 0, 128}, {0, 0, 255, 255}},
    {{255, 255, 0, 255}, {255, 0, 255, 128}, {10, 20, 30, 64}},
};

// Saves the 3 x 2 picture with Qt, which picks the format from the file name. A failed save is
// reported, but the path is still returned.
std::string ImageTexWritePicture(const pendrel::test::TempDir& dir, const char* name) {
  QImage image(3, 2, QImage::Format_ARGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const RGBA8& p = kImageTexPicture[y][x];
      image.setPixelColor(x, y, QColor(p[0], p[1], p[2], p[3]));
    }
  const std::string path = dir.File(name);
  EXPECT_TRUE(image.save(QString::fromStdString(path)));
  return path;
}

// Truncates each product toward zero, as the CPU conversion is expected to: green 200 at alpha 128
// gives 200 x 0.502 = 100.4, stored as 100.
RGBA8 ImageTexPremultiplied(const RGBA8& p) {
  const float alpha = static_cast<float>(p[3]) / 255.0f;
  return {static_cast<uint8_t>(p[0] * alpha), static_cast<uint8_t>(p[1] * alpha), static_cast<uint8_t>(p[2] * alpha),
          p[3]};
}

class ImageTextureTest : public ::testing::Test {
 protected:
  // Resetting before and after keeps GL state left by one test from reaching the next; dir_ gives
  // every test its own files.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }
  pendrel::test::TempDir dir_;
};

// Every road premultiplies the file's straight colour: the draw exactly (to
// the nearest level of an 8-bit surface), the CPU by truncating bytes. A
// PNG through Qt's reader, a run-length TGA (top-left origin, no footer)
// through our own.
TEST_F(ImageTextureTest, APictureLoadsUprightFlippedMirroredAndPremultipliedAtTheSurfacesDepth) {
  // The TGA encoder takes the picture as one flat list, row 0 first.
  std::vector<RGBA8> pixels;
  for (const auto& row : kImageTexPicture) pixels.insert(pixels.end(), std::begin(row), std::end(row));
  pendrel::test::TgaLayout layout;
  layout.imageType = 10;
  layout.topToBottom = true;
  const std::string files[] = {ImageTexWritePicture(dir_, "picture.png"),
                               dir_.Write("picture.tga", pendrel::test::EncodeTga(pixels, 3, 2, layout))};
  // Each case sets the conversion path and the flip; bottomRowFirst says which picture row the
  // test expects in texel row 0.
  struct Case {
    const char* what;
    bool convertOnCPU;
    bool flip;
    bool bottomRowFirst;  // texel row 0 holds the picture's bottom row
  } cases[] = {
      {"drawn, flipped: upright", false, true, true},
      {"drawn, not flipped: mirrored", false, false, false},
      {"converted: top row first", true, true, false},
  };
  for (const std::string& path : files) {
    // Depth 1000 must give an 8-bit GL_RGBA texture and 1001 a GL_RGBA16F one, as the format check
    // below asserts.
    for (int32_t depth : {1000, 1001}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << path << ": " << c.what << " at " << depth);
        // A new renderer per case keeps one case's cached texture from reaching the next.
        auto renderer = pendrel::test::MakeRendererWithGL(depth, 16);
        std::shared_ptr<ZyTexture> texture;
        std::shared_ptr<ImageAsset> asset;
        // The asset slot is passed empty; the loader is expected to create the asset from the path
        // and leave it there.
        ASSERT_TRUE(renderer->LoadImageAssetTexture(asset, false, texture, ImageTextureOptions{}, c.convertOnCPU,
                                                    ImageTexWide(path), c.flip));
        ASSERT_TRUE(texture);
        ASSERT_TRUE(asset);  // made from the path and kept in the slot
        EXPECT_EQ(texture->internalFormat, static_cast<uint32_t>(depth == 1000 ? GL_RGBA : GL_RGBA16F));
        EXPECT_EQ(texture->width, 3);
        EXPECT_EQ(texture->height, 2);
        EXPECT_EQ(texture->contentWidth, 3);
        EXPECT_EQ(texture->contentHeight, 2);
        const std::vector<float> texels = ImageTexFloats(*texture);
        for (int row = 0; row < 2; ++row) {
          for (int x = 0; x < 3; ++x) {
            const RGBA8& source = kImageTexPicture[c.bottomRowFirst ? 1 - row : row][x];
            const RGBA8 truncated = ImageTexPremultiplied(source);
            for (int k = 0; k < 4; ++k) {
              // For (0, 200, 0, 128), green is exactly 200 x 128 / 255 = 100.39. The drawn path is
              // allowed 0.55 of a level around that; the converted path only 0.3 around the
              // truncated 100.
              const float exact = k == 3 ? source[3] : source[k] * (source[3] / 255.0f);
              EXPECT_NEAR(texels[(row * 3 + x) * 4 + k] * 255.0f, c.convertOnCPU ? truncated[k] : exact,
                          c.convertOnCPU ? 0.3f : 0.55f)
                  << "texel " << x << "," << row << " channel " << k;
            }
          }
        }
      }
    }
  }
}

// An image in memory that counts its reads and gives a picture of the size
// the limits allow: pixel (x, y) is (x, y, 7, 255) modulo 256.
class CountingImage : public ImageAsset {
 public:
  // The default alpha mode is the straight one. GetPixels writes alpha 255 only for mode 0 and 128
  // for any other.
  CountingImage(int width, int height, int32_t alphaMode = kavo::project::ImageAlphaMode_Straight)
      : ImageAsset(zytl::ZyID(), L"counted", width, height), alphaMode_(alphaMode) {}
  int32_t Alpha() const override { return alphaMode_; }
  // Scales down uniformly by the tighter of the two limits, never up, and ignores a limit of 0 or
  // less. For 4000 x 3000 under 480 x 270 it takes min(0.12, 0.09) = 0.09 and returns 360 x 270.
  // Each call is counted and its limits kept for the test to check.
  PixelBuffer GetPixels(int32_t, int32_t maxWidth, int32_t maxHeight, bool) const override {
    ++reads;
    lastMaxWidth = maxWidth;
    lastMaxHeight = maxHeight;
    double s = 1.0;
    if (maxWidth > 0 && Width() > maxWidth) s = std::min(s, static_cast<double>(maxWidth) / Width());
    if (maxHeight > 0 && Height() > maxHeight) s = std::min(s, static_cast<double>(maxHeight) / Height());
    PixelBuffer buffer;
    buffer.status = kavo::project::ImagePixels_Read;
    // Truncated toward zero and floored at one pixel, so a tiny limit still gives a buffer.
    buffer.width = std::max(1, static_cast<int>(Width() * s));
    buffer.height = std::max(1, static_cast<int>(Height() * s));
    buffer.rowBytes = buffer.width * 4;
    buffer.byteSize = static_cast<int64_t>(buffer.rowBytes) * buffer.height;
    buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
    for (int y = 0; y < buffer.height; ++y)
      for (int x = 0; x < buffer.width; ++x) {
        uint8_t* p = buffer.pixels.get() + y * buffer.rowBytes + x * 4;
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 7;
        p[3] = static_cast<uint8_t>(alphaMode_ == 0 ? 255 : 128);
      }
    return buffer;
  }
  // Mutable because GetPixels is const and still has to record each call.
  mutable int reads = 0;
  mutable int lastMaxWidth = -1;
  mutable int lastMaxHeight = -1;

 private:
  int32_t alphaMode_;
};

// Each case sets the renderer's quality and size pair, and may seed the named cache with a texture
// of a given size and source size. It then loads and checks whether the image was read, with what
// limits, and what came back.
TEST_F(ImageTextureTest, LimitsAndTheNamedCacheDecideWhatIsRead) {
  // Quality 0 turns 1920 x 1080 into limits of 480 x 270. A cached 960 x 540 copy exceeds them and
  // is shrunk to 480 x 270 without a read. A 100 x 100 copy of a 4000 x 3000 image is read again,
  // giving 360 x 270. A model texture at quality 1 and model size 512 asks for 256 x 256; 1000 x
  // 1000 scaled by 0.256 gives that.
  struct Case {
    const char* what;
    int32_t quality;
    int32_t sizeWidth, sizeHeight;
    int32_t imageWidth, imageHeight;
    bool modelTexture;
    // A texture in the named cache before the call (size 0: none).
    int32_t cachedWidth, cachedHeight, cachedSourceWidth, cachedSourceHeight;
    int reads;
    int32_t maxWidth, maxHeight;  // asked of the image when read
    int32_t width, height;        // of the texture returned
    bool sameAsCached;
  } cases[] = {
      {"quality 0 quarters the size pair", 0, 1920, 1080, 4000, 3000, false, 0, 0, 0, 0, 1, 480, 270, 360, 270, false},
      {"a cached copy larger than the limits is shrunk", 0, 1920, 1080, 1920, 1080, false, 960, 540, 1920, 1080, 0,
       -1, -1, 480, 270, false},
      {"a small copy of a large image is read again", 2, 480, 270, 4000, 3000, false, 100, 100, 4000, 3000, 1, 480,
       270, 360, 270, false},
      {"a copy as large as its image is kept", 2, 480, 270, 100, 100, false, 100, 100, 100, 100, 0, -1, -1, 100, 100,
       true},
      {"a size pair of 0 is no limit", 2, 0, 0, 300, 200, false, 0, 0, 0, 0, 1, 300, 200, 300, 200, false},
      {"a size pair of 0 keeps a cached copy", 2, 0, 0, 300, 200, false, 300, 200, 300, 200, 0, -1, -1, 300, 200, true},
      {"model textures within the model size", 1, 1920, 1080, 1000, 1000, true, 0, 0, 0, 0, 1, 256, 256, 256, 256,
       false},
  };
  // A counter gives every case its own memory path, hence its own cache key.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
    renderer->Settings().qualityIndex = c.quality;
    renderer->Settings().sizeWidth = c.sizeWidth;
    renderer->Settings().sizeHeight = c.sizeHeight;
    // Every case sets the model size, though only the model-texture case expects it to matter.
    renderer->Settings().maxModelTextureSize = 512;
    const auto cache = renderer->GetNamedResourceCache();
    ASSERT_TRUE(cache);
    const std::wstring path = L"memory:case-" + std::to_wstring(n++);
    ImageTextureOptions options;
    options.modelTexture = c.modelTexture;
    // The cases that expect the seeded texture back rely on this key matching the one the loader
    // looks up.
    const std::wstring key = kavo::lumo::lib::BuildTextureCacheKey(path, options, 10, false);
    std::shared_ptr<ZyTexture> cachedTexture;
    if (c.cachedWidth > 0) {
      // Takes an exact-size texture from the pool, then sets its content size to the source image
      // size the case describes.
      cachedTexture = renderer->GetResourcePool()->GetTexture(c.cachedWidth, c.cachedHeight, GL_RGBA,
                                                              kavo::lumo::lib::SizeMode_Exact, GL_RGBA,
                                                              GL_UNSIGNED_BYTE, 0, nullptr);
      cachedTexture->contentWidth = c.cachedSourceWidth;
      cachedTexture->contentHeight = c.cachedSourceHeight;
      ASSERT_TRUE(cache->Insert(key, cachedTexture));
    }
    auto image = std::make_shared<CountingImage>(c.imageWidth, c.imageHeight);
    // The slot already holds the counting image, so its reads are what the test counts.
    std::shared_ptr<ImageAsset> slot = image;
    std::shared_ptr<ZyTexture> texture;
    ASSERT_TRUE(renderer->LoadImageAssetTexture(slot, false, texture, options, false, path, true));
    ASSERT_TRUE(texture);
    EXPECT_EQ(image->reads, c.reads);
    if (c.reads > 0) {
      EXPECT_EQ(image->lastMaxWidth, c.maxWidth);
      EXPECT_EQ(image->lastMaxHeight, c.maxHeight);
    }
    EXPECT_EQ(texture->width, c.width);
    EXPECT_EQ(texture->height, c.height);
    // Pointer equality tells a kept cached texture from a new one.
    EXPECT_EQ(texture == cachedTexture, c.sameAsCached);
    // Whatever came back is what the cache holds now, a first load too.
    std::shared_ptr<ZyTexture> held;
    ASSERT_TRUE(cache->Find(key, held));
    EXPECT_EQ(held, texture);
    // The content size records the source image, not the texture: a 480 x 270 copy shrunk from a
    // 1920 x 1080 one still reports 1920.
    EXPECT_EQ(texture->contentWidth, c.cachedWidth > 0 ? c.cachedSourceWidth : c.imageWidth);
  }
}

// With linear colour and CPU conversion, the converted pixels are kept in the pixel data cache.
// Later loads of the same path therefore neither read the image again nor convert it twice.
TEST_F(ImageTextureTest, ConvertedPixelsAreKeptAndShrunkWithoutReadingAgain) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
  renderer->Settings().linearColor = true;
  auto image = std::make_shared<CountingImage>(600, 400);
  std::shared_ptr<ImageAsset> slot = image;
  const std::wstring path = L"memory:converted";
  std::shared_ptr<ZyTexture> texture;
  ASSERT_TRUE(renderer->LoadImageAssetTexture(slot, false, texture, ImageTextureOptions{}, true, path, false));
  ASSERT_EQ(texture->width, 600);
  const std::vector<RGBA8> first = pendrel::test::ReadTextureRGBA8(texture->name, 600, 400);
  // (200, 100, 7, 128) premultiplied by 128 and decoded to linear light
  // once; twice would darken it further.
  const auto pixelCache = renderer->GetPixelDataCache();
  ASSERT_TRUE(pixelCache);
  EXPECT_EQ(pixelCache->EntryCount(), 1u);
  // After the first load the pixel data cache holds one entry.
  EXPECT_EQ(first[100 * 600 + 200], (RGBA8{73, 16, 0, 128}));

  // The texture leaves the named cache: the pixels are found, not read.
  renderer->GetNamedResourceCache()->Clear();
  std::shared_ptr<ZyTexture> again;
  // Emptying the slot too means the second load cannot get pixels from an asset it was handed. The
  // read count staying at 1 shows they came from the pixel data cache.
  slot.reset();
  ASSERT_TRUE(renderer->LoadImageAssetTexture(slot, false, again, ImageTextureOptions{}, true, path, false));
  EXPECT_EQ(image->reads, 1);
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(again->name, 600, 400), first);

  // Smaller limits: the cached texture is too large and the kept pixels are
  // shrunk (nearest) instead of read again.
  renderer->Settings().sizeWidth = 480;
  renderer->Settings().sizeHeight = 270;
  std::shared_ptr<ZyTexture> smaller;
  ASSERT_TRUE(renderer->LoadImageAssetTexture(slot, false, smaller, ImageTextureOptions{}, true, path, false));
  EXPECT_EQ(image->reads, 1);
  // 600 x 400 under 480 x 270 scales by min(0.8, 0.675) = 0.675, giving 405 x 270.
  ASSERT_EQ(smaller->width, 405);
  ASSERT_EQ(smaller->height, 270);
  const std::vector<RGBA8> shrunk = pendrel::test::ReadTextureRGBA8(smaller->name, 405, 270);
  // Nearest sampling maps x to floor(x x 600 / 405). At x = 404 that is source column 598, and at
  // y = 269 source row 398.
  const double inverse = 600.0 / 405.0;
  for (int y : {0, 100, 269}) {
    for (int x : {0, 200, 404}) {
      const int sx = static_cast<int>(x * inverse), sy = static_cast<int>(y * inverse);
      EXPECT_EQ(shrunk[y * 405 + x], first[sy * 600 + sx]) << x << "," << y;
    }
  }
}

// Covers modes 0 to 2, each with and without linear colour. Mode 0 ends opaque; the others keep
// the 128 that GetPixels wrote.
TEST_F(ImageTextureTest, EveryAlphaModeButNoneKeepsItsAlphaAndEndsPremultiplied) {
  for (int32_t mode : {0, 1, 2}) {
    for (bool linear : {false, true}) {
      SCOPED_TRACE(testing::Message() << "alpha mode " << mode << " linear " << linear);
      auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
      renderer->Settings().linearColor = linear;
      std::shared_ptr<ImageAsset> slot = std::make_shared<CountingImage>(4, 4, mode);
      std::shared_ptr<ZyTexture> texture;
      ASSERT_TRUE(renderer->LoadImageAssetTexture(slot, false, texture, ImageTextureOptions{}, false,
                                                  L"memory:alpha", true));
      const std::vector<RGBA8> texels = pendrel::test::ReadTextureRGBA8(texture->name, 4, 4);
      EXPECT_EQ(texels[0][3], mode == 0 ? 255 : 128);
      // Straight colour is premultiplied (7 at alpha 128 is 3.5), colour
      // delivered premultiplied is kept.
      if (!linear) {
        // Checked only without linear colour, where no decode changes blue. Mode 0 is opaque, so
        // its 7 stays whichever way it is treated.
        EXPECT_EQ(texels[0][2], mode == 1 ? 4 : 7);
      }
    }
  }
}

// Builds a pixel buffer by hand for each layout, with padding and unwritten bytes filled with
// 0xEE. The converted texture is then checked against the straight RGBA values the buffer encodes.
TEST_F(ImageTextureTest, EveryPixelLayoutUploadsAsItsSource) {
  struct Case {
    const char* what;
    kavo::project::ZyChannelOrder order;
    kavo::project::ZyChannelDataType type;
    int32_t width, height, padding;
  } cases[] = {
      {"BGR, odd width", kavo::project::ZyChannelOrder_BGR, kavo::project::ZyChannelDataType_UInt8, 5, 3, 0},
      {"RGB, padded rows", kavo::project::ZyChannelOrder_RGB, kavo::project::ZyChannelDataType_UInt8, 5, 3, 5},
      {"BGRA, padded rows", kavo::project::ZyChannelOrder_BGRA, kavo::project::ZyChannelDataType_UInt8, 3, 2, 4},
      {"BGRA, odd width", kavo::project::ZyChannelOrder_BGRA, kavo::project::ZyChannelDataType_UInt8, 7, 3, 0},
      {"RGBA half", kavo::project::ZyChannelOrder_RGBA, kavo::project::ZyChannelDataType_Float16, 3, 3, 0},
      {"RGB half, padded rows", kavo::project::ZyChannelOrder_RGB, kavo::project::ZyChannelDataType_Float16, 3, 2, 6},
      {"RGBA float, padded rows", kavo::project::ZyChannelOrder_RGBA, kavo::project::ZyChannelDataType_Float32, 3, 2,
       16},
      {"RGB float, odd width", kavo::project::ZyChannelOrder_RGB, kavo::project::ZyChannelDataType_Float32, 7, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Orders numbered 0 and 1 carry three channels, the rest four.
    const int32_t channels = c.order <= 1 ? 3 : 4;
    // Bytes per channel: 1 for data type 10, 2 for 50, 4 otherwise, matching the 8-bit, half and
    // float rows of the table.
    const int32_t e = c.type == 10 ? 1 : c.type == 50 ? 2 : 4;
    ImageAsset::PixelBuffer buffer;
    buffer.status = kavo::project::ImagePixels_Read;
    buffer.width = c.width;
    buffer.height = c.height;
    buffer.channelOrder = c.order;
    buffer.dataType = c.type;
    // Row stride is width x channels x element size plus padding, e.g. 5 x 3 x 1 + 5 = 20 for the
    // padded RGB row.
    buffer.rowBytes = c.width * channels * e + c.padding;
    buffer.byteSize = static_cast<int64_t>(buffer.rowBytes) * c.height;
    buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
    std::memset(buffer.pixels.get(), 0xEE, static_cast<size_t>(buffer.byteSize));  // padding shows if read
    // Expected RGBA per pixel, row 0 first.
    std::vector<float> expected;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // A gradient that stays within 0..255 for these sizes. Alpha falls with y only where a
        // fourth channel exists; three-channel layouts expect alpha 1.
        const float rgba[4] = {static_cast<float>(10 + 30 * x) / 255.0f, static_cast<float>(5 + 60 * y) / 255.0f,
                               static_cast<float>(200 - 20 * x) / 255.0f,
                               channels == 4 ? static_cast<float>(255 - 40 * y) / 255.0f : 1.0f};
        expected.insert(expected.end(), rgba, rgba + 4);
        // Orders 0 and 2 store blue first, so channels 0 and 2 are swapped when written.
        const bool bgr = c.order == 0 || c.order == 2;
        for (int k = 0; k < channels; ++k) {
          const float v = rgba[bgr && k < 3 ? 2 - k : k];
          uint8_t* at = buffer.pixels.get() + y * buffer.rowBytes + (x * channels + k) * e;
          if (e == 1) {
            *at = static_cast<uint8_t>(v * 255.0f + 0.5f);
          } else if (e == 2) {
            const uint16_t bits = Imath::half(v).bits();
            std::memcpy(at, &bits, 2);
          } else {
            std::memcpy(at, &v, 4);
          }
        }
      }
    }
    // An asset made at 0 x 0 takes its size from SetPixels, as the width check shows.
    auto image = std::make_shared<ImageAsset>(zytl::ZyID(), L"layout", 0, 0);
    image->SetPixels(buffer);
    EXPECT_EQ(image->Width(), c.width);
    std::shared_ptr<ImageAsset> slot = image;
    auto renderer = pendrel::test::MakeRendererWithGL(1002, 16);
    std::shared_ptr<ZyTexture> texture;
    // Converted on the CPU: the upload is the texture (straight colour is
    // premultiplied at every depth; no colour conversion at this setting).
    const uint64_t bgraUploads = pendrel::test::ThreadFlushCounts().bgraUploads;
    ASSERT_TRUE(renderer->LoadImageAssetTexture(slot, false, texture, ImageTextureOptions{}, true, L"memory:layout",
                                                false));
    // BGRA bytes reach GL as RGBA: the driver converts none.
    EXPECT_EQ(pendrel::test::ThreadFlushCounts().bgraUploads, bgraUploads);
    ASSERT_EQ(texture->width, c.width);
    const std::vector<float> texels = ImageTexFloats(*texture);
    ASSERT_EQ(texels.size(), expected.size());
    for (size_t i = 0; i < texels.size(); ++i) {
      // Alpha below 1 is premultiplied: compare colour times alpha (8-bit
      // bytes truncated).
      float want = expected[i];
      // For 8-bit data the byte is rounded, multiplied by alpha and truncated. For example, red
      // byte 10 at alpha 215/255 gives 8.43, stored as 8.
      if (channels == 4 && i % 4 != 3) {
        const float alpha = expected[i - i % 4 + 3];
        want = c.type == 10 ? static_cast<float>(static_cast<uint8_t>(std::lround(want * 255.0f) * alpha)) / 255.0f
                            : want * alpha;
      }
      // Half precision is allowed 2e-3, the other types 1e-5.
      EXPECT_NEAR(texels[i], want, c.type == 50 ? 2e-3f : 1e-5f) << "value " << i;
    }
  }
}

// A picture whose header reads but whose pixels do not (a PNG cut short):
// transparent black, drawn or converted, with or without alpha, also where
// the pool hands back a texture that held a picture of the same size.
TEST_F(ImageTextureTest, UnreadablePixelsGiveATransparentTexture) {
  constexpr int kW = 64, kH = 48;
  struct Case {
    const char* what;
    QImage::Format format;
    bool convertOnCPU;
  } cases[] = {
      {"no alpha, drawn", QImage::Format_RGB32, false},
      {"no alpha, converted", QImage::Format_RGB32, true},
      {"alpha, drawn", QImage::Format_ARGB32, false},
      {"alpha, converted", QImage::Format_ARGB32, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage noise(kW, kH, c.format);
    uint32_t seed = 99;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // A linear congruential step gives each pixel a pseudo-random colour; OR-ing 0xff000000
        // sets its top byte to 0xff.
        seed = seed * 1664525u + 1013904223u;
        noise.setPixel(x, y, seed | 0xff000000u);
      }
    const std::string whole = dir_.File(std::string("whole-") + c.what + ".png");
    ASSERT_TRUE(noise.save(QString::fromStdString(whole)));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeping only the first third of the file leaves the header readable but cuts the pixel data,
    // as the two checks after it confirm.
    const std::string cut = dir_.Write(std::string("cut-") + c.what + ".png", bytes.substr(0, bytes.size() / 3));
    const auto header = ImageAsset::Create(ImageTexWide(cut));
    ASSERT_TRUE(header->IsAvailable());
    ASSERT_NE(header->GetPixels(kavo::project::ZyChannelDataType_UInt8, 0, 0, false).status,
              kavo::project::ImagePixels_Read);

    auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
    {
      std::shared_ptr<ZyTexture> earlier;
      std::shared_ptr<ImageAsset> slot;
      ASSERT_TRUE(renderer->LoadImageAssetTexture(slot, false, earlier, ImageTextureOptions{}, c.convertOnCPU,
                                                  ImageTexWide(whole), true));
    }
    std::shared_ptr<ZyTexture> texture;
    std::shared_ptr<ImageAsset> slot;
    ASSERT_TRUE(renderer->LoadImageAssetTexture(slot, false, texture, ImageTextureOptions{}, c.convertOnCPU,
                                                ImageTexWide(cut), true));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width, kW);
    EXPECT_EQ(texture->height, kH);
    const std::vector<float> texels = ImageTexFloats(*texture);
    // Every float, alpha included, must be zero.
    const size_t nonZero =
        static_cast<size_t>(std::count_if(texels.begin(), texels.end(), [](float v) { return v != 0.0f; }));
    EXPECT_EQ(nonZero, 0u);
  }
}

// A path that failed once is refused afterwards even when the file exists, while a different path
// loads.
TEST_F(ImageTextureTest, AFileThatFailedOnceIsRefusedAtOnce) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
  const std::string path = dir_.File("later.png");
  std::shared_ptr<ZyTexture> texture;
  EXPECT_FALSE(renderer->GetTextureFromFile(ImageTexWide(path), false, texture, ImageTextureOptions{}, true, true));
  ImageTexWritePicture(dir_, "later.png");
  // The same path, after the file is written, is still refused and the texture stays empty.
  EXPECT_FALSE(renderer->GetTextureFromFile(ImageTexWide(path), false, texture, ImageTextureOptions{}, true, true));
  EXPECT_FALSE(texture);
  const std::string other = ImageTexWritePicture(dir_, "other.png");
  EXPECT_TRUE(renderer->GetTextureFromFile(ImageTexWide(other), true, texture, ImageTextureOptions{}, true, true));
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 3);
  // A file of text and the directory itself are both refused, and no texture is given.
  for (const std::string& bad : {dir_.Write("garbage.png", "not a picture"), dir_.Path()}) {
    std::shared_ptr<ZyTexture> none;
    EXPECT_FALSE(renderer->GetTextureFromFile(ImageTexWide(bad), false, none, ImageTextureOptions{}, true, true))
        << bad;
    EXPECT_FALSE(none);
  }
}

// The environment canvas shows the set image. An empty path falls back to a 100 x 100 canvas whose
// first texel is opaque black.
TEST_F(ImageTextureTest, TheEnvironmentCanvasShowsTheEnvironmentImage) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
  const std::string path = ImageTexWritePicture(dir_, "environment.png");
  renderer->SetEnvironmentImagePath(ImageTexWide(path));
  auto canvas = renderer->GetEnvironmentImageCanvas();
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->Width(), 3u);
  EXPECT_EQ(canvas->Height(), 2u);
  const std::vector<RGBA8> texels = pendrel::test::ReadTextureRGBA8(canvas->TextureName(), 3, 2);
  // Upright (bottom row at texel row 0) and premultiplied, as every canvas.
  const auto premultiplied = [](const RGBA8& p) {
    RGBA8 q = p;
    // Rounds to the nearest level, unlike the truncating helper: green 200 at alpha 128 gives
    // 100.39, so 100, and 255 at 128 gives exactly 128.
    for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>(std::lround(p[k] * p[3] / 255.0));
    return q;
  };
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(texels[x], premultiplied(kImageTexPicture[1][x]));
    EXPECT_EQ(texels[3 + x], premultiplied(kImageTexPicture[0][x]));
  }
  renderer->SetEnvironmentImagePath(std::wstring());
  auto fallback = renderer->GetEnvironmentImageCanvas();
  EXPECT_EQ(fallback->Width(), 100u);
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(fallback->TextureName(), 100, 100)[0], (RGBA8{0, 0, 0, 255}));
}


// Red and blue vary independently, so a channel taken for another shows;
// with `translucent`, every fourth column is.
RGBA8 ImageTexOrderPixel(int x, int y, int seed, bool translucent) {
  // Alpha is 255, except when translucent on columns divisible by 4, where it runs from 40 to 239;
  // at x = 0, y = 0 it is 40.
  const uint8_t alpha = translucent && x % 4 == 0 ? static_cast<uint8_t>(40 + (x * 5 + y) % 200) : 255;
  // Red, green and blue use different multipliers of x, y and seed, so a channel taken for another
  // differs at most pixels.
  return {static_cast<uint8_t>((x * 7 + y * 3 + seed) % 256), static_cast<uint8_t>((y * 5 + x + seed * 3) % 256),
          static_cast<uint8_t>((x * 3 + y * 11 + seed * 7) % 256), alpha};
}

// Texels of `texture` unlike the picture, premultiplied unless `straight`
// (texel row 0 holding picture row `bottomUp ? height - 1 : 0`): opaque
// ones exactly, the others to the nearest level. The first few are named.
int ImageTexOrderUnlike(const ZyTexture& texture, int seed, bool translucent, bool bottomUp, bool straight = false) {
  // Reads as bytes, then leaves GL_TEXTURE_2D bound to 0 rather than restoring the earlier
  // binding.
  std::vector<uint8_t> texels(static_cast<size_t>(texture.width) * texture.height * 4);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  int unlike = 0;
  for (int row = 0; row < texture.height; ++row)
    for (int x = 0; x < texture.width; ++x) {
      // With bottomUp, texel row 0 is compared with the last picture row.
      const RGBA8 p = ImageTexOrderPixel(x, bottomUp ? texture.height - 1 - row : row, seed, translucent);
      const uint8_t* t = &texels[(static_cast<size_t>(row) * texture.width + x) * 4];
      bool near = t[3] == p[3];
      for (int k = 0; k < 3; ++k) {
        const double want = straight ? p[k] : p[k] * (p[3] / 255.0);
        // Opaque and straight texels must match exactly; premultiplied translucent ones may differ
        // by up to 0.55 of a level.
        near = near && std::fabs(t[k] - want) <= (p[3] == 255 || straight ? 0.0 : 0.55);
      }
      // Only the first three mismatches are reported; the returned count covers all of them.
      if (!near && ++unlike <= 3)
        ADD_FAILURE() << "texel " << x << "," << row << ": " << int(t[0]) << "," << int(t[1]) << "," << int(t[2])
                      << "," << int(t[3]) << " for " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ","
                      << int(p[3]) << (straight ? "" : " premultiplied");
    }
  return unlike;
}

// Pictures loaded one after another into one renderer each arrive exactly,
// premultiplied, at every size; a second load once came out with red and
// blue mixed in whole 64-pixel blocks inside the picture (256 x 256 and up).
TEST_F(ImageTextureTest, PicturesLoadedOneAfterAnotherArriveExactAtEverySize) {
  // One renderer serves every load, so anything a load leaves in it reaches the next.
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
  int seed = 0;
  for (const QSize size : {QSize(640, 360), QSize(320, 180), QSize(256, 256), QSize(1280, 720)}) {
    for (const bool translucent : {false, true}) {
      // Each picture gets a seed 101 above the last, so consecutive pictures differ.
      for (int again = 0; again < 2; ++again, seed += 101) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << (translucent ? ", translucent" : "")
                                        << ", picture " << seed);
        QImage image(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
          for (int x = 0; x < size.width(); ++x) {
            const RGBA8 p = ImageTexOrderPixel(x, y, seed, translucent);
            image.setPixelColor(x, y, QColor(p[0], p[1], p[2], p[3]));
          }
        const std::string path = dir_.File("order" + std::to_string(seed) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path)));
        std::shared_ptr<ZyTexture> texture;
        std::shared_ptr<ImageAsset> asset;
        ASSERT_TRUE(renderer->LoadImageAssetTexture(asset, false, texture, ImageTextureOptions{}, false,
                                                    ImageTexWide(path), true));
        ASSERT_TRUE(texture);
        // bottomUp is true because the load flips.
        EXPECT_EQ(ImageTexOrderUnlike(*texture, seed, translucent, true), 0);
      }
    }
  }
}

// Whatever order a texture's pixels came in (and whatever order a texture
// drawn into was named with), a premultiplying draw from one into the other
// gives the picture, also draw after draw.
TEST_F(ImageTextureTest, ADrawBetweenTexturesIsExactWhateverOrderTheirPixelsCameIn) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
  constexpr int kW = 640, kH = 360;
  constexpr int32_t kPremultiplyProgram = 4;
  for (const GLenum sourceOrder : {GL_BGRA, GL_RGBA}) {
    for (const GLenum targetOrder : {GL_BGRA, GL_RGBA}) {
      SCOPED_TRACE(testing::Message() << "pixels " << (sourceOrder == GL_BGRA ? "BGRA" : "RGBA") << ", target named "
                                      << (targetOrder == GL_BGRA ? "BGRA" : "RGBA"));
      std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const RGBA8 p = ImageTexOrderPixel(x, y, 5, true);
          uint8_t* out = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
          // For BGRA the red and blue bytes are swapped when written, so both sources hold the
          // same picture once GL reads them in their stated order.
          const bool bgra = sourceOrder == GL_BGRA;
          out[0] = bgra ? p[2] : p[0];
          out[1] = p[1];
          out[2] = bgra ? p[0] : p[2];
          out[3] = p[3];
        }
      // The source order is passed as the upload's pixel format; the internal format is GL_RGBA
      // either way.
      auto source = std::make_shared<ZyTexture>(GL_RGBA, kW, kH, static_cast<int32_t>(sourceOrder), GL_UNSIGNED_BYTE,
                                                kW * 4, pixels.data(), GL_LINEAR);
      // Read back straight and exact, the upload must already match the picture before any draw.
      EXPECT_EQ(ImageTexOrderUnlike(*source, 5, true, false, true), 0) << "as uploaded";
      for (int draw = 0; draw < 2; ++draw) {
        // Each draw gets a fresh empty target, named with the target order.
        auto target = std::make_shared<ZyTexture>(GL_RGBA, kW, kH, static_cast<int32_t>(targetOrder), GL_UNSIGNED_BYTE,
                                                  0, nullptr, GL_LINEAR);
        // Draws with the premultiplying program and a transparent black colour argument. The
        // target must then hold the picture premultiplied, on both draws.
        kavo::lumo::lib::DrawTextureIntoTexture(false, kW, kH, target, *source, *renderer->Surface()->FrameBuffer(),
                                                *renderer->ShaderStateRef(), kPremultiplyProgram,
                                                kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f), false);
        EXPECT_EQ(ImageTexOrderUnlike(*target, 5, true, false), 0) << "draw " << draw;
      }
    }
  }
}

}  // namespace
