// Audio samples and spectra as a plug-in reads them, against the audio
// engine stand-in playing the test's own signal, a tone known per asset and
// channel: the effect's own layer or clip comes from the mixer as the
// application plays it, any other from its asset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "engine/util/RoundAwayFromZero.h"
#include "foundation/parallel/FFT.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/tesmer/Tesmer.h"
#include "tests/support/ToneSound.h"

namespace kavo::pendrel {
namespace {

using project::AssetLayer;
using project::testing::ProjectBuilder;

int16_t Value(const uint8_t* bytes, size_t index) {
  int16_t v;
  std::memcpy(&v, bytes + 2 * index, 2);
  return v;
}

// Frame n holds the asset's tone at `first + n`.
void ExpectTone(const uint8_t* bytes, int frames, const zytl::ZyID& asset, int64_t first, int rate) {
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < 2; ++c)
      ASSERT_EQ(Value(bytes, 2 * static_cast<size_t>(n) + c), ::pendrel::test::ToneSample(asset, first + n, rate, c))
          << "frame " << n << " channel " << c;
}

bool BufferAllZero(const std::vector<uint8_t>& bytes, size_t from = 0, size_t to = SIZE_MAX) {
  for (size_t i = from; i < std::min(to, bytes.size()); ++i)
    if (bytes[i] != 0) return false;
  return true;
}

class HostAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 25 fps at 48 kHz: 1920 samples a frame.
    main_ = b_.Composition(L"Main", 640, 480, 25.0, 500);
    voice_ = b_.AudioOnly(L"Voice");
    music_ = b_.AudioOnly(L"Music");
    // The effect's layer from frame 20, showing the voice from its frame 5;
    // another layer from frame 10, showing the music from its frame 3.
    own_ = b_.Add(main_, AssetLayer::Create(L"Own", voice_, 20, 400, 5));
    other_ = b_.Add(main_, AssetLayer::Create(L"Other", music_, 10, 300, 3));
    camera_ = b_.Add(main_, project::CameraLayer::Create(L"Camera", 0, 500));
    still_ = b_.Add(main_, AssetLayer::Create(L"Still", b_.Image(L"Still", 8, 8), 0, 100));
    // 16 fps at 22050 Hz: every fourth frame starts on half a sample.
    odd_ = b_.Composition(L"Odd", 64, 64, 16.0, 500);
    odd_->Settings().SetAudioSampleRate(project::AudioSampling22050);
    sequence_ = b_.Sequence(1280, 720, 30.0, 300);
    clip_ = project::AssetAudioObject::Create(L"Clip", voice_->ID(), 10, 100, 6);
    otherClip_ = project::AssetAudioObject::Create(L"Other clip", music_->ID(), 0, 50);
    sequence_->AddAudioObject(clip_);
    sequence_->AddAudioObject(otherClip_);

    manager_ = PluginManager::Create(engine_, L"/nonexistent", L"", L"Test Host", 2000, nullptr, 0,
                                     PluginManager::LogNothing, false, false, nullptr);
    manager_->WaitOnPluginLoad();
    manager_->SetCurrentUIProject(b_.Get());
  }

  // The host record of a call by an effect on `parent` of `timeline`.
  KavoHost& Host(const zytl::ZyID& parent, const zytl::ZyID& timeline, PluginManager* manager = nullptr) {
    instance_ = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                          project::NewObjectID(), nullptr,
                                                          manager ? manager : manager_.get(), parent, timeline);
    host_ = std::make_unique<KavoHost>();
    host_->manager = manager ? manager : manager_.get();
    host_->instance = instance_.get();
    return *host_;
  }
  KavoHost& OnOwn() { return Host(own_->ID(), main_->ID()); }

  static std::string Ref(const zytl::ZyID& id) { return id.ToString(); }

  ProjectBuilder b_;
  std::shared_ptr<project::CompositionAsset> main_;
  std::shared_ptr<project::CompositionAsset> odd_;
  std::shared_ptr<project::MediaAsset> voice_;
  std::shared_ptr<project::MediaAsset> music_;
  std::shared_ptr<AssetLayer> own_;
  std::shared_ptr<AssetLayer> other_;
  std::shared_ptr<project::CameraLayer> camera_;
  std::shared_ptr<AssetLayer> still_;
  std::shared_ptr<project::EditorSequence> sequence_;
  std::shared_ptr<project::AssetAudioObject> clip_;
  std::shared_ptr<project::AssetAudioObject> otherClip_;
  std::shared_ptr<tesmer::Tesmer> engine_ = tesmer::Tesmer::Create(std::make_shared<::pendrel::test::ToneSound>());
  std::shared_ptr<PluginManager> manager_;
  std::shared_ptr<project::EffectInstance> instance_;
  std::unique_ptr<KavoHost> host_;
};

