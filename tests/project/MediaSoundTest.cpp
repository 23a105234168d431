// The sound of media files as the audio engine plays it: WAV files and the
// sound track of a video file, decoded through FFmpeg to 16-bit stereo at
// the rate asked for, checked against the samples the test wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/text/Utf.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaSound.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/tesmer/Tesmer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavBytes.h"

namespace kavo::project {
namespace mediasoundtest {

using ::pendrel::test::WavOfSamples;

// Values that change sign and size from one sample to the next.
std::vector<int16_t> Noise(size_t count, uint32_t seed) {
  std::vector<int16_t> values(count);
  for (auto& v : values) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<int16_t>(seed >> 16);
  }
  return values;
}

// An AVI file of 16 x 16 raw video at 25 fps and a raw 16-bit stereo sound
// track (none when `sound` is empty), the packets interleaved as a camera
// writes them.
bool WriteAvi(const std::string& path, int rate, const std::vector<int16_t>& sound, int videoFrames) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  AVStream* video = avformat_new_stream(out, nullptr);
  AVStream* audio = sound.empty() ? nullptr : avformat_new_stream(out, nullptr);
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
  video->codecpar->format = AV_PIX_FMT_YUV420P;
  video->codecpar->codec_tag = MKTAG('I', '4', '2', '0');
  video->codecpar->width = 16;
  video->codecpar->height = 16;
  video->time_base = AVRational{1, 25};
  if (audio) {
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = rate;
    av_channel_layout_default(&audio->codecpar->ch_layout, 2);
    audio->codecpar->bits_per_coded_sample = 16;
    audio->codecpar->block_align = 4;
    audio->time_base = AVRational{1, rate};
  }
  bool ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  const int perFrame = rate / 25;
  const int frames = static_cast<int>(sound.size() / 2);
  for (int f = 0; ok && (f < videoFrames || f * perFrame < frames); ++f) {
    if (f < videoFrames) {
      av_new_packet(packet, 16 * 16 * 3 / 2);
      std::memset(packet->data, f, static_cast<size_t>(packet->size));
      packet->stream_index = video->index;
      packet->pts = packet->dts = av_rescale_q(f, AVRational{1, 25}, video->time_base);
      packet->duration = av_rescale_q(1, AVRational{1, 25}, video->time_base);
      packet->flags |= AV_PKT_FLAG_KEY;
      ok = av_interleaved_write_frame(out, packet) >= 0;
    }
    const int first = f * perFrame;
    const int count = std::min(perFrame, frames - first);
    if (ok && count > 0) {
      av_new_packet(packet, 4 * count);
      std::memcpy(packet->data, sound.data() + 2 * static_cast<size_t>(first), 4 * static_cast<size_t>(count));
      packet->stream_index = audio->index;
      packet->pts = packet->dts = av_rescale_q(first, AVRational{1, rate}, audio->time_base);
      packet->duration = av_rescale_q(count, AVRational{1, rate}, audio->time_base);
      packet->flags |= AV_PKT_FLAG_KEY;
      ok = av_interleaved_write_frame(out, packet) >= 0;
    }
  }
  av_packet_free(&packet);
  ok = ok && av_write_trailer(out) >= 0;
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

TEST(MediaSound, SixteenBitFilesAtTheirOwnRateArriveBitForBit) {
  ::pendrel::test::TempDir dir;
  const std::vector<int16_t> stereo = Noise(2 * 4801, 7);
  const std::vector<int16_t> mono = Noise(4801, 8);
  const struct {
    const char* what;
    std::string bytes;
    std::vector<int16_t> heard;  // left, right
  } cases[] = {
      {"stereo", WavOfSamples(2, 48000, stereo), stereo},
      {"stereo marked back-left and back-right", WavOfSamples(2, 48000, stereo, 0x30), stereo},
      {"mono, on both sides", WavOfSamples(1, 48000, mono), [&] {
         std::vector<int16_t> both;
         for (int16_t v : mono) both.insert(both.end(), {v, v});
         return both;
       }()},
      {"mono marked front-right, on both sides", WavOfSamples(1, 48000, mono, 0x2), [&] {
         std::vector<int16_t> both;
         for (int16_t v : mono) both.insert(both.end(), {v, v});
         return both;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("sound.wav", c.bytes);
    MediaSound sound;
    ASSERT_TRUE(ReadMediaSound(path, 48000, sound)) << sound.error;
    EXPECT_EQ(sound.sourceRate, 48000);
    EXPECT_EQ(sound.sampleRate, 48000);
    EXPECT_EQ(sound.samples, c.heard);
    MediaSound probed;
    ASSERT_TRUE(ProbeMediaSound(path, probed));
    EXPECT_EQ(probed.sourceFrames, static_cast<int64_t>(c.heard.size() / 2));
    EXPECT_TRUE(probed.samples.empty());
  }
}

TEST(MediaSound, OtherRatesAreResampledAndMoreChannelsMixedDown) {
  ::pendrel::test::TempDir dir;
  // One second of 441 Hz at 44.1 kHz, read at 48 kHz: one second of the
  // same tone, left at full level and right at minus half.
  std::vector<int16_t> tone;
  for (int n = 0; n < 44100; ++n) {
    const double v = 10000.0 * std::sin(2.0 * M_PI * 441.0 * n / 44100.0);
    tone.insert(tone.end(), {static_cast<int16_t>(std::lround(v)), static_cast<int16_t>(std::lround(-v / 2))});
  }
  MediaSound sound;
  ASSERT_TRUE(ReadMediaSound(dir.Write("tone.wav", WavOfSamples(2, 44100, tone)), 48000, sound)) << sound.error;
  EXPECT_EQ(sound.sourceRate, 44100);
  EXPECT_NEAR(static_cast<double>(sound.Frames()), 48000.0, 2.0);
  for (int n = 100; n < 47900; n += 37) {
    const double v = 10000.0 * std::sin(2.0 * M_PI * 441.0 * n / 48000.0);
    ASSERT_NEAR(sound.samples[2 * n], v, 60.0) << n;
    ASSERT_NEAR(sound.samples[2 * n + 1], -v / 2, 60.0) << n;
  }

  // Six channels (5.1): a signal on front-left only is heard on the left
  // only, at a fixed share of its level.
  std::vector<int16_t> six;
  const std::vector<int16_t> frontLeft = Noise(2000, 9);
  for (int16_t v : frontLeft) six.insert(six.end(), {static_cast<int16_t>(v / 4), 0, 0, 0, 0, 0});
  ASSERT_TRUE(ReadMediaSound(dir.Write("six.wav", WavOfSamples(6, 48000, six, 0x3F)), 48000, sound)) << sound.error;
  ASSERT_EQ(sound.Frames(), 2000);
  double share = 0.0;
  for (int n = 0; n < 2000; ++n) {
    ASSERT_EQ(sound.samples[2 * n + 1], 0) << n;
    if (std::abs(frontLeft[n] / 4) > 2000) {
      const double s = static_cast<double>(sound.samples[2 * n]) / (frontLeft[n] / 4);
      if (share == 0.0) share = s;
      ASSERT_NEAR(s, share, 0.01) << n;
    }
  }
  EXPECT_GT(share, 0.2);
}

TEST(MediaSound, AVideoFilesSoundTrackPlaysThroughItsLayer) {
  ::pendrel::test::TempDir dir;
  // Two seconds of sound beside a second of video.
  const std::vector<int16_t> track = Noise(2 * 96000, 11);
  const std::string path = dir.File("clip.avi");
  ASSERT_TRUE(WriteAvi(path, 48000, track, 25));
  const auto clip = MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(path));
  ASSERT_TRUE(clip->HasVideo());
  ASSERT_TRUE(clip->HasAudio());
  EXPECT_EQ(clip->AudioStream()->SampleRate(), 48000);

  // On a 25 fps timeline from frame 20, showing the clip from its frame 5:
  // timeline sample 38400 + n is the track's 9600 + n; silence before the
  // layer starts and after the track ends.
  testing::ProjectBuilder b;
  b.Get()->Assets().Add(clip);
  const auto main = b.Composition(L"Main", 640, 480, 25.0, 500);
  const auto layer = b.Add(main, AssetLayer::Create(L"Clip", clip, 20, 400, 5));
  const auto engine = tesmer::Tesmer::Create();
  std::vector<uint8_t> out;
  for (int64_t first : {int64_t{38400} - 7, int64_t{38400} + 86390}) {
    SCOPED_TRACE(first);
    ASSERT_EQ(engine->Mixer().GetSamples(*b.Get(), layer, first, 20, 48000, out, zytl::ZyID()), 20);
    for (int n = 0; n < 20; ++n) {
      const int64_t index = first + n - 38400 + 9600;
      for (int c = 0; c < 2; ++c) {
        int16_t v;
        std::memcpy(&v, out.data() + 4 * n + 2 * c, 2);
        const bool plays = first + n >= 38400 && index < 96000;
        const int16_t expected = plays ? track[2 * static_cast<size_t>(index) + c] : 0;
        ASSERT_EQ(v, expected) << "frame " << n << " channel " << c;
      }
    }
  }
}

// Opus starts with the encoder's delay, which Ogg and Matroska keep in
// their own ways (Matroska by stamping the first packet before time 0):
// the same signal sounds alike from both, at the stream's rate and through
// the resampler.
TEST(MediaSound, OpusInWebMIsAlignedAsInOgg) {
  if (!testing::HasEncoder("libopus")) GTEST_SKIP() << "the linked FFmpeg has no libopus encoder";
  ::pendrel::test::TempDir dir;
  // A rising tone and noise, 30720 frames: whole Opus packets.
  std::vector<int16_t> signal = Noise(2 * 30720, 13);
  for (size_t n = 0; n < signal.size(); ++n)
    signal[n] = static_cast<int16_t>(signal[n] / 8 + 8000.0 * std::sin(static_cast<double>(n * n) * 1e-7));
  const std::string ogg = dir.File("sound.ogg");
  const std::string webm = dir.File("sound.webm");
  ASSERT_TRUE(testing::WriteEncodedSound(ogg, "ogg", "libopus", 48000, signal));
  ASSERT_TRUE(testing::WriteEncodedSound(webm, "webm", "libopus", 48000, signal));
  for (const int rate : {48000, 44100, 96000}) {
    SCOPED_TRACE(rate);
    MediaSound fromOgg, fromWebm;
    ASSERT_TRUE(ReadMediaSound(ogg, rate, fromOgg)) << fromOgg.error;
    ASSERT_TRUE(ReadMediaSound(webm, rate, fromWebm)) << fromWebm.error;
    EXPECT_EQ(fromWebm.Frames(), fromOgg.Frames());
    const size_t common = std::min(fromWebm.samples.size(), fromOgg.samples.size());
    size_t differ = 0;
    for (size_t n = 0; n < common; ++n) differ += fromWebm.samples[n] != fromOgg.samples[n];
    EXPECT_EQ(differ, 0u) << "of " << common;
  }
  // The Ogg decode is the signal, a little changed by the lossy coding:
  // aligned with it, not shifted.
  MediaSound heard;
  ASSERT_TRUE(ReadMediaSound(ogg, 48000, heard));
  ASSERT_GE(heard.samples.size(), signal.size() / 2);
  auto error = [&](int shift) {
    double sum = 0.0;
    for (size_t n = 2000; n < 20000; ++n) {
      const double d = heard.samples[n + 2 * static_cast<size_t>(shift)] - signal[n];
      sum += d * d;
    }
    return sum;
  };
  EXPECT_LT(error(0), error(168));
  EXPECT_LT(error(0), error(336) / 4);
}

TEST(MediaSound, FilesWithoutSoundSayWhy) {
  ::pendrel::test::TempDir dir;
  const std::string silentClip = dir.File("silent.avi");
  ASSERT_TRUE(WriteAvi(silentClip, 48000, {}, 5));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir.File("missing.wav"), "cannot open the file"},
      {dir.Write("garbage.wav", "RIFF not a wave at all"), "cannot"},
      {silentClip, "no sound"},
      // Refused before a converter sized by the rate is made for it.
      {dir.Write("fast.wav", ::pendrel::test::WavWith(::pendrel::test::WavFormat(2, 1920000000u), 400,
                                                     std::string(400, '\x11'))),
       "the sound's rate of 1920000000 Hz is outside 1 to 768000 Hz"},
      {dir.Write("just-too-fast.wav", ::pendrel::test::WavWith(::pendrel::test::WavFormat(1, 768001u), 400,
                                                              std::string(400, '\x11'))),
       "the sound's rate of 768001 Hz is outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MediaSound sound;
    EXPECT_FALSE(ReadMediaSound(c.path, 48000, sound));
    EXPECT_NE(sound.error.find(c.reason), std::string::npos) << sound.error;
    EXPECT_TRUE(sound.samples.empty());
  }
  // Such a clip has no sound to play.
  const auto clip = MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(silentClip));
  EXPECT_FALSE(clip->HasAudio());
}

}  // namespace mediasoundtest
}  // namespace kavo::project
