// The CPU pixel operations against their defining formulas: exact values
// for the three data types, a straightforward double-precision oracle over
// random pixels, and the row split.
#include <Imath/half.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/parallel/ParallelFor.h"
#include "modules/lumo/lumolib/images/PixelData.h"
#include "modules/lumo/lumolib/images/PixelRowOperations.h"
#include "modules/lumo/lumolib/lighting/ImageSampling.h"

namespace {

using kavo::lumo::lib::ImagePixels;
using kavo::lumo::lib::PixelElementBytes;

// Values written as the data type stores them (bytes as 0..255).
ImagePixels PixelOpsImage(int32_t dataType, int32_t channels, int32_t width, int32_t height,
                          const std::vector<float>& values, int32_t padding = 0) {
  // Builds an image whose buffer is zero-filled, so padding bytes and any elements not covered by
  // values read back as 0. Values are laid out pixel by pixel in row order, channels interleaved.
  // Type 10 is written as one byte per value, 50 as half-float bits and any other type as a 4-byte
  // float.
  ImagePixels data;
  data.dataType = dataType;
  data.channels = channels;
  data.channelOrder = channels == 4 ? 4 : 1;
  data.width = width;
  data.height = height;
  const int32_t e = PixelElementBytes(dataType);
  // Padding adds bytes after each row. The operations must step by rowBytes rather than by width
  // times channels. For example, width 1 with 4 byte channels and padding 3 gives rowBytes 7.
  data.rowBytes = static_cast<int64_t>(width) * channels * e + padding;
  data.byteSize = data.rowBytes * height;
  data.pixels.reset(new uint8_t[static_cast<size_t>(data.byteSize)]());
  for (size_t i = 0; i < values.size(); ++i) {
    const int64_t pixel = static_cast<int64_t>(i) / channels;
    // Value index i is channel i % channels of pixel i / channels, and that pixel lies at row
    // pixel / width, column pixel % width. With 4 channels and width 3, i = 13 is pixel 3, which
    // is row 1, column 0, channel 1.
    uint8_t* at = data.Bytes() + (pixel / width) * data.rowBytes +
                  ((pixel % width) * channels + static_cast<int64_t>(i) % channels) * e;
    // The cast truncates, so byte inputs are given as whole numbers in 0..255.
    if (dataType == 10) {
      *at = static_cast<uint8_t>(values[i]);
    } else if (dataType == 50) {
      // Converting to half rounds to the nearest representable value, which is why the half cases
      // compare with a tolerance.
      const uint16_t bits = Imath::half(values[i]).bits();
      std::memcpy(at, &bits, 2);
    } else {
      std::memcpy(at, &values[i], 4);
    }
  }
  return data;
}

// Reads back exactly the width times channels elements of each row in the order PixelOpsImage
// writes them, skipping row padding. An unchanged image therefore returns its inputs as the data
// type holds them.
std::vector<float> PixelOpsValues(const ImagePixels& data) {
  std::vector<float> values;
  const int32_t e = PixelElementBytes(data.dataType);
  for (int32_t y = 0; y < data.height; ++y) {
    for (int32_t k = 0; k < data.width * data.channels; ++k) {
      const uint8_t* at = data.Bytes() + y * data.rowBytes + k * e;
      if (data.dataType == 10) {
        values.push_back(*at);
      } else if (data.dataType == 50) {
        Imath::half h;
        uint16_t bits;
        std::memcpy(&bits, at, 2);
        h.setBits(bits);
        values.push_back(static_cast<float>(h));
      } else {
        float f;
        std::memcpy(&f, at, 4);
        values.push_back(f);
      }
    }
  }
  return values;
}

enum class PixelOp { Premultiply, Decode, Encode, Normal };

void PixelOpsRun(PixelOp op, ImagePixels& data) {
  switch (op) {
    case PixelOp::Premultiply: kavo::lumo::lib::PremultiplyAlpha(data); break;
    case PixelOp::Decode: kavo::lumo::lib::DecodeSrgbToLinear(data); break;
    case PixelOp::Encode: kavo::lumo::lib::EncodeLinearToSrgb(data); break;
    case PixelOp::Normal:
      // The byte form passes 0.003921569 (1/255) and 255 where the wider types pass 1.0. For both
      // forms, only the values checked by the flat-map cases and the Sobel test are shown here.
      if (data.dataType == 10)
        kavo::lumo::lib::NormalMapFromHeight(data, 128.0f, 0.003921569f, 1.0f, 255.0f);
      else
        kavo::lumo::lib::NormalMapFromHeight(data, 0.5f, 1.0f, 1.0f, 1.0f);
      break;
  }
}

// Each case is run twice, without and with 3 bytes of row padding. With padding, the multi-row
// cases only pass if every row is reached through rowBytes.
TEST(PixelRowOperationsTest, ValuesOfEachOperationForEachDataType) {
  struct Case {
    const char* what;
    PixelOp op;
    int32_t dataType;
    int32_t channels;
    int32_t width, height;
    std::vector<float> in;
    std::vector<float> out;
    // A tolerance of 0 demands the exact stored value. Byte results are always compared exactly.
    float tolerance;
  } cases[] = {
      {"premultiply 8-bit", PixelOp::Premultiply, 10, 4, 1, 1, {200, 100, 50, 128}, {100, 50, 25, 128}, 0},
      {"premultiply half", PixelOp::Premultiply, 50, 4, 1, 1, {0.8f, 0.4f, 0.2f, 0.5f}, {0.4f, 0.2f, 0.1f, 0.5f}, 1e-3f},
      {"premultiply float", PixelOp::Premultiply, 60, 4, 1, 1, {0.8f, 0.4f, 0.2f, 0.5f}, {0.4f, 0.2f, 0.1f, 0.5f}, 1e-6f},
      {"premultiply leaves 3 channels", PixelOp::Premultiply, 10, 3, 1, 1, {200, 100, 50}, {200, 100, 50}, 0},
      {"decode opaque 8-bit", PixelOp::Decode, 10, 4, 4, 1, {0, 128, 255, 255, 10, 10, 10, 255, 0, 0, 0, 255, 255, 255, 255, 255},
       {0, 55, 255, 255, 1, 1, 1, 255, 0, 0, 0, 255, 255, 255, 255, 255}, 0},
      {"decode alpha 0 8-bit", PixelOp::Decode, 10, 4, 1, 1, {90, 200, 30, 0}, {0, 0, 0, 0}, 0},
      {"encode alpha 0 8-bit", PixelOp::Encode, 10, 4, 1, 1, {90, 200, 30, 0}, {0, 0, 0, 0}, 0},
      {"decode 3 channels 8-bit", PixelOp::Decode, 10, 3, 1, 1, {0, 128, 255}, {0, 55, 255}, 0},
      // White stays white.
      {"encode opaque 8-bit", PixelOp::Encode, 10, 4, 1, 1, {0, 55, 255, 255}, {0, 128, 255, 255}, 0},
      // Straight colour above its alpha (a 16-bit picture is not
      // premultiplied first): the byte saturates instead of wrapping.
      {"decode colour above alpha 8-bit", PixelOp::Decode, 10, 4, 1, 1, {255, 200, 0, 128}, {255, 255, 0, 128}, 0},
      {"decode half", PixelOp::Decode, 50, 4, 1, 1, {0.5f, 0.0f, 1.0f, 1.0f}, {0.21404f, 0.0f, 1.0f, 1.0f}, 1e-3f},
      {"decode premultiplied half", PixelOp::Decode, 50, 4, 1, 1, {0.25f, 0.0f, 0.5f, 0.5f}, {0.10702f, 0.0f, 0.5f, 0.5f}, 1e-3f},
      {"decode alpha 0 float", PixelOp::Decode, 60, 4, 1, 1, {0.3f, 0.6f, 0.9f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0},
      {"encode float", PixelOp::Encode, 60, 3, 1, 1, {0.21404f, 0.001f, 1.0f}, {0.5f, 0.01292f, 1.0f}, 2e-4f},
      {"flat height map 8-bit", PixelOp::Normal, 10, 4, 3, 2, std::vector<float>(24, 77.0f),
       {127, 127, 255, 255, 127, 127, 255, 255, 127, 127, 255, 255, 127, 127, 255, 255, 127, 127, 255, 255, 127, 127, 255, 255}, 0},
      {"flat height map half", PixelOp::Normal, 50, 3, 2, 1, std::vector<float>(6, 0.3f), {0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 1.0f}, 0},
      {"flat height map float", PixelOp::Normal, 60, 4, 1, 2, std::vector<float>(8, 0.9f),
       {0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t padding : {0, 3}) {
      ImagePixels data = PixelOpsImage(c.dataType, c.channels, c.width, c.height, c.in, padding);
      PixelOpsRun(c.op, data);
      const std::vector<float> got = PixelOpsValues(data);
      // Asserting the size first stops the loop below from indexing past either vector.
      ASSERT_EQ(got.size(), c.out.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.out[i], c.tolerance) << "value " << i;
    }
  }
}

// The formulas as written, in double precision, per pixel of straight or
// premultiplied 8-bit RGBA.
double PixelOpsDecode(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }
// The exponent here is written to five places rather than as 1/2.4. PixelOpsStandardByte below
// uses 1.0 / 2.4.
double PixelOpsEncode(double x) { return x <= 0.0031308 ? x * 12.92 : std::pow(x, 0.41666) * 1.055 - 0.055; }

TEST(PixelRowOperationsTest, RandomPixelsFollowTheReferenceFormulas) {
  // A fixed seed makes every run draw the same pixels, so a failing pixel index can be reproduced.
  std::mt19937 random(68);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int32_t w = 37, h = 23;
  std::vector<float> bytes(w * h * 4), wide(w * h * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const int a = byte(random);
    // Integer arithmetic truncates, so colour never exceeds alpha. For example, 200 * 128 / 255
    // gives 100.
    for (int k = 0; k < 3; ++k) bytes[i + k] = static_cast<float>(byte(random) * a / 255);  // premultiplied
    bytes[i + 3] = static_cast<float>(a);
    const float fa = unit(random);
    // The wide images are premultiplied in the same way, with colour at most alpha before half
    // rounding.
    for (int k = 0; k < 3; ++k) wide[i + k] = unit(random) * fa;
    wide[i + 3] = fa;
  }
  for (PixelOp op : {PixelOp::Premultiply, PixelOp::Decode, PixelOp::Encode}) {
    for (int32_t type : {10, 50, 60}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(op) << " type " << type);
      const std::vector<float>& in = type == 10 ? bytes : wide;
      ImagePixels data = PixelOpsImage(type, 4, w, h, in);
      // The expectations start from the stored values, so the half rounding of the inputs does not
      // count as error in the operation.
      const std::vector<float> stored = PixelOpsValues(data);  // as the type holds them
      PixelOpsRun(op, data);
      const std::vector<float> got = PixelOpsValues(data);
      const double top = type == 10 ? 255.0 : 1.0;
      for (size_t i = 0; i < got.size(); i += 4) {
        const double a = stored[i + 3] / top;
        // Alpha must come through every operation unchanged, bit for bit.
        ASSERT_EQ(got[i + 3], stored[i + 3]);
        for (int k = 0; k < 3; ++k) {
          const double c = stored[i + k] / top;
          double expected;
          if (op == PixelOp::Premultiply) {
            expected = c * a;
          } else {
            // The curves are applied to straight colour: divide by alpha, apply the curve, then
            // multiply by alpha again. A pixel with alpha 0 is expected to become black.
            const double straight = a > 0.0 ? c / a : 0.0;
            expected = (op == PixelOp::Decode ? PixelOpsDecode(straight) : PixelOpsEncode(straight)) * a;
          }
          if (type == 10) {
            // Premultiplying truncates; the colour curves round.
            const double byte = std::min(255.0, std::max(0.0, expected * 255.0));
            // The 1e-9 keeps a product that should land exactly on a whole byte from flooring one
            // level low. The assertion still allows a difference of one level either way.
            const double stored8 = op == PixelOp::Premultiply ? std::floor(byte + 1e-9) : std::floor(byte + 0.5);
            ASSERT_NEAR(got[i + k], stored8, 1.0) << "pixel " << i / 4 << " channel " << k;
          } else {
            // The half tolerance grows with the expected value once it passes 1, matching the
            // coarser spacing of half values there. Float results must agree to 2e-5.
            const double tolerance = type == 50 ? 2e-3 * std::max(1.0, expected) : 2e-5;
            ASSERT_NEAR(got[i + k], expected, tolerance) << "pixel " << i / 4 << " channel " << k;
          }
        }
      }
    }
  }
}

// The standard sRGB curve (exponent 1/2.4) rounded to the nearest byte, for
// every opaque 8-bit value both ways; a value decoded and encoded again comes
// back where the decoded bytes still tell values apart.
int PixelOpsStandardByte(int v, bool decode) {
  // For example, decoding 128 gives x = 0.50196 and ((x + 0.055) / 1.055)^2.4 = 0.2159, and 0.2159
  // * 255 rounds to 55. Encoding 55 gives 0.5018 * 255, which rounds back to 128.
  const double x = v / 255.0;
  const double y = decode ? (x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4))
                          : (x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
  return static_cast<int>(std::floor(y * 255.0 + 0.5));
}

TEST(PixelRowOperationsTest, EveryByteConvertsToTheNearestLevelOfTheCurve) {
  std::vector<float> grey;
  // Pixel v holds grey v with opaque alpha, so the 256 levels fill the 16 x 16 image exactly.
  for (int v = 0; v < 256; ++v) grey.insert(grey.end(), {float(v), float(v), float(v), 255.0f});
  for (const bool decode : {true, false}) {
    ImagePixels data = PixelOpsImage(10, 4, 16, 16, grey);
    PixelOpsRun(decode ? PixelOp::Decode : PixelOp::Encode, data);
    const std::vector<float> got = PixelOpsValues(data);
    for (int v = 0; v < 256; ++v) {
      ASSERT_EQ(got[v * 4], PixelOpsStandardByte(v, decode)) << (decode ? "decode " : "encode ") << v;
      ASSERT_EQ(got[v * 4 + 3], 255.0f);
    }
  }
  ImagePixels data = PixelOpsImage(10, 4, 16, 16, grey);
  kavo::lumo::lib::DecodeSrgbToLinear(data);
  kavo::lumo::lib::EncodeLinearToSrgb(data);
  const std::vector<float> back = PixelOpsValues(data);
  for (int v = 0; v < 256; ++v) {
    // The round trip is compared with the reference applied twice, including the rounding of the
    // intermediate byte, so levels that merge when decoded are still checked.
    EXPECT_EQ(back[v * 4], PixelOpsStandardByte(PixelOpsStandardByte(v, true), false)) << "round trip of " << v;
    // Below, dark values share decoded bytes.
    if (v > 123) {
      EXPECT_EQ(back[v * 4], v) << "round trip of " << v;
    }
  }
}

// For interior columns the neighbours are two columns apart, so gx = 4 * 8 * 2 / 255 * 0.5 * 10 =
// 1.2549. That gives length 1.6046 and red floor((0.7821 + 1) * 127.5) = 227. Edge columns clamp
// to themselves, which halves gx to 0.6275 and gives red 195.
TEST(PixelRowOperationsTest, NormalMapOfASlopeFollowsTheSobelFormula) {
  // Heights rising by 8 per column: gx = 4 x 8 / 255 x strength x 10.
  const int32_t w = 5, h = 3;
  std::vector<float> in;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) in.insert(in.end(), {static_cast<float>(100 + 8 * x), 0, 0});
  ImagePixels data = PixelOpsImage(10, 3, w, h, in);
  kavo::lumo::lib::NormalMapFromHeight(data, 128.0f, 0.003921569f, 0.5f, 255.0f);
  const std::vector<float> got = PixelOpsValues(data);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int left = std::max(0, x - 1), right = std::min(w - 1, x + 1);
      const double gx = 4.0 * 8.0 * (right - left) / 255.0 * 0.5 * 10.0;
      const double length = std::sqrt(gx * gx + 1.0);
      const size_t i = static_cast<size_t>((y * w + x) * 3);
      EXPECT_NEAR(got[i], std::floor((gx / length + 1.0) * 0.5 * 255.0), 1.0) << x << "," << y;
      // Heights do not change down a column, so the y gradient is 0 and green is floor(0.5 * 255)
      // = 127.
      EXPECT_EQ(got[i + 1], 127.0f);
      EXPECT_NEAR(got[i + 2], std::floor((1.0 / length + 1.0) * 0.5 * 255.0), 1.0);
    }
  }
}

