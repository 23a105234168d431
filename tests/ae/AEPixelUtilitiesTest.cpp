// The pixel utilities plug-ins call on worlds: new and disposed worlds,
// pixel formats, copy, copy_hq, fill, the iterate family, float sampling
// and the HLS colour callbacks. Rectangles reaching outside the worlds are
// run under AddressSanitizer, which sees any stray read or write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "ae/host/AECallbackTables.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/HLSColor.h"
#include "ae/worlds/PixelUtilities.h"

namespace {

namespace ae = kavo::pendrel;

// Owns a host-made world for one scope. When allocatedWidth is larger than width, it is passed as
// the allocation width, so rows can be longer than the visible pixels.
struct UtilWorld {
  UtilWorld(int depth, int width, int height, int allocatedWidth = 0) {
    EXPECT_EQ(ae::MakeWorld(depth, width, height, std::max(width, allocatedWidth), height, true, &world),
              PF_Err_NONE);
  }
  ~UtilWorld() { ae::FreeWorldBlock(&world); }
  template <typename T>
  T* Row(int y) {
    // Steps by rowbytes, so padding past the visible width is skipped.
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(world.data) + y * world.rowbytes);
  }
  // PF_Pixel's fields run alpha, red, green, blue, and the brace initialisers throughout these
  // tests follow that order.
  PF_Pixel& At(int x, int y) { return Row<PF_Pixel>(y)[x]; }
  // Every pixel of an 8-bit world names its place: red x, green y.
  void Number() {
    // Alpha 255 sets every numbered pixel apart from an untouched one, whose alpha the copy tests
    // expect to be 0; worlds stay under 256 pixels a side, so the byte casts do not wrap.
    for (int y = 0; y < world.height; ++y)
      for (int x = 0; x < world.width; ++x)
        At(x, y) = PF_Pixel{255, static_cast<A_u_char>(x), static_cast<A_u_char>(y), 7};
  }
  PF_EffectWorld world;
};

TEST(AEPixelUtilities, NewWorldsAndTheirFormats) {
  PF_UtilCallbacks utils;
  ae::FillUtilCallbacks(utils);
  PF_EffectWorld world;
  // The deep flag gives 16 bits per channel, recorded in reserved0 and as PF_WorldFlag_DEEP.
  // rowbytes 80 is 10 pixels of 8 bytes, and the clear flag zeroes all 240 bytes of the 3 rows.
  ASSERT_EQ(utils.new_world(nullptr, 10, 3, PF_NewWorldFlag_DEEP_PIXELS | PF_NewWorldFlag_CLEAR_PIXELS, &world),
            PF_Err_NONE);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(world.reserved0), 16u);
  EXPECT_EQ(world.world_flags, PF_WorldFlag_DEEP);
  EXPECT_EQ(world.rowbytes, 80);
  EXPECT_EQ(std::make_tuple(world.width, world.height, world.extent_hint.right, world.extent_hint.bottom),
            std::make_tuple(10, 3, 10, 3));
  EXPECT_EQ(std::make_tuple(world.pix_aspect_ratio.num, world.pix_aspect_ratio.den), std::make_tuple(1, 1u));
  const auto* bytes = reinterpret_cast<const uint8_t*>(world.data);
  EXPECT_TRUE(std::all_of(bytes, bytes + 240, [](uint8_t b) { return b == 0; }));
  PF_Pixel16* deep = nullptr;
  EXPECT_EQ(utils.get_pixel_data16(&world, nullptr, &deep), PF_Err_NONE);
  EXPECT_EQ(static_cast<void*>(deep), static_cast<void*>(world.data));
  // Pre-set to a non-null pointer so the check below proves the refused call wrote nullptr.
  PF_Pixel8* shallow = reinterpret_cast<PF_Pixel8*>(&world);
  // Asking a deep world for 8-bit pixels answers PF_Err_INVALID_INDEX.
  EXPECT_EQ(utils.get_pixel_data8(&world, nullptr, &shallow), PF_Err_INVALID_INDEX);
  EXPECT_EQ(shallow, nullptr);
  EXPECT_EQ(utils.dispose_world(nullptr, &world), PF_Err_NONE);
  // Dispose clears data, which is why the second dispose finds nothing to free.
  EXPECT_EQ(world.data, nullptr);
  EXPECT_EQ(utils.dispose_world(nullptr, &world), PF_Err_NONE);  // twice: nothing left to free

  const struct {
    PF_PixelFormat asked;
    int depth;
    PF_PixelFormat answered;
  } formats[] = {{PF_PixelFormat_ARGB32, 8, 0x62677261},
                 {PF_PixelFormat_ARGB64, 16, 0x36316561},
                 {PF_PixelFormat_ARGB128, 32, 0x32336561},
                 {0x1234, 8, 0x62677261}};
  // rowbytes 5 * depth / 2 is 5 pixels of four channels at depth/8 bytes each: 20, 40 and 80. The
  // unknown format 0x1234 falls back to 8 bits.
  for (const auto& f : formats) {
    ASSERT_EQ(ae::PF_NewWorld(nullptr, 5, 2, 1, f.asked, &world), PF_Err_NONE);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(world.reserved0), static_cast<uintptr_t>(f.depth));
    EXPECT_EQ(world.rowbytes, 5 * f.depth / 2);
    EXPECT_EQ(world.world_flags, f.depth == 8 ? 0 : PF_WorldFlag_DEEP);
    PF_PixelFormat format = 0;
    EXPECT_EQ(ae::PF_GetPixelFormat(&world, &format), PF_Err_NONE);
    EXPECT_EQ(format, f.answered);
    // The format's four bytes in memory, not its integer value, must match the tag string for its
    // depth; the unknown format answers the 8-bit tag.
    EXPECT_EQ(std::memcmp(&format, f.depth == 8 ? "argb" : f.depth == 16 ? "ae16" : "ae32", 4), 0);
    EXPECT_EQ(ae::DisposeWorldCallback(nullptr, &world), PF_Err_NONE);
  }
  // The disposed world is reused: a depth of 24 is reported as damage, and a null world as a bad
  // index.
  world.reserved0 = reinterpret_cast<void*>(uintptr_t{24});
  PF_PixelFormat format = 0;
  EXPECT_EQ(ae::PF_GetPixelFormat(&world, &format), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(ae::PF_GetPixelFormat(nullptr, &format), PF_Err_INVALID_INDEX);
}

