#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/tesmer/Tesmer.h"
#include "siblings/tesmer/Rounding.h"
#include "tests/support/ToneSound.h"

namespace kavo::project {
namespace {

using testing::BuildSampleProject;
using testing::SampleProject;

int16_t Channel(const uint8_t* bytes, int frame, int channel) {
  int16_t v;
  std::memcpy(&v, bytes + frame * 4 + channel * 2, 2);
  return v;
}

// Frame n of `out` must be the asset's tone at `firstIndex + n`, or silence
// where `firstIndex + n` lies outside [from, to).
void ExpectTone(const uint8_t* out, int frames, const zytl::ZyID& asset, int64_t firstIndex, int64_t from, int64_t to) {
  for (int n = 0; n < frames; ++n) {
    const int64_t index = firstIndex + n;
    const bool plays = index >= from && index < to;
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(Channel(out, n, c), plays ? ::pendrel::test::ToneSample(asset, index, 48000, c) : 0)
          << "frame " << n << " channel " << c;
  }
}

class TesmerMixerTest : public ::testing::Test {
 protected:
  SampleProject s = BuildSampleProject();
  std::shared_ptr<tesmer::Tesmer> engine = tesmer::Tesmer::Create(std::make_shared<::pendrel::test::ToneSound>());
  tesmer::AudioMixer& mixer = engine->Mixer();
  std::vector<uint8_t> out;
};

TEST_F(TesmerMixerTest, LayerPlaysItsAssetFromTheSourceOffsetWhileItRuns) {
  // The child starts at frame 20 of 25 fps (sample 38400) and shows the
  // footage from its frame 5 (sample 9600) until frame 120 (sample 230400).
  ASSERT_EQ(mixer.GetSamples(*s.project, s.child, 38400 - 3, 8, 48000, out, zytl::ZyID()), 8);
  ASSERT_EQ(out.size(), 32u);
  ExpectTone(out.data(), 8, s.footage->ID(), 9600 - 3, 9600, INT64_MAX);
  EXPECT_NE(Channel(out.data(), 4, 0), 0);

  ASSERT_EQ(mixer.GetSamples(*s.project, s.child, 230400 - 2, 4, 48000, out, zytl::ZyID()), 4);
  ExpectTone(out.data(), 4, s.footage->ID(), 230400 - 2 - 38400 + 9600, 0, 230400 - 38400 + 9600);

  s.child->SetMuted(true);
  ASSERT_EQ(mixer.GetSamples(*s.project, s.child, 40000, 4, 48000, out, zytl::ZyID()), 4);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0));
}

