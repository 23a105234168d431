// Textures to effect worlds and back on the GL context of the test
// program, read back pixel by pixel: sizes, row order, straight colour,
// the depths' white, linear light and round trips.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "AE_Effect.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/TextureWorlds.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "kavo/KavoRenderRecords.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace {

namespace ae = kavo::pendrel;
using zytl::gl::ZyTexture;

constexpr int kTexW = 128, kTexH = 64, kImgW = 100, kImgH = 50;

uint32_t FormatOfDepth(int depth) { return depth == 8 ? GL_RGBA8 : depth == 16 ? GL_RGBA16F : GL_RGBA32F; }

// The straight colour and alpha of image pixel (x, y), y counted from the
// bottom as GL counts; values on the 1/255 grid.
struct TexelRGBA {
  float r, g, b, a;
};
TexelRGBA StraightTexel(int x, int y) {
  const int kind = (x + y) % 3;
  if (kind == 0) return {51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 0.0f};  // colour with no alpha
  const float a = kind == 1 ? 1.0f : 153 / 255.0f;
  return {std::round(x * 255.0f / 99) / 255.0f, std::round(y * 255.0f / 49) / 255.0f, 64 / 255.0f, a};
}

// The engine's layout: premultiplied where alpha is positive, bottom row
// first, the image in the lower left of the allocated texture.
std::vector<float> EngineImage() {
  std::vector<float> pixels(static_cast<size_t>(kTexW) * kTexH * 4, 0.0f);
  for (int y = 0; y < kImgH; ++y) {
    for (int x = 0; x < kImgW; ++x) {
      const TexelRGBA t = StraightTexel(x, y);
      const float k = t.a > 0 ? t.a : 1.0f;
      float* p = &pixels[static_cast<size_t>((y * kTexW + x) * 4)];
      p[0] = t.r * k;
      p[1] = t.g * k;
      p[2] = t.b * k;
      p[3] = t.a;
    }
  }
  return pixels;
}

std::shared_ptr<ZyTexture> TextureOf(uint32_t format, const std::vector<float>* pixels) {
  return ZyTexture::MakeShared(
      new ZyTexture(format, kTexW, kTexH, GL_RGBA, GL_FLOAT, 0, pixels ? pixels->data() : nullptr, GL_NEAREST));
}

tagKavoTexture RecordOf(const ZyTexture& texture, int contentW, int contentH) {
  tagKavoTexture r{};
  r.name = texture.Name();
  r.target = GL_TEXTURE_2D;
  r.internalFormat = static_cast<int32_t>(texture.InternalFormat());
  r.allocatedWidth = texture.Width();
  r.allocatedHeight = texture.Height();
  r.contentWidth = contentW;
  r.contentHeight = contentH;
  r.extentU = static_cast<float>(contentW) / texture.Width();
  r.extentV = static_cast<float>(contentH) / texture.Height();
  r.renderScaleX = r.renderScaleY = 1.0f;
  return r;
}