TEST(AEPixelUtilities, ImpossibleWorldSizesAnswerOutOfMemory) {
  const struct {
    A_long width, height;
  } sizes[] = {{-1, 10}, {10, -1}, {INT32_MIN, 2}, {INT32_MAX, 1}, {100000, 100000}, {1 << 30, 4}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
    PF_EffectWorld world;
    // Filled with 0x5A bytes so the width check can see that a failed call leaves the struct as it
    // found it.
    std::memset(&world, 0x5A, sizeof world);
    EXPECT_EQ(ae::NewWorldCallback(nullptr, s.width, s.height, PF_NewWorldFlag_DEEP_PIXELS, &world),
              PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(ae::PF_NewWorld(nullptr, s.width, s.height, 1, PF_PixelFormat_ARGB128, &world), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(world.width, 0x5A5A5A5A);  // untouched
  }
  PF_EffectWorld empty;
  // A zero-by-zero world is allowed and can be disposed.
  ASSERT_EQ(ae::NewWorldCallback(nullptr, 0, 0, 0, &empty), PF_Err_NONE);
  EXPECT_EQ(ae::DisposeWorldCallback(nullptr, &empty), PF_Err_NONE);
  // A block the host did not make is not freed.
  uint8_t own[16];
  // A copy of a host-made world with its data swapped for a stack buffer: dispose must refuse it
  // and leave the pointer in place.
  PF_EffectWorld foreign = empty;
  foreign.data = reinterpret_cast<PF_PixelPtr>(own);
  EXPECT_EQ(ae::DisposeWorldCallback(nullptr, &foreign), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(foreign.data, reinterpret_cast<PF_PixelPtr>(own));
  EXPECT_EQ(ae::DisposeWorldCallback(nullptr, nullptr), PF_Err_INVALID_INDEX);
}

TEST(AEPixelUtilities, CopyPairsTheRectanglesFromTheirLeftEdges) {
  UtilWorld src(8, 8, 4), dst(8, 6, 3);
  src.Number();
  // Both rectangles are 3 by 2. Paired from their left and top edges, destination (x, y) gets
  // source (x + 1, y + 1), so its red is x + 1 and its green is y + 1.
  PF_Rect from{2, 1, 5, 3}, to{1, 0, 4, 2};
  ASSERT_EQ(ae::CopyWorld(nullptr, &src.world, &dst.world, &from, &to), PF_Err_NONE);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      const PF_Pixel p = dst.At(x, y);
      if (x >= 1 && x < 4 && y < 2) {
        EXPECT_EQ(std::make_tuple(p.red, p.green), std::make_tuple(x + 1, y + 1)) << x << "," << y;
      } else {
        // Outside the destination rectangle pixels keep the alpha 0 of a new world, while copied
        // ones carry 255.
        EXPECT_EQ(p.alpha, 0) << x << "," << y;
      }
    }
  }
  // copy_hq copies the same rectangles, not whole rows.
  UtilWorld hq(8, 6, 3);
  ASSERT_EQ(ae::CopyWorldHQ(nullptr, &src.world, &hq.world, &from, &to), PF_Err_NONE);
  // 6 * 4 * 3 bytes is the whole destination, so copy_hq must also leave everything outside the
  // rectangle as copy did.
  EXPECT_EQ(std::memcmp(hq.world.data, dst.world.data, 6 * 4 * 3), 0);
}

TEST(AEPixelUtilities, CopyUsesEachWorldsDepthAndClipsToBoth) {
  // 16-bit worlds copy eight bytes a pixel whatever depth the call has.
  UtilWorld src(16, 3, 2), dst(16, 3, 2);
  // 12 values fill row 0: 3 pixels of 4 channels.
  for (int i = 0; i < 12; ++i) src.Row<uint16_t>(0)[i] = static_cast<uint16_t>(1000 + i);
  // Null rectangles copy the whole world.
  ASSERT_EQ(ae::CopyWorld(nullptr, &src.world, &dst.world, nullptr, nullptr), PF_Err_NONE);
  EXPECT_EQ(std::vector<uint16_t>(dst.Row<uint16_t>(0), dst.Row<uint16_t>(0) + 12),
            std::vector<uint16_t>(src.Row<uint16_t>(0), src.Row<uint16_t>(0) + 12));

  // target shows 4 by 4 pixels on rows allocated 6 pixels wide.
  UtilWorld numbered(8, 5, 5), target(8, 4, 4, 6);
  numbered.Number();
  // Both rectangles reach out of their worlds: destination (x, y) pairs
  // with source (x - 1, y - 2) inside both.
  PF_Rect from{-3, -3, 100, 100}, to{-2, -1, 50, 50};
  // Both copy functions run over the same rectangles. from's corner (-3, -3) meets to's corner
  // (-2, -1), which gives the +1 column and +2 row offsets checked below.
  for (auto* copy : {&ae::CopyWorld, &ae::CopyWorldHQ}) {
    // Reset between runs so the second function cannot pass on the first one's output; rowbytes
    // covers the padding past the 4 visible pixels.
    std::memset(target.world.data, 0, static_cast<size_t>(target.world.rowbytes) * 4);
    ASSERT_EQ(copy(nullptr, &numbered.world, &target.world, &from, &to), PF_Err_NONE);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const PF_Pixel p = target.At(x, y);
        if (x >= 1 && y >= 2) {
          EXPECT_EQ(std::make_tuple(p.red, p.green), std::make_tuple(x - 1, y - 2));
        } else {
          EXPECT_EQ(p.alpha, 0);
        }
      }
    }
  }
  PF_Rect far{1000, 1000, 2000, 2000};
  // A source rectangle wholly outside copies nothing and still succeeds.
  EXPECT_EQ(ae::CopyWorld(nullptr, &numbered.world, &target.world, &far, nullptr), PF_Err_NONE);
  // An 8-bit source into a 16-bit destination answers PF_Err_BAD_CALLBACK_PARAM.
  EXPECT_EQ(ae::CopyWorld(nullptr, &numbered.world, &src.world, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  PF_EffectWorld narrow = target.world;
  narrow.rowbytes = 8;
  // rowbytes 8 holds only 2 pixels of a world 4 pixels wide at 8 bits.
  EXPECT_EQ(ae::CopyWorld(nullptr, &numbered.world, &narrow, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  // A null source answers PF_Err_INVALID_INDEX even with the narrow destination, so that check is
  // made before the rowbytes one.
  EXPECT_EQ(ae::CopyWorld(nullptr, nullptr, &narrow, nullptr, nullptr), PF_Err_INVALID_INDEX);
}

TEST(AEPixelUtilities, FillWritesTheColourAtTheWorldsDepth) {
  const PF_Pixel white{255, 255, 255, 255}, colour{255, 51, 102, 0};
  UtilWorld eight(8, 4, 3), sixteen(16, 4, 3), thirtyTwo(32, 4, 3);
  ASSERT_EQ(ae::FillWorld(nullptr, &white, nullptr, &sixteen.world), PF_Err_NONE);
  // 255 becomes 32640 (255 x 128) in 16-bit channels; the 16 values are row 2's four pixels.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(sixteen.Row<uint16_t>(2)[i], 32640);
  ASSERT_EQ(ae::FillWorld(nullptr, &colour, nullptr, &thirtyTwo.world), PF_Err_NONE);
  // Float channels are the byte over 255.
  EXPECT_EQ(std::vector<float>(thirtyTwo.Row<float>(1), thirtyTwo.Row<float>(1) + 4),
            (std::vector<float>{1.0f, 51 / 255.0f, 102 / 255.0f, 0.0f}));
  // Part of the rectangle lies outside: only the inside is written.
  const PF_Rect rect{-5, 1, 2, 99};
  ASSERT_EQ(ae::FillWorld(nullptr, &colour, &rect, &eight.world), PF_Err_NONE);
  // The rectangle clips to columns 0..1 and rows 1..2: red is 51 there and 0 elsewhere.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(eight.At(x, y).red, (x < 2 && y >= 1) ? 51 : 0) << x << "," << y;
  ASSERT_EQ(ae::FillWorld(nullptr, nullptr, nullptr, &sixteen.world), PF_Err_NONE);  // transparent black
  EXPECT_EQ(sixteen.Row<uint16_t>(0)[0], 0);
  PF_EffectWorld unknown = eight.world;
  unknown.reserved0 = nullptr;
  EXPECT_EQ(ae::FillWorld(nullptr, &white, nullptr, &unknown), PF_Err_INTERNAL_STRUCT_DAMAGED);
  // unknown shares eight's pixels, and (3, 0) lay outside the earlier rectangle, so alpha 0 shows
  // the refused fill wrote nothing.
  EXPECT_EQ(eight.At(3, 0).alpha, 0);
  EXPECT_EQ(ae::FillWorld(nullptr, &white, nullptr, nullptr), PF_Err_INVALID_INDEX);
}

// What each pixel function call saw.
struct IterateCall {
  // The place passed to the pixel function.
  int x, y;
  // Pixel pointers as received, compared only by address.
  const void* in;
  const void* out;
};

// Logs each call into the vector passed as refcon; one template serves the 8-bit, 16-bit and float
// tables.
template <typename Pixel>
PF_Err RecordIterate(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
  static_cast<std::vector<IterateCall>*>(refcon)->push_back({x, y, in, out});
  return 1;  // answers are not read
}

TEST(AEPixelUtilities, IterateVisitsRowsInOrderWithEachTablesNullSourceRule) {
  UtilWorld dst8(8, 3, 2), dst16(16, 3, 2), dstFloat(32, 3, 2), src8(8, 3, 2);
  PF_UtilCallbacks utils;
  ae::FillUtilCallbacks(utils);
  std::vector<IterateCall> calls;
  // With no source and no area, the whole 3 by 2 world is visited, and a nonzero answer from the
  // pixel function neither stops the walk nor becomes the result.
  ASSERT_EQ(utils.iterate(nullptr, 0, 0, nullptr, nullptr, &calls, &RecordIterate<PF_Pixel>, &dst8.world),
            PF_Err_NONE);
  ASSERT_EQ(calls.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    // Calls come row by row, left to right: call i is at (i % 3, i / 3).
    EXPECT_EQ(std::make_tuple(calls[i].x, calls[i].y), std::make_tuple(static_cast<int>(i % 3), static_cast<int>(i / 3)));
    EXPECT_EQ(calls[i].in, calls[i].out);  // the destination pixel stands in
    EXPECT_EQ(calls[i].out, &dst8.At(calls[i].x, calls[i].y));
  }
  // Shared check for the suite versions: six calls with a null input pointer, unlike the callback
  // table's iterate above.
  const auto suiteRuns = [&](auto run) {
    calls.clear();
    EXPECT_EQ(run(), PF_Err_NONE);
    EXPECT_EQ(calls.size(), 6u);
    for (const IterateCall& c : calls) EXPECT_EQ(c.in, nullptr);
  };
  suiteRuns([&] { return ae::IterateSuite8(nullptr, 0, 0, nullptr, nullptr, &calls, &RecordIterate<PF_Pixel>, &dst8.world); });
  suiteRuns([&] {
    return ae::IterateSuite16(nullptr, 0, 0, nullptr, nullptr, &calls, &RecordIterate<PF_Pixel16>, &dst16.world);
  });
  suiteRuns([&] {
    return ae::IterateSuiteFloat(nullptr, 0, 0, nullptr, nullptr, &calls, &RecordIterate<PF_PixelFloat>,
                                 &dstFloat.world);
  });

  // With a source: its pixel at the same place; an area reaching outside
  // both worlds visits only their common part.
  UtilWorld small(8, 2, 1);
  calls.clear();
  // Clipped to the 2 by 1 source, so only its two pixels are visited.
  const PF_Rect area{-4, -4, 50, 50};
  ASSERT_EQ(utils.iterate(nullptr, 0, 0, &small.world, &area, &calls, &RecordIterate<PF_Pixel>, &dst8.world),
            PF_Err_NONE);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].in, &small.At(1, 0));
  EXPECT_EQ(calls[1].out, &dst8.At(1, 0));
  calls.clear();
  // left equals right, so the area has no columns and no call is made.
  const PF_Rect empty{2, 1, 2, 5};
  EXPECT_EQ(utils.iterate(nullptr, 0, 0, &src8.world, &empty, &calls, &RecordIterate<PF_Pixel>, &dst8.world),
            PF_Err_NONE);
  EXPECT_TRUE(calls.empty());
  // A 16-bit table over an 8-bit world's rows would read past them.
  EXPECT_EQ(ae::IterateSuite16(nullptr, 0, 0, nullptr, nullptr, &calls, &RecordIterate<PF_Pixel16>, &dst8.world),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(ae::IterateSuite8(nullptr, 0, 0, nullptr, nullptr, &calls, &RecordIterate<PF_Pixel>, nullptr),
            PF_Err_INVALID_INDEX);
}

TEST(AEPixelUtilities, SubpixelSampleFloatIsBilinearWithZerosOutside) {
  UtilWorld src(32, 2, 2);
  const float pixels[2][2][4] = {{{1, 0, 0, 0}, {1, 1, 0, 0}}, {{1, 0, 1, 0}, {0, 0, 0, 1}}};
  for (int y = 0; y < 2; ++y) std::memcpy(src.Row<float>(y), pixels[y], sizeof pixels[y]);
  PF_SampPB params{};
  params.src = &src.world;
  // PF_Fixed is 16.16, so 0x8000 is half a pixel and 0x18000 is 1.5. At (0.5, 0.5) each pixel
  // weighs a quarter: alpha (1+1+1+0)/4 = 0.75. At (-0.5, 0.25) half the weight falls outside:
  // alpha 0.5 x (0.75 + 0.25) = 0.5, and green 0.5 x 0.25 from pixel (0, 1) = 0.125.
  const struct {
    PF_Fixed x, y;
    PF_PixelFloat expected;
  } cases[] = {{0, 0, {1, 0, 0, 0}},
               {0x8000, 0x8000, {0.75f, 0.25f, 0.25f, 0.25f}},
               {0x18000, 0, {0.5f, 0.5f, 0, 0}},          // right neighbour outside
               {-0x8000, 0x4000, {0.5f, 0, 0.125f, 0}},    // left of the world
               {0x40000, 0x40000, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    // Pre-set to -1 so every channel is proven written.
    PF_PixelFloat out{-1, -1, -1, -1};
    ASSERT_EQ(ae::SubpixelSampleFloat(nullptr, c.x, c.y, &params, &out), PF_Err_NONE);
    EXPECT_FLOAT_EQ(out.alpha, c.expected.alpha) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(out.red, c.expected.red) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(out.green, c.expected.green) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(out.blue, c.expected.blue) << c.x << "," << c.y;
  }
  UtilWorld eight(8, 2, 2);
  params.src = &eight.world;
  PF_PixelFloat out;
  // An 8-bit source answers PF_Err_INTERNAL_STRUCT_DAMAGED.
  EXPECT_EQ(ae::SubpixelSampleFloat(nullptr, 0, 0, &params, &out), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

// Hue, lightness and saturation the textbook way (hue from the sector of
// the largest channel, saturation over the lightness' distance to an end).
std::tuple<double, double, double> ReferenceHLS(int r8, int g8, int b8) {
  const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const double l = (hi + lo) / 2;
  // Within 0.001 of grey, hue and saturation are taken as 0.
  if (hi - lo <= 0.001) return {0, l, 0};
  const double s = l <= 0.5 ? (hi - lo) / (hi + lo) : (hi - lo) / (2 - hi - lo);
  double h;
  if (hi == r) {
    h = (g - b) / (hi - lo);
  } else if (hi == g) {
    h = 2 + (b - r) / (hi - lo);
  } else {
    h = 4 + (r - g) / (hi - lo);
  }
  // Adding 1 before fmod moves negative hues into [0, 1): magenta's -1 becomes -1/6 + 1 = 5/6.
  h = std::fmod(h / 6 + 1, 1.0);
  return {h, l, s};
}

TEST(AEPixelUtilities, HLSAgreesWithTheTextbookConversionAndRoundTrips) {
  PF_UtilCallbacks utils;
  ae::FillUtilCallbacks(utils);
  PF_Pixel red{255, 255, 0, 0};
  PF_HLS_Pixel hls{-1, -1, -1};
  ASSERT_EQ(utils.colorCB.RGBtoHLS(nullptr, &red, hls), PF_Err_NONE);
  // As these checks read it, index 0 is hue, 1 is saturation and 2 is lightness, each scaled so
  // 1.0 is 32768. Pure red is hue 0, saturation 1 and lightness 0.5.
  EXPECT_EQ(std::make_tuple(hls[0], hls[1], hls[2]), std::make_tuple(0, 32768, 16384));

  std::mt19937 random(99);
  std::uniform_int_distribution<int> channel(0, 255);
  // Edge cases come first: black, white, near-black, near-white and pure green.
  std::vector<PF_Pixel> colours = {{0, 0, 0, 0}, {9, 255, 255, 255}, {0, 1, 1, 2}, {0, 254, 255, 255}, {0, 0, 255, 0}};
  // Alpha takes i as a byte, so it cycles through 0..255 for the round trip's alpha check.
  for (int i = 0; i < 2000; ++i)
    colours.push_back(PF_Pixel{static_cast<A_u_char>(i), static_cast<A_u_char>(channel(random)),
                               static_cast<A_u_char>(channel(random)), static_cast<A_u_char>(channel(random))});
  for (PF_Pixel c : colours) {
    SCOPED_TRACE(testing::Message() << int(c.red) << "," << int(c.green) << "," << int(c.blue));
    ASSERT_EQ(ae::RGBtoHLS(nullptr, &c, hls), PF_Err_NONE);
    const auto [h, l, s] = ReferenceHLS(c.red, c.green, c.blue);
    // Hue 1 and hue 0 are the same colour.
    const double hue = hls[0] / 32768.0, hueError = std::fabs(hue - h);
    // Hue must fall within 2 steps of 1/32768, measured the short way round the circle.
    EXPECT_LT(std::min(hueError, 1 - hueError), 2.0 / 32768);
    EXPECT_NEAR(hls[2], l * 32768, 1.5);
    // Near either end the reference saturation divides by a value close to 0, so tiny errors swing
    // it; saturation is only checked between.
    if (l > 0.011 && l < 0.989) {
      EXPECT_NEAR(hls[1], s * 32768, 1.5);
    }
    // Colour channels start at 0, so every colour value comes from HLStoRGB, while the alpha set
    // here must come back unchanged.
    PF_Pixel back{c.alpha, 0, 0, 0};
    ASSERT_EQ(ae::HLStoRGB(nullptr, hls, &back), PF_Err_NONE);
    EXPECT_EQ(back.alpha, c.alpha);
    // The round trip must land within 2 of the original in each channel.
    EXPECT_NEAR(back.red, c.red, 2);
    EXPECT_NEAR(back.green, c.green, 2);
    EXPECT_NEAR(back.blue, c.blue, 2);
  }
  EXPECT_EQ(ae::RGBtoHLS(nullptr, nullptr, hls), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