TEST(RoundAwayFromZero, HalvesGoAwayFromZero) {
  const struct {
    double x;
    int64_t rounded;
  } cases[] = {{0.0, 0},      {0.49, 0},   {0.5, 1},       {1.5, 2},        {2.5, 3},
               {-0.49, 0},    {-0.5, -1},  {-1.5, -2},     {-3307.5, -3308}, {38400.0, 38400},
               {std::nan(""), 0}, {1e300, 0}, {-1e300, 0}, {9.3e18, 0}};
  for (const auto& c : cases) EXPECT_EQ(RoundAwayFromZero(c.x), c.rounded) << c.x;
}

TEST_F(HostAudioTest, SamplesOfTheOwnLayerAndOfOthersStartWhereTheyPlay) {
  // Times are the layer's own: 500 ms is half a second, never 0 s. The own
  // layer plays the voice from its frame 5 (sample 9600); another layer is
  // read from the music's frame 3 (sample 5760) on.
  const struct {
    const char* what;
    std::shared_ptr<AssetLayer> layer;
    std::shared_ptr<project::MediaAsset> asset;
    int startMs;
    int64_t first;
  } cases[] = {
      {"own at 0 ms", own_, voice_, 0, 9600},
      {"own at 500 ms", own_, voice_, 500, 24000 + 9600},
      {"own at 1250 ms", own_, voice_, 1250, 60000 + 9600},
      {"other at 0 ms", other_, music_, 0, 5760},
      {"other at 500 ms", other_, music_, 500, 24000 + 5760},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KavoHost& h = OnOwn();
    std::vector<uint8_t> buffer(4 * 480, 0xAB);
    int frames = -1;
    ASSERT_EQ(PluginHostAPI::GetAudioSamples(&h, Ref(c.layer->ID()).c_str(), c.startMs, c.startMs + 10,
                                             buffer.data(), static_cast<int>(buffer.size()), &frames),
              KavoSuccess);
    EXPECT_EQ(frames, 480);
    ExpectTone(buffer.data(), 480, c.asset->ID(), c.first, 48000);
  }
}

