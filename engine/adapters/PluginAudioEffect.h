/*
 * Adapter that presents a shared plug-in file to the project as an audio effect. Sample-range
 * queries and renders are overridden here. Only PluginManager and WrapPluginFile can build one,
 * and GetPluginFile hands back the same file the adapter base holds.
 */
#pragma once
// A native audio effect.
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/PluginAdapter.h"
#include "siblings/project/plugins/AbstractPluginAudio.h"

namespace kavo::pendrel {

class PluginManager;

class PluginAudioEffect final : public PluginAdapter<project::AbstractPluginAudio> {
 public:
  const std::shared_ptr<PluginFile>& GetPluginFile() const { return File(); }

  int GetSampleRanges(project::EffectInstance* instance, int channels, int sampleRate, int bitsPerSample,
                      int sampleCount, int compositionTime, int time, int endTime, int64_t firstSample,
                      int64_t sourceOffset, SampleRanges& ranges, bool flag) override;
  int Render(project::EffectInstance* instance, int channels, int sampleRate, int bitsPerSample, unsigned char* samples,
             int samplesSize, int sampleCount, int compositionTime, int time, int endTime, int64_t firstSample,
             int64_t samplePosition, int64_t sourceOffset, bool flag) override;

 private:
  friend class PluginManager;
  friend std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>& file);
  // The constructor is private, so wrapping goes through the two friends above. The file is passed
  // to the PluginAdapter base, and File() reads it from there.
  explicit PluginAudioEffect(const std::shared_ptr<PluginFile>& file) : PluginAdapter(file) {}
};

}  // namespace kavo::pendrel