// The source has 4 bytes of row padding. The resampled image must report tightly packed rows and
// keep pixel (2x, 2y) of the source at (x, y). Channel 0 holds the source column and channel 1 the
// source row.
TEST(PixelRowOperationsTest, NearestResampleTakesEveryOtherPixel) {
  for (int32_t type : {10, 50, 60}) {
    SCOPED_TRACE(type);
    std::vector<float> in;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) in.insert(in.end(), {static_cast<float>(x), static_cast<float>(y), 1, 2});
    ImagePixels data = PixelOpsImage(type, 4, 8, 8, in, 4);
    ASSERT_TRUE(kavo::lumo::lib::ResampleNearest(data, 2.0, 4, 4));
    EXPECT_EQ(data.width, 4);
    EXPECT_EQ(data.height, 4);
    EXPECT_EQ(data.rowBytes, 4 * 4 * PixelElementBytes(type));
    const std::vector<float> got = PixelOpsValues(data);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(got[(y * 4 + x) * 4], 2.0f * x);
        EXPECT_EQ(got[(y * 4 + x) * 4 + 1], 2.0f * y);
      }
    }
  }
  ImagePixels empty;
  // A default image with no pixels is rejected with false.
  EXPECT_FALSE(kavo::lumo::lib::ResampleNearest(empty, 2.0, 4, 4));
}

