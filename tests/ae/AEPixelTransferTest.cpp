// transfer_rect: every transfer mode on a few pixel pairs at 8, 16 and 32
// bits per channel, against values worked out separately from the modes'
// formulas; clipping of the plug-in's rectangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "AE_EffectCB.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/PixelUtilities.h"

namespace {

namespace ae = kavo::pendrel;

// A world of the host's kind, freed at the end of the scope.
struct XferWorld {
  // The size is passed twice: as the world's size and as the allocation size. The utilities file's
  // UtilWorld passes a larger second width through the same slot.
  XferWorld(int depth, int width, int height) {
    EXPECT_EQ(ae::MakeWorld(depth, width, height, width, height, true, &world), PF_Err_NONE);
  }
  ~XferWorld() { ae::FreeWorldBlock(&world); }
  template <typename T>
  T* Row(int y) {
    // Rows are found through rowbytes rather than width times pixel size, so a row pointer is
    // right whatever padding the world has. T picks how the row's bytes are read: uint8_t,
    // uint16_t, float or PF_Pixel.
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(world.data) + y * world.rowbytes);
  }
  PF_EffectWorld world;
};

// One expected result: the transfer mode, which entry of kXferPairs it blends, and the destination
// pixel afterwards in ARGB order at each depth.
struct XferCase {
  // Goes straight into PF_CompositeMode::xfer; -1 is tested alongside the numbered modes.
  int mode;
  int pair;
  // Integer results are checked to within 1 and float ones to within 1e-5, so these are rounded
  // targets, not exact bit patterns.
  int expected8[4];
  int expected16[4];
  // Float results are not held to 0..1: on pair 1, mode 4 expects 1.019608 and mode 12 expects
  // -0.666667, where the 8-bit results stop at 255 and 0.
  float expectedFloat[4];
};

// Source and destination ARGB bytes; 16-bit worlds hold them times 128.
const uint8_t kXferPairs[3][2][4] = {{{128, 255, 64, 0}, {255, 128, 128, 255}},
                                     {{255, 200, 10, 100}, {100, 30, 250, 0}},
                                     {{0, 90, 180, 255}, {255, 255, 0, 60}}};