TEST_F(HostAudioTest, NegativeAndHalfSampleStartsRoundAwayFromZero) {
  // At 16 fps and 22050 Hz a layer starting at frame -4 starts at sample
  // -5512.5 exactly, taken as -5513 (not -5512); one starting at 4 at 5513.
  // The mixer places the layer the same way, so the own layer reads from its
  // offset exactly: frame 4 of the voice, sample 5513.
  for (int start : {-4, 4}) {
    SCOPED_TRACE(start);
    auto layer = b_.Add(odd_, AssetLayer::Create(L"L" + std::to_wstring(start), voice_, start, 400, 4));
    KavoHost& h = Host(layer->ID(), odd_->ID());
    std::vector<uint8_t> buffer(4 * 64);
    int frames = 0;
    ASSERT_EQ(PluginHostAPI::GetAudioSamples(&h, Ref(layer->ID()).c_str(), 1000, 1002, buffer.data(),
                                             static_cast<int>(buffer.size()), &frames),
              KavoSuccess);
    EXPECT_EQ(frames, 44);
    ExpectTone(buffer.data(), 44, voice_->ID(), 22050 + 5513, 22050);  // own time 1 s: 22050 samples in
    ASSERT_EQ(PluginHostAPI::GetAudioSamplesV2(&h, Ref(layer->ID()).c_str(), 100, 16, buffer.data(),
                                               static_cast<int>(buffer.size())),
              KavoSuccess);
    ExpectTone(buffer.data(), 16, voice_->ID(), 100 + 5513, 22050);
  }
  // Another layer is read from its frame 4 offset (sample 5512.5) plus
  // 0.5 s, truncated.
  auto other = b_.Add(odd_, AssetLayer::Create(L"Other", music_, -4, 400, 4));
  KavoHost& h = Host(zytl::ZyID(), odd_->ID());
  std::vector<uint8_t> buffer(4 * 16);
  ASSERT_EQ(PluginHostAPI::GetAudioSamples(&h, Ref(other->ID()).c_str(), 500, 502, buffer.data(),
                                           static_cast<int>(buffer.size()), nullptr),
            KavoSuccess);
  ExpectTone(buffer.data(), 16, music_->ID(), 16537, 22050);
}

TEST_F(HostAudioTest, TheOwnLayerFillsOnlyTheBufferButCountsEveryFrame) {
  KavoHost& h = OnOwn();
  std::vector<uint8_t> memory(96, 0xAB);
  int frames = 0;
  // 100 ms at 48 kHz: 4800 frames delivered, 16 of them fit.
  ASSERT_EQ(PluginHostAPI::GetAudioSamples(&h, Ref(own_->ID()).c_str(), 0, 100, memory.data(), 64, &frames),
            KavoSuccess);
  EXPECT_EQ(frames, 4800);
  ExpectTone(memory.data(), 16, voice_->ID(), 9600, 48000);
  for (size_t i = 64; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xAB) << i;

  // A null buffer, whatever size it claims, is neither read nor written.
  frames = 0;
  EXPECT_EQ(PluginHostAPI::GetAudioSamples(&h, Ref(own_->ID()).c_str(), 0, 100, nullptr, 4096, &frames),
            KavoSuccess);
  EXPECT_EQ(frames, 4800);
  EXPECT_EQ(PluginHostAPI::GetAudioSamplesV2(&h, Ref(own_->ID()).c_str(), 0, 100, nullptr, 4096), KavoSuccess);
}

