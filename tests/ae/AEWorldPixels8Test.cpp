// The CPU 8-bit world conversions: every instruction set gives the plain
// loop's bytes for every (alpha, channel) pair and ragged widths, the plain
// loop gives the rounded formulas, and frames flip without touching padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ae/worlds/WorldPixels8.h"

namespace {

namespace ae = kavo::pendrel;

// 259 pixels (tails on every vector width) of one alpha; bytes in memory order.
std::vector<uint8_t> PixelsOfAlpha8(int alpha, int alphaByte) {
  std::vector<uint8_t> row(259 * 4);
  for (int x = 0; x < 259; ++x) {
    uint8_t* p = &row[static_cast<size_t>(x) * 4];
    const int channel[3] = {x % 256, 255 - x % 256, (x * 7) % 256};
    for (int i = 0, k = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(i == alphaByte ? alpha : channel[k++]);
  }
  return row;
}

TEST(WorldPixels8, EveryKernelMatchesThePlainLoop) {
  const ae::RowKernel kernels[] = {ae::RowKernel::Sse2, ae::RowKernel::Avx2};
  for (int a = 0; a < 256; ++a) {
    const std::vector<uint8_t> texture = PixelsOfAlpha8(a, 3), world = PixelsOfAlpha8(a, 0);
    std::vector<uint8_t> plain(texture.size()), other(texture.size());
    ae::TextureRowToWorld8With(ae::RowKernel::Plain, texture.data(), plain.data(), 259);
    for (ae::RowKernel k : kernels) {
      ae::TextureRowToWorld8With(k, texture.data(), other.data(), 259);
      ASSERT_EQ(other, plain) << "to the world, alpha " << a << " kernel " << static_cast<int>(k);
    }
    ae::WorldRowToTexture8With(ae::RowKernel::Plain, world.data(), plain.data(), 259);
    for (ae::RowKernel k : kernels) {
      ae::WorldRowToTexture8With(k, world.data(), other.data(), 259);
      ASSERT_EQ(other, plain) << "to the texture, alpha " << a << " kernel " << static_cast<int>(k);
    }
  }
  if (!ae::ProcessorHasAvx2()) GTEST_SKIP() << "AVX2 compared as SSE2 only";
}

TEST(WorldPixels8, PlainLoopRoundsLikeTheFormulas) {
  struct Case {
    uint8_t in[4];
    uint8_t out[4];
  };
  // Texture RGBA (premultiplied) to world ARGB (straight).
  const Case toWorld[] = {
      {{1, 0, 2, 2}, {2, 128, 0, 255}},          // 127.5 rounds up, 255 exactly
      {{9, 0, 0, 0}, {0, 9, 0, 0}},              // no alpha keeps colour
      {{200, 100, 3, 100}, {100, 255, 255, 8}},  // above alpha saturates; 7.65 -> 8
      {{12, 34, 56, 255}, {255, 12, 34, 56}},
  };
  for (const Case& c : toWorld) {
    uint8_t out[4];
    ae::TextureRowToWorld8With(ae::RowKernel::Plain, c.in, out, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << i;
  }
  // World ARGB (straight) to texture RGBA (premultiplied): round(c a / 255).
  const Case toTexture[] = {
      {{128, 255, 1, 128}, {128, 1, 64, 128}},  // 127.5 -> 128, 0.5 -> 1, 64.25 -> 64
      {{0, 9, 9, 9}, {0, 0, 0, 0}},
      {{255, 7, 8, 9}, {7, 8, 9, 255}},
  };
  for (const Case& c : toTexture) {
    uint8_t out[4];
    ae::WorldRowToTexture8With(ae::RowKernel::Plain, c.in, out, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << i;
  }
}

TEST(WorldPixels8, FramesFlipAndKeepTheirPadding) {
  for (int height : {1, 2, 3, 4, 37}) {
    constexpr int kWidth = 5, kRowBytes = 6 * 4;
    // Opaque pixels naming their texture row; padding pixel 0xEE.
    std::vector<uint8_t> frame(static_cast<size_t>(kRowBytes) * height, 0xEE);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &frame[static_cast<size_t>(y * kRowBytes + x * 4)];
        p[0] = static_cast<uint8_t>(y);
        p[1] = static_cast<uint8_t>(x);
        p[2] = 7;
        p[3] = 255;
      }
    ae::TextureRowsToWorld8(frame.data(), kRowBytes, kWidth, height);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = &frame[static_cast<size_t>(y * kRowBytes)];
      for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(row[x * 4 + 0], 255);
        EXPECT_EQ(row[x * 4 + 1], height - 1 - y) << "world row " << y << " of " << height;
        EXPECT_EQ(row[x * 4 + 2], x);
      }
      for (int i = kWidth * 4; i < kRowBytes; ++i) EXPECT_EQ(row[i], 0xEE);
    }
    // The same frame converted out of a packed band into padded rows.
    std::vector<uint8_t> packed(static_cast<size_t>(kWidth) * 4 * height), banded(frame.size(), 0xEE);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < kWidth * 4; ++x)
        packed[static_cast<size_t>(y * kWidth * 4 + x)] = static_cast<uint8_t>(x % 4 == 0 ? y : x % 4 == 1 ? x / 4 : x % 4 == 2 ? 7 : 255);
    ae::TextureBandToWorld8(packed.data(), kWidth, height, banded.data(), kRowBytes);
    EXPECT_EQ(banded, frame) << height << " rows";

    std::vector<uint8_t> back(static_cast<size_t>(kWidth) * 4 * height);
    ae::WorldRowsToTexture8(frame.data(), kRowBytes, kWidth, height, back.data());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(back[static_cast<size_t>((y * kWidth + x) * 4)], y);
        EXPECT_EQ(back[static_cast<size_t>((y * kWidth + x) * 4 + 3)], 255);
      }
  }
}

}  // namespace