TEST_F(TesmerMixerTest, LayersAndClipsWithoutSoundDeliverNothing) {
  struct Case {
    const char* what;
    std::shared_ptr<AbstractLayer> layer;
    int frames;
    int rate;
  } cases[] = {
      {"camera", s.camera, 4, 48000},       {"image", AssetLayer::Create(L"i", s.image, 0, 10), 4, 48000},
      {"composition", s.precomp, 4, 48000}, {"null", nullptr, 4, 48000},
      {"no frames", s.child, 0, 48000},     {"no rate", s.child, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    out.assign(3, 1);
    EXPECT_EQ(mixer.GetSamples(*s.project, c.layer, 0, c.frames, c.rate, out, zytl::ZyID()), 0);
    EXPECT_TRUE(out.empty());
  }
  // A layer whose asset left the project.
  s.project->Assets().Remove(s.footage->ID());
  EXPECT_EQ(mixer.GetSamples(*s.project, s.child, 0, 4, 48000, out, zytl::ZyID()), 0);
  EXPECT_EQ(mixer.GetSamples(*s.project, *s.sequence, nullptr, 0, 4, 48000, out, zytl::ZyID()), 0);
}

TEST_F(TesmerMixerTest, AssetReadIsBoundedByTheBufferAndTheFile) {
  uint8_t buffer[40];
  std::memset(buffer, 0x55, sizeof buffer);
  // Ten bytes hold two whole frames; the rest stays untouched.
  EXPECT_EQ(mixer.GetSamples(*s.project, s.footage, 100, 5, 48000, buffer, 10), 2);
  ExpectTone(buffer, 2, s.footage->ID(), 100, 0, INT64_MAX);
  EXPECT_EQ(buffer[8], 0x55);
  // The footage holds ten seconds of sound; before and after it is silence.
  EXPECT_EQ(mixer.GetSamples(*s.project, s.footage, 480000 - 2, 4, 48000, buffer, sizeof buffer), 4);
  ExpectTone(buffer, 4, s.footage->ID(), 480000 - 2, 0, 480000);
  EXPECT_EQ(mixer.GetSamples(*s.project, s.footage, -2, 4, 48000, buffer, sizeof buffer), 4);
  ExpectTone(buffer, 4, s.footage->ID(), -2, 0, 480000);
  EXPECT_EQ(mixer.GetSamples(*s.project, s.footage, 0, 4, 48000, nullptr, 100), 0);
  EXPECT_EQ(mixer.GetSamples(*s.project, s.image, 0, 4, 48000, buffer, sizeof buffer), 0);
  EXPECT_EQ(mixer.GetSamples(*s.project, std::shared_ptr<AbstractAsset>(), 0, 4, 48000, buffer, sizeof buffer), 0);
}

TEST_F(TesmerMixerTest, ClipPlaysOnTheSequenceTimeline) {
  // Moved to frame 30 of the 30 fps sequence: it starts at sample 48000.
  s.audioClip->SetFrames(30, 60);
  const auto clip = s.sequence->FindAudioObjectByID(s.audioClip->ID());
  ASSERT_EQ(mixer.GetSamples(*s.project, *s.sequence, clip, 48000 - 2, 5, 48000, out, zytl::ZyID()), 5);
  ExpectTone(out.data(), 5, s.music->ID(), -2, 0, INT64_MAX);
  ASSERT_EQ(mixer.GetSamples(*s.project, *s.sequence, clip, 96000 - 1, 2, 48000, out, zytl::ZyID()), 2);
  ExpectTone(out.data(), 2, s.music->ID(), 48000 - 1, 0, 48000);
}

TEST(TesmerMixerNestingTest, ALayerShowingACompositionPlaysItsLayersFromTheSourceOffset) {
  // 25 fps everywhere: 1920 samples per frame at 48 kHz.
  constexpr int64_t f = 1920;
  testing::ProjectBuilder b;
  const auto voice = b.Media(L"Voice", 640, 480, 25.0, 1000);
  const auto drums = b.AudioOnly(L"Drums");
  const auto nested = b.Composition(L"Nested", 640, 480, 25.0, 100);
  const auto main = b.Composition(L"Main", 640, 480, 25.0, 500);
  // Voice from nested frame 10 to 60 (from its own frame 3); drums from 50
  // on, cut at the nested composition's end (frame 100).
  b.Add(nested, AssetLayer::Create(L"Voice", voice, 10, 60, 3));
  const auto drumLayer = b.Add(nested, AssetLayer::Create(L"Drums", drums, 50, 400));
  b.Add(nested, AssetLayer::Create(L"Still", b.Image(L"Still", 8, 8), 0, 100));
  // Shown in Main from frame 20 to 200, from nested frame 5 on.
  const auto precomp = b.Add(main, AssetLayer::Create(L"Precomp", nested, 20, 200, 5));
  ASSERT_TRUE(nested->HasAudio());

  const auto expected = [&](int64_t m, int channel) {
    const int64_t n = m - 20 * f + 5 * f;
    int32_t sum = 0;
    if (m >= 20 * f && m < 200 * f && n >= 0 && n < 100 * f) {
      if (n >= 10 * f && n < 60 * f) sum += ::pendrel::test::ToneSample(voice->ID(), n - 10 * f + 3 * f, 48000, channel);
      if (n >= 50 * f && n < 400 * f) sum += ::pendrel::test::ToneSample(drums->ID(), n - 50 * f, 48000, channel);
    }
    return sum;
  };
  std::shared_ptr<tesmer::Tesmer> engine = tesmer::Tesmer::Create(std::make_shared<::pendrel::test::ToneSound>());
  std::vector<uint8_t> out;
  // Main sample m is nested sample m - 15f: around the layer's start, the
  // voice's entry (m = 25f), the drums' (65f), both together (70f), the
  // voice's exit (75f), the nested composition's end (115f) and the layer's.
  for (int64_t first : {20 * f - 5, 25 * f - 3, 65 * f - 3, 70 * f, 75 * f - 2, 115 * f - 4, 200 * f - 2}) {
    SCOPED_TRACE(first);
    ASSERT_EQ(engine->Mixer().GetSamples(*b.Get(), precomp, first, 9, 48000, out, zytl::ZyID()), 9);
    for (int n = 0; n < 9; ++n)
      for (int c = 0; c < 2; ++c) EXPECT_EQ(Channel(out.data(), n, c), expected(first + n, c)) << n << " " << c;
  }
  // At 70f both really sound.
  EXPECT_NE(::pendrel::test::ToneSample(voice->ID(), 55 * f + 1 - 7 * f, 48000, 0), 0);
  EXPECT_NE(::pendrel::test::ToneSample(drums->ID(), 5 * f + 1, 48000, 0), 0);

  // A muted layer inside is left out; a muted precomp is silent.
  drumLayer->SetMuted(true);
  ASSERT_EQ(engine->Mixer().GetSamples(*b.Get(), precomp, 90 * f, 4, 48000, out, zytl::ZyID()), 4);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0));
  precomp->SetMuted(true);
  ASSERT_EQ(engine->Mixer().GetSamples(*b.Get(), precomp, 30 * f, 4, 48000, out, zytl::ZyID()), 4);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0));

  // The composition asset's own sound is the same mix from its start.
  uint8_t buffer[16];
  ASSERT_EQ(engine->Mixer().GetSamples(*b.Get(), std::shared_ptr<AbstractAsset>(nested), 30 * f, 4, 48000, buffer,
                                       sizeof buffer),
            4);
  for (int n = 0; n < 4; ++n)
    EXPECT_EQ(Channel(buffer, n, 0), ::pendrel::test::ToneSample(voice->ID(), 30 * f + n - 10 * f + 3 * f, 48000, 0));
}