std::vector<float> ReadBack(const ZyTexture& texture) {
  std::vector<float> out(static_cast<size_t>(texture.Width()) * texture.Height() * 4);
  glBindTexture(GL_TEXTURE_2D, texture.Name());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

// World channel c (0 alpha .. 3 blue) of pixel (x, y) as a float in 0..1 of
// the depth's white.
float WorldChannel(const PF_EffectWorld& world, int depth, int x, int y, int c) {
  const uint8_t* row = reinterpret_cast<const uint8_t*>(world.data) + y * world.rowbytes;
  if (depth == 8) return row[x * 4 + c] / 255.0f;
  if (depth == 16) return reinterpret_cast<const uint16_t*>(row)[x * 4 + c] / 32768.0f;
  return reinterpret_cast<const float*>(row)[x * 4 + c];
}

class TextureWorldsFixture : public testing::Test {
 protected:
  // A cache holding a free 128 x 64 texture of the format: the scratch of
  // a 100 x 50 image is that texture, as in a warm cache.
  ae::WorldConversion Conversion(int depth) {
    cache_ = std::make_shared<ae::TextureCache>();
    cache_->AcquireTexture(kTexW, kTexH, FormatOfDepth(depth), true);
    ae::WorldConversion c;
    c.helper = &helper_;
    c.cache = cache_;
    c.bitsPerChannel = depth;
    return c;
  }
  ae::OFX::PluginRenderHelper helper_;
  std::shared_ptr<ae::TextureCache> cache_;
};

TEST_F(TextureWorldsFixture, RoundTripsAtEachDepthKeepSizeOrderAndStraightColour) {
  const std::vector<float> image = EngineImage();
  for (int depth : {8, 16, 32}) {
    SCOPED_TRACE(testing::Message() << depth << " bits");
    const ae::WorldConversion conversion = Conversion(depth);
    auto source = TextureOf(FormatOfDepth(depth), &image);
    GLint packAlignment = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    auto world = ae::TextureToWorld(conversion, RecordOf(*source, kImgW, kImgH));
    ASSERT_TRUE(world);
    EXPECT_EQ(world->width, kImgW);
    EXPECT_EQ(world->height, kImgH);
    EXPECT_EQ(world->rowbytes, kTexW * depth / 2);
    EXPECT_EQ(ae::WorldBitsPerChannel(*world), depth);
    EXPECT_EQ(world->world_flags, depth == 8 ? 0 : PF_WorldFlag_DEEP);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    EXPECT_EQ(packAlignment, 4);  // the host's pixel store comes back

    // World row 0 is the image's top row; colour is straight, and a pixel
    // without alpha keeps its colour.
    const float step = depth == 8 ? 2.5f / 255 : depth == 16 ? 1.0f / 1024 : 1e-5f;
    for (int wy = 0; wy < kImgH; wy += 7) {
      for (int x = 0; x < kImgW; x += 3) {
        const TexelRGBA t = StraightTexel(x, kImgH - 1 - wy);
        const float expected[4] = {t.a, t.r, t.g, t.b};
        for (int c = 0; c < 4; ++c)
          ASSERT_NEAR(WorldChannel(*world, depth, x, wy, c), expected[c], step) << x << "," << wy << " channel " << c;
      }
    }

    // Back into a texture of the same kind.
    auto destination = TextureOf(FormatOfDepth(depth), nullptr);
    ASSERT_EQ(ae::WorldToTexture(conversion, *world, RecordOf(*destination, kImgW, kImgH)), PF_Err_NONE);
    const std::vector<float> back = ReadBack(*destination);
    const float tolerance = depth == 8 ? 1.01f / 255 : depth == 16 ? 2e-3f : 1e-5f;
    for (int y = 0; y < kImgH; ++y) {
      for (int x = 0; x < kImgW; ++x) {
        for (int c = 0; c < 4; ++c) {
          const size_t i = static_cast<size_t>((y * kTexW + x) * 4 + c);
          // Written back premultiplied: no alpha, no colour.
          const float expected = StraightTexel(x, y).a > 0 ? image[i] : 0.0f;
          ASSERT_NEAR(back[i], expected, tolerance) << x << "," << y << " channel " << c;
        }
      }
    }
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
  }
}

TEST_F(TextureWorldsFixture, SixteenBitWhiteAndLinearLight) {
  std::vector<float> white(static_cast<size_t>(kTexW) * kTexH * 4, 1.0f);
  auto source = TextureOf(GL_RGBA16F, &white);
  auto world = ae::TextureToWorld(Conversion(16), RecordOf(*source, 4, 4));
  const auto* row = reinterpret_cast<const uint16_t*>(world->data);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(row[c], 32768) << c;

  std::vector<float> half(static_cast<size_t>(kTexW) * kTexH * 4, 0.5f);
  for (size_t i = 3; i < half.size(); i += 4) half[i] = 1.0f;
  source = TextureOf(GL_RGBA32F, &half);
  ae::WorldConversion linear = Conversion(32);
  linear.linear = true;
  world = ae::TextureToWorld(linear, RecordOf(*source, 4, 4));
  // sRGB encoding of 0.5: 1.055 * 0.5^(1/2.4) - 0.055.
  const float encoded = 1.055f * std::pow(0.5f, 1 / 2.4f) - 0.055f;
  EXPECT_NEAR(WorldChannel(*world, 32, 1, 1, 1), encoded, 2e-3f);
  EXPECT_NEAR(encoded, 0.735f, 1e-3f);
  EXPECT_NEAR(WorldChannel(*world, 32, 1, 1, 0), 1.0f, 1e-6f);
}

// The depth alone sets a world's scale: 16-bit white is 32768 from 8-bit
// and from half-float textures alike, and comes back as white.
TEST_F(TextureWorldsFixture, WhiteFollowsTheWorldDepthWhateverTheTextureFormat) {
  std::vector<float> white(static_cast<size_t>(kTexW) * kTexH * 4, 1.0f);
  const struct {
    uint32_t textureFormat;
    int depth;
    float worldWhite;
  } cases[] = {{GL_RGBA8, 8, 255.0f}, {GL_RGBA8, 16, 32768.0f}, {GL_RGBA8, 32, 1.0f}, {GL_RGBA16F, 8, 255.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "texture format " << c.textureFormat << ", " << c.depth << " bits");
    const ae::WorldConversion conversion = Conversion(c.depth);
    auto source = TextureOf(c.textureFormat, &white);
    auto world = ae::TextureToWorld(conversion, RecordOf(*source, 6, 3));
    ASSERT_TRUE(world);
    for (int y = 0; y < 3; ++y)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_EQ(WorldChannel(*world, c.depth, 5, y, ch) * (c.depth == 8 ? 255.0f : c.depth == 16 ? 32768.0f : 1.0f),
                  c.worldWhite)
            << "row " << y << " channel " << ch;

    auto destination = TextureOf(c.textureFormat, nullptr);
    ASSERT_EQ(ae::WorldToTexture(conversion, *world, RecordOf(*destination, 6, 3)), PF_Err_NONE);
    const std::vector<float> back = ReadBack(*destination);
    for (int y = 0; y < 3; ++y)
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(back[static_cast<size_t>((y * kTexW + 5) * 4 + ch)], 1.0f, 1e-3f) << "row " << y << " channel " << ch;
  }
}

TEST_F(TextureWorldsFixture, WorldsWithWideRowsUploadUnskewed) {
  // A 5 x 3 world whose rows are 9 pixels apart, each pixel naming its place.
  PF_EffectWorld world;
  ASSERT_EQ(ae::MakeWorld(32, 5, 3, 9, 3, true, &world), PF_Err_NONE);
  for (int y = 0; y < 3; ++y) {
    auto* row = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(world.data) + y * world.rowbytes);
    for (int x = 0; x < 5; ++x) {
      const float p[4] = {1.0f, x / 8.0f, y / 8.0f, 0.5f};
      std::memcpy(row + x * 4, p, sizeof p);
    }
  }
  auto destination = TextureOf(GL_RGBA32F, nullptr);
  ae::WorldConversion conversion;
  conversion.helper = &helper_;
  conversion.cache = std::make_shared<ae::TextureCache>();
  conversion.bitsPerChannel = 32;
  ASSERT_EQ(ae::WorldToTexture(conversion, world, RecordOf(*destination, 5, 3)), PF_Err_NONE);
  const std::vector<float> back = ReadBack(*destination);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const float* p = &back[static_cast<size_t>(((2 - y) * kTexW + x) * 4)];  // bottom row first
      EXPECT_NEAR(p[0], x / 8.0f, 1e-5f) << x << "," << y;
      EXPECT_NEAR(p[1], y / 8.0f, 1e-5f) << x << "," << y;
      EXPECT_NEAR(p[3], 1.0f, 1e-5f);
    }
  }
  // A world of another depth, or whose rows cannot hold it, draws nothing.
  conversion.bitsPerChannel = 8;
  EXPECT_EQ(ae::WorldToTexture(conversion, world, RecordOf(*destination, 5, 3)), PF_Err_INTERNAL_STRUCT_DAMAGED);
  conversion.bitsPerChannel = 32;
  PF_EffectWorld narrow = world;
  narrow.rowbytes = 16;
  EXPECT_EQ(ae::WorldToTexture(conversion, narrow, RecordOf(*destination, 5, 3)), PF_Err_BAD_CALLBACK_PARAM);
  ae::FreeWorldBlock(&world);
}

