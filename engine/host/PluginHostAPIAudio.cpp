// Audio samples and spectra for plug-ins. The sound comes from the
// application's audio engine: the effect's own layer or clip is rendered by
// the mixer as the application plays it, any other one is read from its
// asset. Samples are 16-bit stereo frames (left, right), 4 bytes each.
#include "engine/host/PluginHostAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/LayerReference.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/host/PluginHostAPITimeline.h"
#include "engine/manager/PluginManager.h"
#include "engine/util/RoundAwayFromZero.h"
#include "foundation/parallel/FFT.h"
#include "foundation/parallel/ParallelFor.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/AudioObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"
#include "siblings/tesmer/Tesmer.h"

namespace kavo::pendrel {

namespace {

namespace fft = zytl::matl::dsp::fft_helper;

constexpr size_t kFrameBytes = 4;
// The transform holds at most this many values; later frames are left out.
constexpr uint64_t kMaxSpectrumFrames = fft::kMaxFFTSize;

// The bytes a plug-in's buffer offers: none for a null buffer, whatever
// size it claims.
size_t Capacity(const void* buffer, int bytes) { return buffer && bytes > 0 ? static_cast<size_t>(bytes) : 0; }

void Zero(void* buffer, int bytes) {
  if (const size_t n = Capacity(buffer, bytes)) std::memset(buffer, 0, n);
}

// A double truncated toward zero, held within int64 (NaN gives 0).
int64_t Truncate(double x) {
  if (!(std::fabs(x) < 9223372036854775808.0)) return x > 0.0 ? std::numeric_limits<int64_t>::max()
                                                               : x < 0.0 ? std::numeric_limits<int64_t>::min() : 0;
  return static_cast<int64_t>(x);
}

int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max()
                                                       : std::numeric_limits<int64_t>::min();
  return sum;
}

// Where a layer or clip starts on its timeline, in samples.
int64_t StartSample(int startFrame, double frameRate, int sampleRate) {
  return RoundAwayFromZero(static_cast<double>(startFrame) / frameRate * sampleRate);
}

// The first min(buffer, 4 * delivered) bytes of what the mixer rendered.
void CopyDelivered(const std::vector<uint8_t>& frames, int delivered, void* buffer, size_t capacity) {
  if (delivered <= 0 || capacity == 0) return;
  const size_t bytes = std::min({capacity, static_cast<size_t>(delivered) * kFrameBytes, frames.size()});
  std::memcpy(buffer, frames.data(), bytes);
}

project::EffectInstance* CallingEffect(KavoHost* h) {
  return h ? dynamic_cast<project::EffectInstance*>(h->instance) : nullptr;
}

std::shared_ptr<tesmer::Tesmer> AudioEngine(KavoHost* h) {
  return h && h->manager ? h->manager->GetTesmerEngine() : nullptr;
}

// An asset layer of the composition whose asset has sound.
struct AudibleLayer {
  int status = KavoSuccess;
  std::shared_ptr<project::AbstractLayer> layer;
  std::shared_ptr<project::AbstractAsset> asset;
};

AudibleLayer FindAudibleLayer(const project::Project& projectObject, const project::CompositionAsset& composition,
                              const zytl::ZyID& id) {
  AudibleLayer found;
  found.layer = composition.FindLayerByID(id);
  if (!found.layer) {
    found.status = KavoErrorNotFound;
    return found;
  }
  const project::AssetReference* reference = found.layer->Reference();
  if (found.layer->Kind() == project::LayerKindAsset && reference)
    found.asset = reference->Resolve(projectObject.Assets());
  if (!found.asset || !found.asset->HasAudio()) found.status = KavoErrorNoAudio;
  return found;
}

// The frames of a range of milliseconds that GetAudioSamples reads and
// GetAudioFFT transforms: (end / 1000 - start / 1000) x rate, in double, so
// that a start of 500 ms is half a second; at most `maxFrames`.
int64_t FramesOfRange(int startMs, int endMs, int sampleRate, int64_t maxFrames) {
  const double frames = (endMs / 1000.0 - startMs / 1000.0) * sampleRate;
  return std::min(Truncate(frames), maxFrames);
}

// GetAudioSamples after its buffer was zeroed and its range found not empty:
// the layer's sound from `startMs` (its own time) for the range's frames, at
// most `maxFrames`, into `buffer`. `outFrames`, when given, receives what the
// audio engine delivered once it was asked; earlier failures leave it alone.
int ReadLayerSamples(KavoHost* h, const zytl::ZyID& layerID, int startMs, int endMs, int64_t maxFrames,
                     uint8_t* buffer, size_t capacity, int* outFrames) {
  int frames = 0;
  const std::shared_ptr<tesmer::Tesmer> engine = AudioEngine(h);
  if (!engine) return KavoErrorNoAudio;
  const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
  if (timeline.status != KavoSuccess || !timeline.composition) return KavoErrorNoContext;
  const AudibleLayer audible = FindAudibleLayer(*timeline.project, *timeline.composition, layerID);
  if (audible.status != KavoSuccess) return audible.status;

  const project::AudioVideoSettings& settings = timeline.composition->Settings();
  const double frameRate = settings.FrameRate();
  const int sampleRate = settings.AudioSampleRateValue();
  const double seconds = startMs / 1000.0;
  const int64_t count = FramesOfRange(startMs, endMs, sampleRate, maxFrames);
  // The mixer counts frames in an int: a longer range is not asked for.
  if (count > std::numeric_limits<int>::max()) return KavoErrorInvalidRequest;
  const int frameCount = static_cast<int>(std::max<int64_t>(count, 0));

  project::EffectInstance* effect = CallingEffect(h);
  if (effect && effect->ParentID() == audible.layer->ID()) {
    // The effect's own layer as the application plays it: samples of the
    // composition's timeline.
    const int64_t first = SaturatedAdd(Truncate(sampleRate * seconds),
                                       StartSample(audible.layer->StartFrame(), frameRate, sampleRate));
    std::vector<uint8_t> rendered;
    frames = engine->Mixer().GetSamples(*timeline.project, audible.layer, first, frameCount, sampleRate, rendered,
                                        effect->ID());
    CopyDelivered(rendered, frames, buffer, capacity);
  } else {
    // Another layer: its asset from the frame the layer shows first.
    const double firstFrame = audible.layer->Reference()->FirstFrame();
    const int64_t first = Truncate(sampleRate * (firstFrame / frameRate + seconds));
    frames = engine->Mixer().GetSamples(*timeline.project, audible.asset, first, frameCount, sampleRate, buffer,
                                        capacity);
  }
  if (outFrames) *outFrames = frames;
  return frames > 0 ? KavoSuccess : KavoErrorInvalidRequest;
}

// GetAudioSamplesV2 on a composition, from the plug-in's first sample.
int ReadLayerSamplesV2(const hostapi::EffectTimeline& timeline, tesmer::Tesmer& engine,
                       project::EffectInstance* effect, const zytl::ZyID& layerID, int64_t firstSample,
                       int frameCount, void* buffer, size_t capacity, int& frames) {
  const AudibleLayer audible = FindAudibleLayer(*timeline.project, *timeline.composition, layerID);
  if (audible.status != KavoSuccess) return audible.status;
  const project::AudioVideoSettings& settings = timeline.composition->Settings();
  const int sampleRate = settings.AudioSampleRateValue();
  if (effect && effect->ParentID() == audible.layer->ID()) {
    const int64_t first =
        SaturatedAdd(firstSample, StartSample(audible.layer->StartFrame(), settings.FrameRate(), sampleRate));
    std::vector<uint8_t> rendered;
    frames = engine.Mixer().GetSamples(*timeline.project, audible.layer, first, frameCount, sampleRate, rendered,
                                       effect->ID());
    CopyDelivered(rendered, frames, buffer, capacity);
  } else {
    frames = engine.Mixer().GetSamples(*timeline.project, audible.asset, firstSample, frameCount, sampleRate,
                                       static_cast<uint8_t*>(buffer), capacity);
  }
  return KavoSuccess;
}

// GetAudioSamplesV2 on the editor sequence: a sound clip.
int ReadClipSamplesV2(const hostapi::EffectTimeline& timeline, tesmer::Tesmer& engine,
                      project::EffectInstance* effect, const zytl::ZyID& clipID, int64_t firstSample, int frameCount,
                      void* buffer, size_t capacity, int& frames) {
  const std::shared_ptr<project::AudioObject> clip = timeline.sequence->FindAudioObjectByID(clipID);
  if (!clip) return KavoErrorNotFound;
  if (!clip->Reference()) return KavoErrorNoAudio;
  const std::shared_ptr<project::AbstractAsset> asset = clip->SourceAsset(timeline.project->Assets());
  if (!asset || !asset->HasAudio()) return KavoErrorNoAudio;
  const project::AudioVideoSettings& settings = timeline.sequence->Settings();
  const int sampleRate = settings.AudioSampleRateValue();
  if (effect && effect->ParentID() == clip->ID()) {
    const int64_t first =
        SaturatedAdd(firstSample, StartSample(clip->StartFrame(), settings.FrameRate(), sampleRate));
    std::vector<uint8_t> rendered;
    frames = engine.Mixer().GetSamples(*timeline.project, *timeline.sequence, clip, first, frameCount, sampleRate,
                                       rendered, effect->ID());
    CopyDelivered(rendered, frames, buffer, capacity);
  } else {
    frames = engine.Mixer().GetSamples(*timeline.project, asset, firstSample, frameCount, sampleRate,
                                       static_cast<uint8_t*>(buffer), capacity);
  }
  return KavoSuccess;
}

int16_t SpectrumValue(double x) {
  return static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));  // toward zero
}

}  // namespace