TEST_F(HostAudioTest, FailuresLeaveAZeroedBufferAndAnswerTheirCode) {
  auto silent = PluginManager::Create(nullptr, L"/nonexistent", L"", L"Test Host", 2000, nullptr, 0,
                                      PluginManager::LogNothing, false, false, nullptr);
  silent->WaitOnPluginLoad();
  silent->SetCurrentUIProject(b_.Get());
  const std::string own = Ref(own_->ID());
  const struct {
    const char* what;
    std::string reference;
    zytl::ZyID timeline;
    PluginManager* manager;
    int startMs, endMs;
    int expected;
    int expectedFrames;
    bool spectrum = true;  // the spectrum answers alike
  } cases[] = {
      {"empty range", own, main_->ID(), nullptr, 100, 100, KavoSuccess, 0},
      {"reversed range", own, main_->ID(), nullptr, 200, 100, KavoSuccess, 0},
      {"camera layer", Ref(camera_->ID()), main_->ID(), nullptr, 0, 10, KavoErrorNoAudio, 0},
      {"layer without sound", Ref(still_->ID()), main_->ID(), nullptr, 0, 10, KavoErrorNoAudio, 0},
      {"no such layer", Ref(project::NewObjectID()), main_->ID(), nullptr, 0, 10, KavoErrorNotFound, 0},
      {"layer of another composition", own, odd_->ID(), nullptr, 0, 10, KavoErrorNotFound, 0},
      {"no composition", own, project::NewObjectID(), nullptr, 0, 10, KavoErrorNoContext, 0},
      {"on the sequence", own, sequence_->ID(), nullptr, 0, 10, KavoErrorNoContext, 0},
      {"no audio engine", own, main_->ID(), silent.get(), 0, 10, KavoErrorNoAudio, 0},
      {"not an identifier", "own layer", main_->ID(), nullptr, 0, 10, KavoErrorInvalidRequest, 0},
      // Before the layer starts the mixer delivers silence, yet frames.
      {"before the layer", own, main_->ID(), nullptr, -1000, -990, KavoSuccess, 480},
      // More frames than the mixer can count: not asked for. (The spectrum
      // reads the first 2^24 of them.)
      {"longer than the mixer counts", own, main_->ID(), nullptr, 0, std::numeric_limits<int>::max(),
       KavoErrorInvalidRequest, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KavoHost& h = Host(own_->ID(), c.timeline, c.manager);
    std::vector<uint8_t> buffer(64, 0xAB);
    int frames = 77;
    EXPECT_EQ(PluginHostAPI::GetAudioSamples(&h, c.reference.c_str(), c.startMs, c.endMs, buffer.data(),
                                             static_cast<int>(buffer.size()), &frames),
              c.expected);
    EXPECT_TRUE(BufferAllZero(buffer));
    EXPECT_EQ(frames, c.expectedFrames);
    if (!c.spectrum) continue;
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    const int spectrum = PluginHostAPI::GetAudioFFT(&h, c.reference.c_str(), c.startMs, c.endMs, buffer.data(),
                                                    static_cast<int>(buffer.size()));
    EXPECT_TRUE(BufferAllZero(buffer));
    if (c.expected != KavoSuccess) {
      EXPECT_EQ(spectrum, c.expected);
    }
  }
}

TEST_F(HostAudioTest, SamplesV2ReadLayersAndSequenceClips) {
  // In a composition: the own layer from the plug-in's first sample on the
  // layer's timeline, another layer's asset from that very sample.
  {
    KavoHost& h = OnOwn();
    std::vector<uint8_t> buffer(4 * 8, 0xAB);
    ASSERT_EQ(PluginHostAPI::GetAudioSamplesV2(&h, Ref(own_->ID()).c_str(), 100, 8, buffer.data(), 32), KavoSuccess);
    ExpectTone(buffer.data(), 8, voice_->ID(), 100 + 9600, 48000);
    ASSERT_EQ(PluginHostAPI::GetAudioSamplesV2(&h, Ref(other_->ID()).c_str(), 100, 8, buffer.data(), 32),
              KavoSuccess);
    ExpectTone(buffer.data(), 8, music_->ID(), 100, 48000);
  }
  // On the sequence (30 fps): the own clip starts at frame 10 (sample
  // 16000) and plays the voice from its frame 6 (sample 9600); another clip
  // is read from its asset.
  {
    KavoHost& h = Host(clip_->ID(), sequence_->ID());
    std::vector<uint8_t> buffer(4 * 8, 0xAB);
    ASSERT_EQ(PluginHostAPI::GetAudioSamplesV2(&h, Ref(clip_->ID()).c_str(), 100, 8, buffer.data(), 32), KavoSuccess);
    ExpectTone(buffer.data(), 8, voice_->ID(), 100 + 9600, 48000);
    ASSERT_EQ(PluginHostAPI::GetAudioSamplesV2(&h, Ref(otherClip_->ID()).c_str(), 100, 8, buffer.data(), 32),
              KavoSuccess);
    ExpectTone(buffer.data(), 8, music_->ID(), 100, 48000);

    const struct {
      const char* what;
      std::string reference;
      int frameCount;
      int expected;
    } cases[] = {
        {"no frames", Ref(clip_->ID()), 0, KavoSuccess},
        {"no such clip", Ref(project::NewObjectID()), 8, KavoErrorNotFound},
        {"a layer is no clip", Ref(own_->ID()), 8, KavoErrorNotFound},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      std::fill(buffer.begin(), buffer.end(), 0xAB);
      EXPECT_EQ(PluginHostAPI::GetAudioSamplesV2(&h, c.reference.c_str(), 0, c.frameCount, buffer.data(), 32),
                c.expected);
      EXPECT_TRUE(BufferAllZero(buffer));
    }
  }
  // A clip whose asset has no sound.
  auto mute = project::AssetAudioObject::Create(L"Mute", b_.Image(L"Picture", 4, 4)->ID(), 0, 10);
  sequence_->AddAudioObject(mute);
  KavoHost& h = Host(mute->ID(), sequence_->ID());
  uint8_t buffer[16];
  EXPECT_EQ(PluginHostAPI::GetAudioSamplesV2(&h, Ref(mute->ID()).c_str(), 0, 4, buffer, 16), KavoErrorNoAudio);
  // Neither a composition nor the sequence.
  KavoHost& lost = Host(clip_->ID(), project::NewObjectID());
  EXPECT_EQ(PluginHostAPI::GetAudioSamplesV2(&lost, Ref(clip_->ID()).c_str(), 0, 4, buffer, 16), KavoErrorNoContext);
}

// Bin k of the zero-padded transform of `samples` (channel `channel`),
// computed directly.
std::complex<long double> DirectBin(const std::vector<int16_t>& left, const std::vector<int16_t>& right, int channel,
                                    uint64_t k, uint64_t size) {
  const std::vector<int16_t>& x = channel == 0 ? left : right;
  std::complex<long double> sum = 0;
  const long double step = -2.0L * 3.141592653589793238462643383279502884L / static_cast<long double>(size);
  for (uint64_t n = 0; n < x.size(); ++n) {
    const long double angle = step * static_cast<long double>((n * k) % size);
    sum += static_cast<long double>(x[n]) * std::complex<long double>(std::cos(angle), std::sin(angle));
  }
  return sum;
}

TEST_F(HostAudioTest, SpectrumOfOneSecondAt48kHzHas32768BinsOfTheDirectTransform) {
  KavoHost& h = OnOwn();
  std::vector<uint8_t> buffer(262144);
  ASSERT_EQ(PluginHostAPI::GetAudioFFT(&h, Ref(own_->ID()).c_str(), 0, 1000, buffer.data(),
                                       static_cast<int>(buffer.size())),
            KavoSuccess);
  // 48000 frames of the voice from its offset, zero-padded to N = 65536.
  constexpr uint64_t kN = 65536;
  std::vector<int16_t> left(48000);
  std::vector<int16_t> right(48000);
  for (int n = 0; n < 48000; ++n) {
    left[n] = ::pendrel::test::ToneSample(voice_->ID(), 9600 + n, 48000, 0);
    right[n] = ::pendrel::test::ToneSample(voice_->ID(), 9600 + n, 48000, 1);
  }
  const uint64_t peak = static_cast<uint64_t>(std::lround(::pendrel::test::ToneFrequency(voice_->ID()) * kN / 48000.0));
  const long double scale = 0.5L / 256.0L;  // 0.5 / sqrt(N)
  for (uint64_t k : {uint64_t{0}, uint64_t{1}, uint64_t{100}, peak - 1, peak, peak + 1, uint64_t{20000},
                     uint64_t{32767}}) {
    for (int c = 0; c < 2; ++c) {
      const std::complex<long double> bin = DirectBin(left, right, c, k, kN) * scale;
      const auto limited = [](long double v) {
        return static_cast<int>(std::max(-32768.0L, std::min(32767.0L, v)));
      };
      EXPECT_NEAR(Value(buffer.data(), 4 * k + 2 * c), limited(bin.real()), 1) << "bin " << k << " channel " << c;
      EXPECT_NEAR(Value(buffer.data(), 4 * k + 2 * c + 1), limited(bin.imag()), 1) << "bin " << k << " channel " << c;
    }
  }
  // The tone's peak is far beyond 16 bits: limited, not wrapped.
  const int16_t peakLeft = Value(buffer.data(), 4 * peak);
  const int16_t peakLeftIm = Value(buffer.data(), 4 * peak + 1);
  EXPECT_TRUE(peakLeft == 32767 || peakLeft == -32768 || peakLeftIm == 32767 || peakLeftIm == -32768);

  // A buffer of 11 bytes takes 5 values: bin 0 and the left real part of
  // bin 1; nothing beyond it is written.
  std::vector<uint8_t> small(64, 0xAB);
  ASSERT_EQ(PluginHostAPI::GetAudioFFT(&h, Ref(own_->ID()).c_str(), 0, 1000, small.data(), 11), KavoSuccess);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(small[i], buffer[i]) << i;
  EXPECT_EQ(small[10], 0);  // zeroed, no value of its own
  for (size_t i = 11; i < small.size(); ++i) ASSERT_EQ(small[i], 0xAB) << i;
}

// Whatever road the transform takes (its threads, its own permutation), the
// spectrum holds exactly the values of the samples that GetAudioSamples reads,
// permuted by BitReverseRange over [0, N), transformed by the level of size N
// on one thread, scaled and truncated. Sizes below and above the size from
// which the transform may use threads.
TEST_F(HostAudioTest, SpectrumIsExactlyTheStepwiseTransformOfTheSamples) {
  namespace fft = zytl::matl::dsp::fft_helper;
  const struct {
    int startMs, endMs;
    uint64_t size;
  } cases[] = {{0, 10, 512}, {0, 1000, 65536}, {500, 11500, uint64_t{1} << 20}};
  static_assert(uint64_t{1} << 20 > fft::kMinTaskLevel, "the last case may take threads");
  for (const auto& c : cases) {
    KavoHost& h = OnOwn();
    const std::string reference = Ref(own_->ID());
    std::vector<uint8_t> samples(4 * static_cast<size_t>(c.endMs - c.startMs) * 48);
    int frames = 0;
    ASSERT_EQ(PluginHostAPI::GetAudioSamples(&h, reference.c_str(), c.startMs, c.endMs, samples.data(),
                                             static_cast<int>(samples.size()), &frames),
              KavoSuccess);
    const uint64_t n = static_cast<uint64_t>(frames);
    ASSERT_TRUE(n <= c.size && 2 * n > c.size) << n;
    std::vector<uint8_t> spectrum(4 * c.size);  // every bin, both channels
    ASSERT_EQ(PluginHostAPI::GetAudioFFT(&h, reference.c_str(), c.startMs, c.endMs, spectrum.data(),
                                         static_cast<int>(spectrum.size())),
              KavoSuccess);
    const double scale = 0.5 / std::sqrt(static_cast<double>(c.size));
    for (int channel = 0; channel < 2; ++channel) {
      std::vector<double> data(2 * c.size, 0.0);
      for (uint64_t i = 0; i < n; ++i) data[2 * i] = Value(samples.data(), 2 * i + channel);
      fft::BitReverse{data.data(), fft::IntLog2(c.size), c.size}.BitReverseRange(0, c.size);
      ASSERT_TRUE(fft::RunFFTLevel(data.data(), c.size, 1));
      for (uint64_t k = 0; k < c.size / 2; ++k) {
        for (int part = 0; part < 2; ++part) {
          const auto expected = static_cast<int16_t>(std::clamp(data[2 * k + part] * scale, -32768.0, 32767.0));
          ASSERT_EQ(Value(spectrum.data(), 4 * k + 2 * channel + part), expected)
              << "N " << c.size << " bin " << k << " channel " << channel << " part " << part;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kavo::pendrel