// Three rows per mode, one for each pair. Mode -1 leaves the destination as it was, and modes 0
// and 3 give the source unchanged, in all three pairs. The 16-bit columns start from bytes times
// 128, so 255 becomes 32640 and 128 becomes 16384. The float columns start from bytes over 255, so
// 128 becomes 0.501961.
const XferCase kXferCases[] = {
    {-1, 0, {255, 128, 128, 255}, {32640, 16384, 16384, 32640}, {1.000000f, 0.501961f, 0.501961f, 1.000000f}},
    {-1, 1, {100, 30, 250, 0}, {12800, 3840, 32000, 0}, {0.392157f, 0.117647f, 0.980392f, 0.000000f}},
    {-1, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {0, 0, {128, 255, 64, 0}, {16384, 32640, 8192, 0}, {0.501961f, 1.000000f, 0.250980f, 0.000000f}},
    {0, 1, {255, 200, 10, 100}, {32640, 25600, 1280, 12800}, {1.000000f, 0.784314f, 0.039216f, 0.392157f}},
    {0, 2, {0, 90, 180, 255}, {0, 11520, 23040, 32640}, {0.000000f, 0.352941f, 0.705882f, 1.000000f}},
    {1, 0, {255, 128, 128, 255}, {32704, 16448, 16352, 32513}, {1.000000f, 0.501961f, 0.501961f, 1.000000f}},
    {1, 1, {255, 133, 104, 61}, {32690, 17100, 13280, 7800}, {1.000000f, 0.522876f, 0.408304f, 0.238370f}},
    {1, 2, {255, 255, 0, 60}, {32640, 32558, 90, 7778}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {2, 0, {255, 192, 96, 127}, {32704, 24512, 12288, 16320}, {1.000000f, 0.751957f, 0.375978f, 0.498039f}},
    {2, 1, {255, 200, 10, 100}, {32690, 25515, 1400, 12750}, {1.000000f, 0.784314f, 0.039216f, 0.392157f}},
    {2, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {3, 0, {128, 255, 64, 0}, {16384, 32640, 8192, 0}, {0.501961f, 1.000000f, 0.250980f, 0.000000f}},
    {3, 1, {255, 200, 10, 100}, {32640, 25600, 1280, 12800}, {1.000000f, 0.784314f, 0.039216f, 0.392157f}},
    {3, 2, {0, 90, 180, 255}, {0, 11520, 23040, 32640}, {0.000000f, 0.352941f, 0.705882f, 1.000000f}},
    {4, 0, {255, 255, 160, 255}, {32704, 32704, 20480, 32640}, {1.000000f, 1.003922f, 0.627943f, 1.000000f}},
    {4, 1, {255, 230, 255, 100}, {32690, 29340, 33275, 12750}, {1.000000f, 0.901961f, 1.019608f, 0.392157f}},
    {4, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {5, 0, {255, 128, 32, 0}, {32704, 16320, 4096, 0}, {1.000000f, 0.501961f, 0.125982f, 0.000000f}},
    {5, 1, {255, 24, 10, 0}, {32690, 3000, 1250, 0}, {1.000000f, 0.092272f, 0.038447f, 0.000000f}},
    {5, 2, {255, 90, 0, 60}, {32640, 11475, 0, 7650}, {1.000000f, 0.352941f, 0.000000f, 0.235294f}},
    {6, 0, {255, 192, 144, 255}, {32704, 24544, 18432, 32640}, {1.000000f, 0.751957f, 0.564705f, 1.000000f}},
    {6, 1, {255, 206, 250, 100}, {32690, 26352, 32030, 12750}, {1.000000f, 0.809689f, 0.981161f, 0.392157f}},
    {6, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {7, 0, {255, 192, 96, 255}, {32704, 24512, 12288, 32576}, {1.000000f, 0.751957f, 0.377453f, 1.000000f}},
    {7, 1, {255, 47, 245, 0}, {32690, 5992, 31295, 0}, {1.000000f, 0.184544f, 0.962322f, 0.000000f}},
    {7, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {8, 0, {255, 154, 112, 255}, {32704, 19751, 14336, 32576}, {1.000000f, 0.605631f, 0.439463f, 1.000000f}},
    {8, 1, {255, 63, 245, 0}, {32690, 7974, 31311, 0}, {1.000000f, 0.245787f, 0.962676f, 0.000000f}},
    {8, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {9, 0, {255, 192, 96, 127}, {32704, 24512, 12288, 16320}, {1.000000f, 0.751957f, 0.376473f, 0.498039f}},
    {9, 1, {255, 158, 20, 0}, {32690, 20048, 2615, 0}, {1.000000f, 0.619377f, 0.076894f, 0.000000f}},
    {9, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {10, 0, {255, 128, 96, 127}, {32704, 16384, 12288, 16320}, {1.000000f, 0.501961f, 0.375978f, 0.498039f}},
    {10, 1, {255, 30, 10, 0}, {32690, 3840, 1400, 0}, {1.000000f, 0.117647f, 0.039216f, 0.000000f}},
    {10, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {11, 0, {255, 192, 128, 255}, {32704, 24512, 16384, 32640}, {1.000000f, 0.751957f, 0.501961f, 1.000000f}},
    {11, 1, {255, 200, 250, 100}, {32690, 25515, 32000, 12750}, {1.000000f, 0.784314f, 0.980392f, 0.392157f}},
    {11, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {12, 0, {255, 0, 96, 255}, {32704, 64, 12288, 32640}, {1.000000f, 0.000000f, 0.375978f, 1.000000f}},
    {12, 1, {255, 0, 240, 0}, {32690, 0, 30725, 0}, {1.000000f, -0.666667f, 0.941176f, -0.392157f}},
    {12, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {23, 0, {255, 192, 150, 255}, {32704, 24512, 19115, 32640}, {1.000000f, 0.751957f, 0.586389f, 1.000000f}},
    {23, 1, {255, 139, 255, 0}, {32690, 17501, 32765, 0}, {1.000000f, 0.545455f, 1.000000f, 0.000000f}},
    {23, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {24, 0, {255, 128, 64, 127}, {32704, 16352, 8192, 16320}, {1.000000f, 0.501961f, 0.249996f, 0.498039f}},
    {24, 1, {255, 0, 127, 0}, {32690, 15, 13181, 0}, {1.000000f, 0.000000f, 0.500000f, 0.000000f}},
    {24, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
    {25, 0, {255, 127, 128, 255}, {32704, 16384, 16384, 32640}, {1.000000f, 0.499992f, 0.501467f, 1.000000f}},
    {25, 1, {255, 183, 240, 100}, {32690, 23363, 30785, 12750}, {1.000000f, 0.717416f, 0.942714f, 0.392157f}},
    {25, 2, {255, 255, 0, 60}, {32640, 32640, 0, 7680}, {1.000000f, 1.000000f, 0.000000f, 0.235294f}},
};

// Runs TransferRect at high quality with no mask and a composite mode whose only nonzero field is
// xfer. The rect is in source coordinates, and (x, y) is where its top-left corner lands in the
// destination, as the clipping test traces.
PF_Err Transfer(int mode, PF_EffectWorld& src, PF_EffectWorld& dst, PF_Rect rect, int x = 0, int y = 0) {
  // Value-initialised so every field other than xfer is zero.
  PF_CompositeMode composite{};
  composite.xfer = mode;
  return ae::TransferRect(nullptr, PF_Quality_HI, 0, 0, &rect, &src, &composite, nullptr, x, y, &dst);
}

TEST(AEPixelTransfer, EveryModeAtEveryDepthMatchesTheFormulas) {
  // Each case makes fresh 1x1 worlds at all three depths, so no result carries into the next
  // blend.
  for (const XferCase& c : kXferCases) {
    // Tags every failure below with the mode and pair, since all cases run inside one test.
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pair " << c.pair);
    const uint8_t* s = kXferPairs[c.pair][0];
    const uint8_t* d = kXferPairs[c.pair][1];
    {
      XferWorld src(8, 1, 1), dst(8, 1, 1);
      std::memcpy(src.Row<uint8_t>(0), s, 4);
      std::memcpy(dst.Row<uint8_t>(0), d, 4);
      ASSERT_EQ(Transfer(c.mode, src.world, dst.world, {0, 0, 1, 1}), PF_Err_NONE);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(dst.Row<uint8_t>(0)[i], c.expected8[i], 1) << "8-bit channel " << i;
    }
    {
      XferWorld src(16, 1, 1), dst(16, 1, 1);
      for (int i = 0; i < 4; ++i) {
        // Bytes times 128 put 255 at 32640, the scale the expected16 column uses.
        src.Row<uint16_t>(0)[i] = static_cast<uint16_t>(s[i] * 128);
        dst.Row<uint16_t>(0)[i] = static_cast<uint16_t>(d[i] * 128);
      }
      ASSERT_EQ(Transfer(c.mode, src.world, dst.world, {0, 0, 1, 1}), PF_Err_NONE);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(dst.Row<uint16_t>(0)[i], c.expected16[i], 1) << "16-bit channel " << i;
    }
    {
      XferWorld src(32, 1, 1), dst(32, 1, 1);
      for (int i = 0; i < 4; ++i) {
        // Bytes over 255 give the same 0..1 values as the expectedFloat column, such as 0.501961
        // for 128.
        src.Row<float>(0)[i] = s[i] / 255.0f;
        dst.Row<float>(0)[i] = d[i] / 255.0f;
      }
      ASSERT_EQ(Transfer(c.mode, src.world, dst.world, {0, 0, 1, 1}), PF_Err_NONE);
      // The float tolerance is 1e-5, about the precision of the six decimals in the table.
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(dst.Row<float>(0)[i], c.expectedFloat[i], 1e-5f) << "float channel " << i;
    }
  }
}

TEST(AEPixelTransfer, InFrontHalfRedOverBlueAndSixteenBitHeadroom) {
  XferWorld src(32, 1, 1), dst(32, 1, 1);
  const float red[4] = {0.5f, 1, 0, 0}, blue[4] = {1, 0, 0, 1};
  std::memcpy(src.Row<float>(0), red, 16);
  std::memcpy(dst.Row<float>(0), blue, 16);
  // Straight-alpha over. Alpha is 0.5 + 1 x (1 - 0.5) = 1. Red is 1 x 0.5 = 0.5, and the blue
  // destination adds none. Blue is 1 x 1 x (1 - 0.5) = 0.5, divided by alpha 1.
  ASSERT_EQ(Transfer(PF_Xfer_IN_FRONT, src.world, dst.world, {0, 0, 1, 1}), PF_Err_NONE);
  EXPECT_EQ(std::vector<float>(dst.Row<float>(0), dst.Row<float>(0) + 4), (std::vector<float>{1, 0.5f, 0, 0.5f}));

  // White added to white is twice white: 16-bit channels go up to 65535.
  XferWorld white(16, 1, 1), target(16, 1, 1);
  // 32768 in every channel, alpha included, so the sum of 65536 must stop at 65535 rather than
  // wrap to 0.
  for (int i = 0; i < 4; ++i) white.Row<uint16_t>(0)[i] = target.Row<uint16_t>(0)[i] = 32768;
  ASSERT_EQ(Transfer(PF_Xfer_ADD, white.world, target.world, {0, 0, 1, 1}), PF_Err_NONE);
  EXPECT_EQ(target.Row<uint16_t>(0)[1], 65535);
  // Alpha keeps the destination's 32768 rather than being summed.
  EXPECT_EQ(target.Row<uint16_t>(0)[0], 32768);
}

TEST(AEPixelTransfer, RectanglesOutsideTheWorldsAreClipped) {
  XferWorld src(8, 4, 4), dst(8, 4, 4);
  // Red holds x and green holds y; blue 9 marks every pixel that a copy could bring over.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.Row<PF_Pixel>(y)[x] = PF_Pixel{255, static_cast<A_u_char>(x), static_cast<A_u_char>(y), 9};
  // Reaching out of the source on every side and placed half outside the
  // destination: only the overlap is written (AddressSanitizer watches
  // the rest).
  ASSERT_EQ(Transfer(PF_Xfer_COPY, src.world, dst.world, {-2, -2, 40, 40}, -1, -3), PF_Err_NONE);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const PF_Pixel p = dst.Row<PF_Pixel>(y)[x];
      // Destination (x, y) shows source (x - 1, y + 1) where that exists.
      const int sx = x - 1, sy = y + 1;
      // Source corner (-2, -2) lands at (-1, -3), so destination x is source x + 1 and destination
      // y is source y - 1. Where that source position would be column -1 or row 4, it lies outside
      // the source.
      if (sx >= 0 && sy < 4) {
        EXPECT_EQ((std::vector<int>{p.red, p.green, p.blue}), (std::vector<int>{sx, sy, 9})) << x << "," << y;
      } else {
        // Nothing reached these pixels, so blue is still 0 and not the source's 9.
        EXPECT_EQ(p.blue, 0) << x << "," << y;
      }
    }
  }
  // Source rectangle (1,1)-(3,3) is placed at (-1, 3). Its first column goes to x -1 and its
  // second row to y 4, both outside, so only source (2, 1) lands, at destination (0, 3).
  ASSERT_EQ(Transfer(PF_Xfer_COPY, src.world, dst.world, {1, 1, 3, 3}, -1, 3), PF_Err_NONE);
  EXPECT_EQ(dst.Row<PF_Pixel>(3)[0].red, 2);  // source (2, 1): the column at -1 fell off
  EXPECT_EQ(dst.Row<PF_Pixel>(3)[0].green, 1);
  // Placed 2^30 columns to the right, nothing overlaps, and the call still succeeds.
  EXPECT_EQ(Transfer(PF_Xfer_COPY, src.world, dst.world, {0, 0, 4, 4}, 1 << 30, 0), PF_Err_NONE);
  // The rectangle's width and height here (INT32_MAX - INT32_MIN) do not fit in an int. The call
  // must still answer PF_Err_NONE, and AddressSanitizer would report any stray write.
  EXPECT_EQ(Transfer(PF_Xfer_COPY, src.world, dst.world, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MAX,
                     INT32_MIN),
            PF_Err_NONE);
}

TEST(AEPixelTransfer, BadWorldsAnswerCodes) {
  XferWorld src(8, 4, 4), dst(8, 4, 4);
  PF_CompositeMode composite{};
  const PF_Rect rect{0, 0, 4, 4};
  // A null source answers PF_Err_INVALID_INDEX; a null rectangle answers
  // PF_Err_BAD_CALLBACK_PARAM.
  EXPECT_EQ(ae::TransferRect(nullptr, 0, 0, 0, &rect, nullptr, &composite, nullptr, 0, 0, &dst.world),
            PF_Err_INVALID_INDEX);
  EXPECT_EQ(ae::TransferRect(nullptr, 0, 0, 0, nullptr, &src.world, &composite, nullptr, 0, 0, &dst.world),
            PF_Err_BAD_CALLBACK_PARAM);
  // These copies of the world struct share its pixels and differ only in the field under test, so
  // each call is refused on that field alone.
  PF_EffectWorld narrow = src.world;
  narrow.rowbytes = 12;  // less than 4 pixels of 4 bytes
  EXPECT_EQ(Transfer(0, narrow, dst.world, rect), PF_Err_BAD_CALLBACK_PARAM);
  PF_EffectWorld unknown = src.world;
  // reserved0 holds the world's depth (the utilities tests read 16 there for a deep world); 24 is
  // no depth these tests make.
  unknown.reserved0 = reinterpret_cast<void*>(uintptr_t{24});
  EXPECT_EQ(Transfer(0, unknown, dst.world, rect), PF_Err_INTERNAL_STRUCT_DAMAGED);
  // An 8-bit destination behind a deep source would be read as 16 bits.
  XferWorld deep(16, 4, 4);
  EXPECT_EQ(Transfer(0, deep.world, dst.world, rect), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