int PluginHostAPI::GetAudioSamples(KavoHost* h, const char* layer, int startMs, int endMs, void* buffer,
                                   int bufferBytes, int* outFrames) {
  return hostapi::Guarded(static_cast<int>(KavoErrorInvalidRequest), [&]() -> int {
    if (Capacity(buffer, bufferBytes) > 0) {
      Zero(buffer, bufferBytes);
      if (outFrames) *outFrames = 0;
    }
    if (startMs >= endMs) return KavoSuccess;
    const LayerReference reference = ParseLayerReference(layer);
    return ReadLayerSamples(h, reference.id, startMs, endMs, std::numeric_limits<int64_t>::max(),
                            static_cast<uint8_t*>(buffer), Capacity(buffer, bufferBytes), outFrames);
  });
}

int PluginHostAPI::GetAudioSamplesV2(KavoHost* h, const char* reference, int64_t firstSample, int frameCount,
                                     void* buffer, int bufferBytes) {
  return hostapi::Guarded(static_cast<int>(KavoErrorInvalidRequest), [&]() -> int {
    Zero(buffer, bufferBytes);
    if (frameCount < 1) return KavoSuccess;
    const LayerReference parsed = ParseLayerReference(reference);
    const std::shared_ptr<tesmer::Tesmer> engine = AudioEngine(h);
    if (!engine) return KavoErrorNoAudio;
    const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
    if (timeline.status != KavoSuccess) return KavoErrorNoContext;
    project::EffectInstance* effect = CallingEffect(h);
    const size_t capacity = Capacity(buffer, bufferBytes);
    int frames = 0;
    const int status =
        timeline.composition
            ? ReadLayerSamplesV2(timeline, *engine, effect, parsed.id, firstSample, frameCount, buffer, capacity,
                                 frames)
            : ReadClipSamplesV2(timeline, *engine, effect, parsed.id, firstSample, frameCount, buffer, capacity,
                                frames);
    if (status != KavoSuccess) return status;
    return frames > 0 ? KavoSuccess : KavoErrorInvalidRequest;
  });
}