TEST_F(TextureWorldsFixture, RenderCallsTakeScratchFromThePool) {
  const std::vector<float> image = EngineImage();
  auto source = TextureOf(GL_RGBA8, &image);
  ae::WorldConversion conversion;
  conversion.helper = &helper_;
  // The pool raises sizes to its minimum: rows of 128 pixels.
  conversion.pool = std::make_shared<kavo::lumo::lib::ResourcePool>(int64_t{1} << 28, int64_t{1} << 26, 128);
  conversion.bitsPerChannel = 8;
  auto world = ae::TextureToWorld(conversion, RecordOf(*source, kImgW, kImgH));
  EXPECT_EQ(world->rowbytes, 128 * 4);
  EXPECT_EQ(world->width, kImgW);
  auto destination = TextureOf(GL_RGBA8, nullptr);
  ASSERT_EQ(ae::WorldToTexture(conversion, *world, RecordOf(*destination, kImgW, kImgH)), PF_Err_NONE);
  const std::vector<float> back = ReadBack(*destination);
  for (size_t i : {size_t{4}, size_t{4 * 2 + 1}, static_cast<size_t>((49 * kTexW + 99) * 4 + 1)})  // alpha 1, 0.6, 1
    EXPECT_NEAR(back[i], image[i], 1.01f / 255) << i;
}

