/*
 * Extends the plug-in interface with two audio operations in slots 46 and 47: one fills a list of
 * 64-bit sample pairs, the other processes a raw byte buffer of samples described by channel
 * count, sample rate and bit depth.
 */
#pragma once
// An audio effect.
#include <cstdint>
#include <utility>
#include <vector>

#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {

class AbstractPluginAudio : public AbstractPlugin {
 public:
  using SampleRanges = std::vector<std::pair<int64_t, int64_t>>;

  AbstractPluginAudio() = default;
  ~AbstractPluginAudio() override;

  // `ranges` is a non-const reference, so the call fills it.
  virtual int GetSampleRanges(EffectInstance* instance, int channels, int sampleRate, int bitsPerSample,
                              int sampleCount, int compositionTime, int time, int endTime, int64_t firstSample,
                              int64_t sourceOffset, SampleRanges& ranges, bool flag) = 0;  // 46
  virtual int Render(EffectInstance* instance, int channels, int sampleRate, int bitsPerSample,
                     unsigned char* samples, int samplesSize, int sampleCount, int compositionTime, int time,
                     int endTime, int64_t firstSample, int64_t samplePosition, int64_t sourceOffset,
                     bool flag) = 0;  // 47
};

}  // namespace kavo::project