int PluginHostAPI::GetAudioFFT(KavoHost* h, const char* layer, int startMs, int endMs, void* buffer,
                               int bufferBytes) {
  return hostapi::Guarded(static_cast<int>(KavoErrorInvalidRequest), [&]() -> int {
    Zero(buffer, bufferBytes);
    if (startMs >= endMs) return KavoSuccess;
    const LayerReference reference = ParseLayerReference(layer);
    const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
    if (timeline.status != KavoSuccess || !timeline.composition) return KavoErrorNoContext;

    // The samples as GetAudioSamples reads them, up to the transform's
    // limit; the scratch size is computed in 64 bits.
    const int sampleRate = timeline.composition->Settings().AudioSampleRateValue();
    const uint64_t n = static_cast<uint64_t>(
        std::max<int64_t>(FramesOfRange(startMs, endMs, sampleRate, static_cast<int64_t>(kMaxSpectrumFrames)), 0));
    std::vector<uint8_t> samples(n * kFrameBytes);
    const int status = ReadLayerSamples(h, reference.id, startMs, endMs, static_cast<int64_t>(kMaxSpectrumFrames),
                                        samples.data(), samples.size(), nullptr);
    if (status != KavoSuccess) return status;

    const uint64_t values = Capacity(buffer, bufferBytes) / 2;  // 16-bit values the buffer holds
    if (values == 0) return KavoSuccess;  // nothing would be written
    uint64_t size = 1;  // N: the smallest power of two not below n
    while (size < n) size *= 2;
    const int budget = static_cast<int>(zytl::HardwareThreads());
    const double scale = 0.5 / std::sqrt(static_cast<double>(size));
    const uint64_t bins = std::min<uint64_t>(size / 2, (values + 3) / 4);
    auto* out = static_cast<uint8_t*>(buffer);
    std::vector<double> data(2 * size);
    for (int channel = 0; channel < 2; ++channel) {
      std::fill(data.begin(), data.end(), 0.0);
      for (uint64_t i = 0; i < n; ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, samples.data() + i * kFrameBytes + 2 * channel, 2);
        data[2 * i] = sample;
      }
      // The bit reversal and the level of size N in one call: the
      // transform's own permutation works in cache-sized tiles and takes
      // threads only where they pay, where BitReverseRange over ParallelFor
      // strides across the whole block on every thread (several times
      // slower at 65536 points). Same permutation, same values.
      fft::ForwardFFT(data.data(), size, budget);
      for (uint64_t k = 0; k < bins; ++k) {
        const uint64_t index = 4 * k + 2 * static_cast<uint64_t>(channel);
        for (uint64_t part = 0; part < 2; ++part) {
          if (index + part >= values) break;
          const int16_t v = SpectrumValue(data[2 * k + part] * scale);
          std::memcpy(out + 2 * (index + part), &v, 2);
        }
      }
    }
    return KavoSuccess;
  });
}

// Pairs (first, last) for the GetSampleRanges message, whose caller collects
// them; an odd last value is ignored.
void PluginHostAPI::NotifySourceSamples(KavoHost* h, unsigned count, const int64_t* values) {
  hostapi::GuardedVoid([&] {
    if (!h || !values) return;
    for (unsigned i = 1; i < count; i += 2) h->sampleRanges.emplace_back(values[i - 1], values[i]);
  });
}

}  // namespace kavo::pendrel