// 8-bit conversions without linear light skip the conversion draw: every
// (alpha, channel) pair, channels above their alpha included, against what
// the conversion shader itself writes into an 8-bit texture, both ways.
TEST_F(TextureWorldsFixture, EightBitConversionsMatchTheConversionShader) {
  constexpr int kSide = 256;
  std::vector<uint8_t> texels(static_cast<size_t>(kSide) * kSide * 4);
  for (int a = 0; a < kSide; ++a) {
    for (int c = 0; c < kSide; ++c) {
      uint8_t* t = &texels[static_cast<size_t>((a * kSide + c) * 4)];
      t[0] = static_cast<uint8_t>(c);
      t[1] = static_cast<uint8_t>(255 - c);
      t[2] = static_cast<uint8_t>(c / 2);
      t[3] = static_cast<uint8_t>(a);
    }
  }
  const auto byteTexture = [&](const uint8_t* pixels) {
    return ZyTexture::MakeShared(
        new ZyTexture(GL_RGBA8, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, 0, pixels, GL_NEAREST));
  };
  const auto bytesOf = [](const ZyTexture& texture) {
    std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide * 4);
    glBindTexture(GL_TEXTURE_2D, texture.Name());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  };
  const auto shaderPass = [&](const ZyTexture& from, const ZyTexture& to, bool toWorld) {
    zytl::gl::ZyFrameBuffer framebuffer;
    framebuffer.Bind(GL_FRAMEBUFFER);
    helper_.ConvertTexture(RecordOf(from, kSide, kSide), RecordOf(to, kSide, kSide), toWorld, false);
    framebuffer.Unbind();
  };
  // Both within one step everywhere, and the same value nearly everywhere
  // (the shader's float division may land either side of a half).
  const auto compare = [](const std::vector<uint8_t>& ours, const std::vector<uint8_t>& shader, const char* what) {
    size_t differ = 0, worst = 0;
    int most = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      const int d = std::abs(int{ours[i]} - int{shader[i]});
      if (d > most) most = d, worst = i;
      differ += d != 0 ? 1 : 0;
    }
    EXPECT_LE(most, 1) << what << " byte " << worst;
    EXPECT_LT(differ, ours.size() / 100) << what;
  };

  ae::WorldConversion conversion;
  conversion.helper = &helper_;
  conversion.cache = std::make_shared<ae::TextureCache>();
  conversion.bitsPerChannel = 8;
  auto source = byteTexture(texels.data());
  auto world = ae::TextureToWorld(conversion, RecordOf(*source, kSide, kSide));
  ASSERT_EQ(world->rowbytes, kSide * 4);
  std::vector<uint8_t> ours(static_cast<const uint8_t*>(static_cast<const void*>(world->data)),
                            static_cast<const uint8_t*>(static_cast<const void*>(world->data)) + texels.size());
  auto target = byteTexture(nullptr);
  shaderPass(*source, *target, true);
  compare(ours, bytesOf(*target), "to the world");

  // Back: the straight pixels as world pixels (alpha first).
  std::vector<uint8_t> worldPixels(texels.size());
  for (size_t i = 0; i < texels.size(); i += 4) {
    worldPixels[i] = texels[i + 3];
    worldPixels[i + 1] = texels[i];
    worldPixels[i + 2] = texels[i + 1];
    worldPixels[i + 3] = texels[i + 2];
  }
  std::memcpy(world->data, worldPixels.data(), worldPixels.size());
  auto destination = byteTexture(nullptr);
  ASSERT_EQ(ae::WorldToTexture(conversion, *world, RecordOf(*destination, kSide, kSide)), PF_Err_NONE);
  auto uploaded = byteTexture(worldPixels.data());
  shaderPass(*uploaded, *target, false);
  compare(bytesOf(*destination), bytesOf(*target), "to the texture");
}