TEST(PixelRowOperationsTest, RowRangesCoverEveryRowOnce) {
  // The row counts include 0, 1 and counts around 16, and they are run with several thread counts,
  // including the machine's own.
  for (uint64_t rows : {0u, 1u, 15u, 16u, 17u, 1000u}) {
    SCOPED_TRACE(rows);
    for (unsigned threads : {1u, 3u, 8u, zytl::HardwareThreads()}) {
      // The counters are value-initialized to 0. They are atomic so that increments from
      // concurrent ranges are all counted.
      std::vector<std::atomic<int>> seen(rows);
      zytl::ParallelFor(rows, [&](uint64_t begin, uint64_t end) {
        for (uint64_t r = begin; r < end; ++r) seen[r].fetch_add(1);
      }, threads);
      for (uint64_t r = 0; r < rows; ++r) ASSERT_EQ(seen[r].load(), 1) << "row " << r << " threads " << threads;
    }
    // The operation itself: a row premultiplied twice would halve again.
    if (rows == 0) continue;
    std::vector<float> in;
    for (uint64_t r = 0; r < rows; ++r) in.insert(in.end(), {200, 100, 50, 128});
    // Each row of the one-pixel-wide image is premultiplied from 200 to 100 exactly once. A row
    // processed twice would become 50.
    ImagePixels data = PixelOpsImage(10, 4, 1, static_cast<int32_t>(rows), in);
    kavo::lumo::lib::PremultiplyAlpha(data);
    const std::vector<float> got = PixelOpsValues(data);
    for (uint64_t r = 0; r < rows; ++r) ASSERT_EQ(got[r * 4], 100.0f) << "row " << r;
  }
}

