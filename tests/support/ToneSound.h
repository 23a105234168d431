#pragma once
// A known signal for tests of the audio engine's arithmetic (where sound
// starts, how layers nest and mix): each media asset plays a sine tone whose
// pitch follows its identifier, full on the left and at half level on the
// right, so that assets and channels can be told apart. An asset stating no
// length sounds without end.
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/tesmer/SoundSource.h"

namespace pendrel::test {

constexpr double kToneAmplitude = 8000.0;

// 220 Hz to 1000 Hz in steps of 20 Hz.
inline double ToneFrequency(const zytl::ZyID& assetID) {
  return 220.0 + 20.0 * static_cast<double>(assetID.Data1 % 40u);
}

// Sample `index` (counted from the asset's start, at `sampleRate`) of
// channel 0 (left) or 1 (right); 0 for a negative index, a rate that is not
// positive or another channel.
inline int16_t ToneSample(const zytl::ZyID& assetID, int64_t index, int sampleRate, int channel) {
  if (index < 0 || sampleRate <= 0 || channel < 0 || channel > 1) return 0;
  // Reduce the phase in whole periods of the rate first: exact for long files.
  const double frequency = ToneFrequency(assetID);
  const int64_t cycle = index % sampleRate;
  const double phase = 2.0 * M_PI * frequency * static_cast<double>(cycle) / sampleRate;
  const double level = channel == 0 ? kToneAmplitude : kToneAmplitude * 0.5;
  return static_cast<int16_t>(std::lround(level * std::sin(phase)));
}

// Frames of the asset's sound at `sampleRate`, from its audio stream.
inline int64_t ToneLength(const kavo::project::MediaAsset& asset, int sampleRate) {
  const auto stream = asset.AudioStream();
  if (!stream || stream->SampleCount() <= 0 || stream->SampleRate() <= 0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(static_cast<double>(stream->SampleCount()) * sampleRate / stream->SampleRate());
}

class ToneSound : public tesmer::SoundSource {
 public:
  void AddSound(const kavo::project::MediaAsset& asset, int sampleRate, int64_t from, int count,
                int32_t* acc) override {
    const int64_t length = ToneLength(asset, sampleRate);
    for (int n = 0; n < count; ++n) {
      const int64_t index = from + n;
      if (index < 0 || index >= length) continue;
      acc[2 * n] += ToneSample(asset.ID(), index, sampleRate, 0);
      acc[2 * n + 1] += ToneSample(asset.ID(), index, sampleRate, 1);
    }
  }
};

}  // namespace pendrel::test
