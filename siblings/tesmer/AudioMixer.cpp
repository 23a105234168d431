#include "siblings/tesmer/AudioMixer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/AudioObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"
#include "siblings/tesmer/Tone.h"

namespace tesmer {

namespace {

using kavo::project::AbstractAsset;

// Frames of the asset's sound, at `sampleRate`; the largest count when the
// file does not say.
int64_t AssetLength(const AbstractAsset& asset, int sampleRate) {
  const auto* media = dynamic_cast<const kavo::project::MediaAsset*>(&asset);
  const auto stream = media ? media->AudioStream() : nullptr;
  if (!stream || stream->SampleCount() <= 0 || stream->SampleRate() <= 0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(static_cast<double>(stream->SampleCount()) * sampleRate / stream->SampleRate());
}

// Only media files carry sound of their own.
bool Plays(const std::shared_ptr<AbstractAsset>& asset) {
  return asset && asset->Kind() == kavo::project::AssetKindMedia && asset->HasAudio();
}

void Put(uint8_t* frame, int16_t left, int16_t right) {
  std::memcpy(frame, &left, 2);
  std::memcpy(frame + 2, &right, 2);
}

// A span [start, end) of a timeline at `frameRate` that plays `asset` from
// `offsetFrames` on.
struct Span {
  int64_t start = 0;
  int64_t end = 0;
  int64_t offset = 0;
};

Span SpanOf(int startFrame, int endFrame, int offsetFrames, double frameRate, int sampleRate) {
  Span span;
  if (!(frameRate > 0.0)) return span;  // no timeline rate: nothing plays
  span.start = RoundAwayFromZero(startFrame / frameRate * sampleRate);
  span.end = RoundAwayFromZero(endFrame / frameRate * sampleRate);
  span.offset = RoundAwayFromZero(offsetFrames / frameRate * sampleRate);
  return span;
}

int Render(const std::shared_ptr<AbstractAsset>& asset, const Span& span, bool muted, int64_t firstSample,
           int frameCount, int sampleRate, std::vector<uint8_t>& out) {
  out.assign(static_cast<size_t>(frameCount) * 4, 0);
  const int64_t length = AssetLength(*asset, sampleRate);
  if (!muted) {
    for (int n = 0; n < frameCount; ++n) {
      const int64_t s = firstSample + n;
      if (s < span.start || s >= span.end) continue;
      const int64_t index = s - span.start + span.offset;
      if (index < 0 || index >= length) continue;
      Put(&out[static_cast<size_t>(n) * 4], ToneSample(asset->ID(), index, sampleRate, 0),
          ToneSample(asset->ID(), index, sampleRate, 1));
    }
  }
  return frameCount;
}

}  // namespace

int AudioMixer::GetSamples(const kavo::project::Project& project,
                           const std::shared_ptr<kavo::project::AbstractLayer>& layer, int64_t firstSample,
                           int frameCount, int sampleRate, std::vector<uint8_t>& out, const zytl::ZyID&) {
  out.clear();
  const auto assetLayer = std::dynamic_pointer_cast<kavo::project::AssetLayer>(layer);
  if (!assetLayer || frameCount <= 0 || sampleRate <= 0) return 0;
  const auto asset = assetLayer->SourceAsset(project.Assets());
  if (!Plays(asset)) return 0;
  auto composition = project.Assets().GetByIDAs<kavo::project::CompositionAsset>(layer->ParentCompositionID());
  if (!composition) composition = layer->ParentComposition();
  const double frameRate = composition ? composition->Settings().FrameRate() : 0.0;
  const Span span = SpanOf(layer->StartFrame(), layer->EndFrame(), assetLayer->Reference()->OffsetFrames(), frameRate,
                           sampleRate);
  return Render(asset, span, layer->IsMuted(), firstSample, frameCount, sampleRate, out);
}

int AudioMixer::GetSamples(const kavo::project::Project&, const std::shared_ptr<AbstractAsset>& asset,
                           int64_t firstSample, int frameCount, int sampleRate, uint8_t* buffer, size_t bufferBytes) {
  if (!buffer || frameCount <= 0 || sampleRate <= 0 || !Plays(asset)) return 0;
  const int frames = static_cast<int>(std::min<int64_t>(frameCount, static_cast<int64_t>(bufferBytes / 4)));
  const int64_t length = AssetLength(*asset, sampleRate);
  for (int n = 0; n < frames; ++n) {
    const int64_t index = firstSample + n;
    const bool inside = index >= 0 && index < length;
    Put(buffer + static_cast<size_t>(n) * 4, inside ? ToneSample(asset->ID(), index, sampleRate, 0) : int16_t(0),
        inside ? ToneSample(asset->ID(), index, sampleRate, 1) : int16_t(0));
  }
  return frames;
}

int AudioMixer::GetSamples(const kavo::project::Project& project, const kavo::project::EditorSequence& sequence,
                           const std::shared_ptr<kavo::project::AudioObject>& clip, int64_t firstSample, int frameCount,
                           int sampleRate, std::vector<uint8_t>& out, const zytl::ZyID&) {
  out.clear();
  if (!clip || frameCount <= 0 || sampleRate <= 0 || !clip->Reference()) return 0;
  const auto asset = clip->SourceAsset(project.Assets());
  if (!Plays(asset)) return 0;
  const Span span = SpanOf(clip->StartFrame(), clip->EndFrame(), clip->Reference()->OffsetFrames(),
                           sequence.Settings().FrameRate(), sampleRate);
  return Render(asset, span, false, firstSample, frameCount, sampleRate, out);
}

}  // namespace tesmer