TEST(PixelRowOperationsTest, RowsThatDoNotFitTheirBytesAreLeftAlone) {
  ImagePixels data = PixelOpsImage(10, 4, 2, 2, {200, 100, 50, 128, 200, 100, 50, 128, 1, 1, 1, 1, 1, 1, 1, 1});
  // The buffer is now one byte shorter than rowBytes times height.
  data.byteSize -= 1;  // the last row is one byte short
  kavo::lumo::lib::PremultiplyAlpha(data);
  kavo::lumo::lib::DecodeSrgbToLinear(data);
  kavo::lumo::lib::NormalMapFromHeight(data, 128.0f, 0.003921569f, 1.0f, 255.0f);
  // Premultiplying would turn this value into 100, so an unchanged 200 shows that not even the
  // complete first row was processed.
  EXPECT_EQ(PixelOpsValues(data)[0], 200.0f);
}

TEST(PixelRowOperationsTest, BilinearSamplesOfTheImage) {
  // 2 x 2 RGBA8: distinct corners.
  const unsigned char image[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
  struct Case {
    const char* what;
    const unsigned char* data;
    int32_t width, height, channels;
    float u, v;
    std::array<unsigned char, 4> out;
  } cases[] = {
      {"centre of pixel 0", image, 2, 2, 4, 0.5f, 0.5f, {10, 20, 30, 40}},
      {"far outside clamps", image, 2, 2, 4, -10.0f, -10.0f, {10, 20, 30, 40}},
      {"between all four", image, 2, 2, 4, 1.0f, 1.0f, {70, 80, 90, 100}},
      {"3 channels: alpha 255", image, 2, 2, 3, 0.5f, 0.5f, {10, 20, 30, 255}},
      {"5 channels: nothing", image, 2, 2, 5, 0.5f, 0.5f, {0, 0, 0, 0}},
      {"width 0", image, 0, 2, 4, 0.5f, 0.5f, {0, 0, 0, 0}},
      {"height 0", image, 2, 0, 4, 0.5f, 0.5f, {0, 0, 0, 0}},
      {"no data", nullptr, 2, 2, 4, 0.5f, 0.5f, {0, 0, 0, 0}},
      {"NaN u", image, 2, 2, 4, std::nanf(""), 0.5f, {0, 0, 0, 0}},
      {"NaN v", image, 2, 2, 3, 0.5f, std::nanf(""), {0, 0, 0, 0}},
      {"infinite u clamps", image, 2, 2, 4, INFINITY, 0.5f, {50, 60, 70, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from 9s shows that the rejected inputs write zeros, rather than leaving the output
    // untouched.
    std::array<unsigned char, 4> out{9, 9, 9, 9};
    kavo::lumo::lib::SampleImageBilinear(c.data, c.width, c.height, c.channels, c.u, c.v, out.data());
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