// Frames taller than one band of the 8-bit road: each band lands in its own
// world rows, the last short band included, from content smaller than the
// texture, and comes back byte for byte.
TEST_F(TextureWorldsFixture, EightBitFramesOfManyBandsKeepEveryRow) {
  constexpr int kBandTexW = 260, kBandTexH = 700, kContentW = 251, kContentH = 693;
  std::vector<uint8_t> texels(static_cast<size_t>(kBandTexW) * kBandTexH * 4);
  for (int y = 0; y < kBandTexH; ++y)
    for (int x = 0; x < kBandTexW; ++x) {
      uint8_t* t = &texels[static_cast<size_t>((y * kBandTexW + x) * 4)];
      t[0] = static_cast<uint8_t>(y);
      t[1] = static_cast<uint8_t>(y >> 8);
      t[2] = static_cast<uint8_t>(x);
      t[3] = 255;
    }
  const auto byteTexture = [&](const uint8_t* pixels) {
    return ZyTexture::MakeShared(
        new ZyTexture(GL_RGBA8, kBandTexW, kBandTexH, GL_RGBA, GL_UNSIGNED_BYTE, 0, pixels, GL_NEAREST));
  };
  ae::WorldConversion conversion;
  conversion.helper = &helper_;
  conversion.cache = std::make_shared<ae::TextureCache>();
  conversion.bitsPerChannel = 8;
  auto source = byteTexture(texels.data());
  auto world = ae::TextureToWorld(conversion, RecordOf(*source, kContentW, kContentH));
  ASSERT_EQ(world->height, kContentH);
  for (int wy = 0; wy < kContentH; ++wy) {
    const uint8_t* row = reinterpret_cast<const uint8_t*>(world->data) + static_cast<int64_t>(wy) * world->rowbytes;
    const int y = kContentH - 1 - wy;
    for (int x : {0, 7, 8, kContentW - 1}) {
      const uint8_t* p = row + x * 4;
      ASSERT_EQ(p[0], 255) << x << "," << wy;
      ASSERT_EQ(p[1] | p[2] << 8, y) << x << "," << wy;
      ASSERT_EQ(p[3], x) << x << "," << wy;
    }
  }
  auto destination = byteTexture(nullptr);
  ASSERT_EQ(ae::WorldToTexture(conversion, *world, RecordOf(*destination, kContentW, kContentH)), PF_Err_NONE);
  std::vector<uint8_t> back(texels.size());
  glBindTexture(GL_TEXTURE_2D, destination->Name());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  for (int y = 0; y < kContentH; ++y) {
    const size_t start = static_cast<size_t>(y) * kBandTexW * 4;
    ASSERT_TRUE(std::equal(back.begin() + start, back.begin() + start + kContentW * 4, texels.begin() + start))
        << "texture row " << y;
  }
}

}  // namespace
