/*
 * Tests the frame arithmetic and validation of AudioVideoSettings. MsPerFrame turns a rate into
 * milliseconds per frame, and TimeToFrame rounds time to a frame half up. FrameToTime gives whole
 * milliseconds that match integer arithmetic. The setters refuse rates and pixel aspect ratios
 * that are zero, negative or NaN. Layers and clips start at the same millisecond at matching
 * frames, the sample rate reads as hertz, and the size refuses negative values.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace kavo::project {
namespace {

struct RateCase {
  double frameRate;
  double msPerFrame;
};

TEST(ProjectAudioVideoSettingsTest, MsPerFrameOfRatesAndRatesThatHaveNoFrames) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A positive finite rate gives 1000 / rate, for example 25 fps gives 40 ms. Zero, negative, NaN
  // and infinite rates all give 0.
  const RateCase cases[] = {{25.0, 40.0}, {30.0, 1000.0 / 30.0}, {29.97, 1000.0 / 29.97}, {1000.0, 1.0},
                            {0.0, 0.0},   {-25.0, 0.0},        {nan, 0.0},              {inf, 0.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(AudioVideoSettings::MsPerFrame(c.frameRate), c.msPerFrame) << c.frameRate;
}

struct FrameCase {
  double time;
  double msPerFrame;
  int frame;
};

TEST(ProjectAudioVideoSettingsTest, TimeBecomesFrameRoundedHalfUpAndNeverDividesByZero) {
  // Time divided by ms per frame is rounded half up. So 19.9 / 40 = 0.4975 gives 0, 20 / 40 = 0.5
  // gives 1, and 60 / 40 = 1.5 gives 2. Also 1001 ms at 29.97 fps is about 29.99997 and gives 30.
  // Negative time gives 0, zero or negative ms per frame gives 0 instead of dividing, 1e300
  // saturates at the largest int, and NaN gives 0.
  const FrameCase cases[] = {
      {0.0, 40.0, 0},    {19.9, 40.0, 0},  {20.0, 40.0, 1},   {59.9, 40.0, 1},       {60.0, 40.0, 2},
      {1000.0, 40.0, 25}, {-10.0, 40.0, 0}, {1001.0, 1000.0 / 29.97, 30}, {500.0, 0.0, 0}, {500.0, -40.0, 0},
      {1e300, 40.0, std::numeric_limits<int>::max()}, {std::nan(""), 40.0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(AudioVideoSettings::TimeToFrame(c.time, c.msPerFrame), c.frame) << c.time << " / " << c.msPerFrame;
}

TEST(ProjectAudioVideoSettingsTest, RefusesFrameRatesAndRatiosThatAreNotPositive) {
  AudioVideoSettings settings(1280, 720, 25.0, 100);
  // Each bad value is ignored, so the rate stays 25 and the pixel aspect ratio stays at its
  // default of 1.0.
  for (double bad : {0.0, -30.0, std::nan("")}) {
    settings.SetFrameRate(bad);
    settings.SetPixelAspectRatio(bad);
  }
  EXPECT_EQ(settings.FrameRate(), 25.0);
  EXPECT_EQ(settings.PixelAspectRatioValue(), 1.0);
  EXPECT_EQ(settings.MsPerFrame(), 40.0);
  EXPECT_EQ(settings.TimeToFrame(1000.0), 25);
  // Frame 3 at 40 ms per frame starts at 120 ms.
  EXPECT_EQ(settings.FrameToTime(3), 120);

  // A zero rate given at construction keeps the default instead.
  const AudioVideoSettings zero(640, 480, 0.0, 10);
  EXPECT_GT(zero.MsPerFrame(), 0.0);
}

TEST(ProjectAudioVideoSettingsTest, FrameStartsAreExactWholeMillisecondsAtEveryWholeRate) {
  // frame x 1000 / rate in integers, truncated: what the time must be.
  for (int rate : {24, 25, 30, 48, 50, 60, 120}) {
    const AudioVideoSettings settings(1920, 1080, rate, 100000);
    for (int frame = 0; frame < 100000; ++frame)
      ASSERT_EQ(settings.FrameToTime(frame), static_cast<int>(int64_t{frame} * 1000 / rate))
          << "frame " << frame << " at " << rate << " fps";
  }
  // 195 * 1000 / 24 is exactly 8125, and frame 390 at 48 fps is the same instant. Negative frames
  // mirror positive ones, and 2997 frames at 29.97 fps are 100000 ms. A rate of 0 gives 0, and the
  // largest int at 0.001 fps saturates instead of overflowing.
  EXPECT_EQ(AudioVideoSettings::FrameToTime(195, 24.0), 8125);
  EXPECT_EQ(AudioVideoSettings::FrameToTime(390, 48.0), 8125);
  EXPECT_EQ(AudioVideoSettings::FrameToTime(-195, 24.0), -8125);
  EXPECT_EQ(AudioVideoSettings::FrameToTime(2997, 29.97), 100000);
  EXPECT_EQ(AudioVideoSettings::FrameToTime(10, 0.0), 0);
  EXPECT_EQ(AudioVideoSettings::FrameToTime(std::numeric_limits<int>::max(), 0.001), std::numeric_limits<int>::max());
}

TEST(ProjectAudioVideoSettingsTest, LayersAndClipsStartOnTheExactMillisecond) {
  testing::ProjectBuilder b;
  const auto composition = b.Composition(L"24", 640, 480, 24.0, 1000);
  // A layer starting at frame 195 in a 24 fps composition starts at 8125 ms, whether asked
  // directly or through the project's assets.
  const auto layer = b.Add(composition, std::make_shared<PointLayer>(zytl::ZyID(), L"Late", 195, 400));
  EXPECT_EQ(layer->StartTime(), 8125);
  EXPECT_EQ(layer->StartTime(b.Get()->Assets()), 8125);
  // A clip at frame 390 in a 48 fps sequence lands on the same 8125 ms.
  const auto sequence = b.Sequence(640, 480, 48.0, 1000);
  const auto clip = TextVisualObject::Create(L"Late", 390, 500, TextBox::FromText(L"x", TextTokenFormat::Create(10)));
  ASSERT_TRUE(sequence->AddVisualObject(clip));
  EXPECT_EQ(clip->StartTime(), 8125);
  EXPECT_EQ(clip->StartTime(*sequence), 8125);
}

TEST(ProjectAudioVideoSettingsTest, SampleRateSettingReadsAsHertz) {
  AudioVideoSettings settings(1920, 1080, 30.0, 300, AudioSampling44100, 1.5);
  EXPECT_EQ(settings.AudioSampleRate(), AudioSampling44100);
  EXPECT_EQ(static_cast<int>(settings.AudioSampleRate()), 44100);
  EXPECT_EQ(settings.AudioSampleRateValue(), 44100);
  settings.SetAudioSampleRate(AudioSampling96000);
  EXPECT_EQ(settings.AudioSampleRateValue(), 96000);
  EXPECT_EQ(settings.PixelAspectRatioValue(), 1.5);
  // A negative width becomes 0, and the height is kept as given.
  settings.SetSize(-1, 200);
  EXPECT_EQ(settings.Width(), 0);
  EXPECT_EQ(settings.Height(), 200);
}

}  // namespace
}  // namespace kavo::project