TEST(TesmerToneTest, ToneIsAPureSineWithAHalfLevelRightChannel) {
  struct Case {
    uint32_t data1;
    double frequency;
  } cases[] = {{0, 220.0}, {39, 1000.0}, {40, 220.0}, {0x12345678, 220.0 + 20.0 * (0x12345678 % 40)}};
  for (const auto& c : cases) {
    zytl::ZyID id = NewObjectID();
    id.Data1 = c.data1;
    ASSERT_EQ(::pendrel::test::ToneFrequency(id), c.frequency);
    for (int64_t n : {int64_t{0}, int64_t{7}, int64_t{1234}, int64_t{48000} * 3600 + 17}) {
      const double expected =
          ::pendrel::test::kToneAmplitude * std::sin(2.0 * M_PI * c.frequency * static_cast<double>(n) / 48000.0);
      EXPECT_NEAR(::pendrel::test::ToneSample(id, n, 48000, 0), expected, 1.5) << n;
      EXPECT_NEAR(::pendrel::test::ToneSample(id, n, 48000, 1), expected / 2.0, 1.5) << n;
    }
    EXPECT_EQ(::pendrel::test::ToneSample(id, -1, 48000, 0), 0);
    EXPECT_EQ(::pendrel::test::ToneSample(id, 5, 0, 0), 0);
    EXPECT_EQ(::pendrel::test::ToneSample(id, 5, 48000, 2), 0);
  }
}

TEST(TesmerToneTest, RoundAwayFromZero) {
  struct Case {
    double x;
    int64_t rounded;
  } cases[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {1.5, 2}, {-0.49, 0}, {-0.5, -1}, {-1.5, -2}, {38400.0, 38400},
               {std::nan(""), 0}, {1e300, 0}};
  for (const auto& c : cases) EXPECT_EQ(tesmer::RoundAwayFromZero(c.x), c.rounded) << c.x;
}

}  // namespace
}  // namespace kavo::project
