#include "engine/adapters/PluginAudioEffect.h"

#include <cstring>
#include <string>

#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/RenderContextType.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {

namespace {

// What both calls put in the audio record. The record, the parent's text and
// the null renderer it refers to live on the caller's stack for the call.
void FillAudio(tagKavoRenderContextAudio& rc, void** noRenderer, project::EffectInstance* instance,
               std::string& parentID, int channels, int sampleRate, int bitsPerSample, int sampleCount,
               int compositionTime, int time, int endTime, bool flag) {
  std::memset(&rc, 0, sizeof rc);
  *noRenderer = nullptr;
  rc.renderer = noRenderer;
  if (instance) parentID = instance->ParentID().ToString();
  rc.parentID = parentID.c_str();
  rc.channels = channels;
  rc.sampleRate = sampleRate;
  rc.bitsPerSample = bitsPerSample;
  rc.sampleCount = sampleCount;
  rc.compositionTime = compositionTime;
  rc.time = time;
  rc.endTime = endTime;
  rc.hostFlag = flag ? 1 : 0;
}

}  // namespace

// The plug-in announces the ranges it will read through NotifySourceSamples;
// without an announcement the caller's ranges stay as they were.
int PluginAudioEffect::GetSampleRanges(project::EffectInstance* instance, int channels, int sampleRate,
                                       int bitsPerSample, int sampleCount, int compositionTime, int time, int endTime,
                                       int64_t firstSample, int64_t sourceOffset, SampleRanges& ranges, bool flag) {
  tagKavoRenderContextAudio rc;
  void* noRenderer = nullptr;
  std::string parentID;
  FillAudio(rc, &noRenderer, instance, parentID, channels, sampleRate, bitsPerSample, sampleCount, compositionTime,
            time, endTime, flag);
  rc.samples = nullptr;
  rc.samplesSize = 0;
  rc.firstSample = firstSample;
  rc.samplePosition = firstSample;
  rc.sourceOffset = sourceOffset;
  return File()->GetSampleRanges(instance, RenderContextAudio, &rc, ranges, nullptr, PluginFile::LayerChain());
}

// The plug-in processes the buffer in place.
int PluginAudioEffect::Render(project::EffectInstance* instance, int channels, int sampleRate, int bitsPerSample,
                              unsigned char* samples, int samplesSize, int sampleCount, int compositionTime, int time,
                              int endTime, int64_t firstSample, int64_t samplePosition, int64_t sourceOffset,
                              bool flag) {
  tagKavoRenderContextAudio rc;
  void* noRenderer = nullptr;
  std::string parentID;
  FillAudio(rc, &noRenderer, instance, parentID, channels, sampleRate, bitsPerSample, sampleCount, compositionTime,
            time, endTime, flag);
  rc.samples = samples;
  rc.samplesSize = samplesSize;
  rc.firstSample = firstSample;
  rc.samplePosition = samplePosition;
  rc.sourceOffset = sourceOffset;
  return File()->Render(instance, RenderContextAudio, &rc, -1, false, nullptr, PluginFile::LayerChain());
}

}  // namespace kavo::pendrel
