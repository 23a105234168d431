/*
 * Checks that a video stream's frame count read at another rate covers the same duration, falling
 * back to its own count when the rate asked for is zero, negative, NaN or infinite or its own rate
 * is zero, and that codec and alpha start at zero.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "siblings/project/assets/MediaVideoStream.h"

namespace {

using kavo::project::MediaVideoStream;

TEST(MediaVideoStreamTest, FrameCountAtAnotherRateCoversTheSameDuration) {
  const double ntsc = 30000.0 / 1001.0;
  // Counts are rounded: 10 frames at 25 fps last 0.4 s, which is 9.6 frames at 24 fps and gives
  // 10. 1e6 frames at 1 fps asked at 1e9 would be 1e15, clamped to the int maximum.
  const struct { int frames; double own, asked; int expected; } table[] = {
      {10, 25.0, 25.0, 10},   {10, 25.0, 50.0, 20},    {10, 25.0, 30.0, 12},  {10, 25.0, 12.5, 5},
      {10, 25.0, 24.0, 10},    {300, ntsc, ntsc, 300},  {300, ntsc, 29.97, 300}, {300, 29.97, ntsc, 300},
      {10, 25.0, 0.0, 10},    {10, 25.0, -5.0, 10},    {10, 0.0, 50.0, 10},   {0, 25.0, 50.0, 0},
      {10, 25.0, std::numeric_limits<double>::quiet_NaN(), 10},
      {10, 25.0, std::numeric_limits<double>::infinity(), 10},
      {1000000, 1.0, 1.0e9, std::numeric_limits<int>::max()},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::Message() << row.frames << " at " << row.own << " asked at " << row.asked);
    MediaVideoStream stream(64, 32, row.frames, row.own);
    EXPECT_EQ(stream.FrameCount(row.asked), row.expected);
    EXPECT_EQ(stream.FrameCount(), row.frames);
  }
}

TEST(MediaVideoStreamTest, CodecAndAlphaStartAtZero) {
  MediaVideoStream stream(64, 32, 10, 25.0);
  EXPECT_EQ(stream.Codec(), 0);
  EXPECT_EQ(stream.Alpha(), 0);
  stream.SetCodec(18);
  stream.SetAlpha(1);
  EXPECT_EQ(stream.Codec(), 18);
  EXPECT_EQ(stream.Alpha(), 1);
}

}  // namespace
