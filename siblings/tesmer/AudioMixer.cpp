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
#include "siblings/tesmer/Rounding.h"
#include "siblings/tesmer/SoundSource.h"

namespace tesmer {

AudioMixer::AudioMixer(std::shared_ptr<SoundSource> source)
    : source_(source ? std::move(source) : std::make_shared<FileSound>()) {}

namespace {

using kavo::project::AbstractAsset;
using kavo::project::AbstractLayer;
using kavo::project::CompositionAsset;

// Compositions nest at most this deep; deeper ones play silence rather than
// exhaust the stack.
constexpr size_t kMaxNesting = 64;

// Media files carry sound of their own; a composition plays its layers'.
bool Plays(const std::shared_ptr<AbstractAsset>& asset) {
  if (!asset || !asset->HasAudio()) return false;
  return asset->Kind() == kavo::project::AssetKindMedia || asset->Kind() == kavo::project::AssetKindComposition;
}

void Put(uint8_t* frame, int16_t left, int16_t right) {
  std::memcpy(frame, &left, 2);
  std::memcpy(frame + 2, &right, 2);
}

int16_t Saturate(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

int64_t Samples(double frames, double frameRate, int sampleRate) {
  return frameRate > 0.0 ? RoundAwayFromZero(frames / frameRate * sampleRate) : 0;
}

// A span [start, end) of a timeline that plays an asset from its sample
// `offset` on.
struct Span {
  int64_t start = 0;
  int64_t end = 0;
  int64_t offset = 0;
};

// The layer's or clip's frames on a timeline at `frameRate`; the source
// offset in frames at `offsetRate` (the asset's own frames).
Span SpanOf(int startFrame, int endFrame, int offsetFrames, double frameRate, double offsetRate, int sampleRate) {
  Span span;
  if (!(frameRate > 0.0)) return span;  // no timeline rate: nothing plays
  span.start = Samples(startFrame, frameRate, sampleRate);
  span.end = Samples(endFrame, frameRate, sampleRate);
  span.offset = Samples(offsetFrames, offsetRate, sampleRate);
  return span;
}

// Sums sound into `acc` (left, right per frame) for `count` frames from
// sample `first` of a timeline.
class Mix {
 public:
  Mix(const kavo::project::Project& project, SoundSource& source, int sampleRate)
      : project_(project), source_(source), sampleRate_(sampleRate) {}

  // Counts the composition as entered, for good.
  void Enter(const zytl::ZyID& composition) { nesting_.push_back(composition); }

  // The asset as a layer or clip plays it over `span`.
  void AddAsset(const std::shared_ptr<AbstractAsset>& asset, const Span& span, int64_t first, int count,
                int32_t* acc) {
    // The frames [n0, n1) lie within the span; there the asset plays from
    // its sample `from` on.
    const int64_t n0 = std::clamp<int64_t>(span.start - first, 0, count);
    const int64_t n1 = std::clamp<int64_t>(span.end - first, n0, count);
    if (n0 >= n1) return;
    const int64_t from = first + n0 - span.start + span.offset;
    AddAssetFrom(asset, from, static_cast<int>(n1 - n0), acc + 2 * n0);
  }

  // The asset's own sound from its sample `from`.
  void AddAssetFrom(const std::shared_ptr<AbstractAsset>& asset, int64_t from, int count, int32_t* acc) {
    if (asset->Kind() == kavo::project::AssetKindComposition) {
      if (const auto composition = std::dynamic_pointer_cast<CompositionAsset>(asset))
        AddComposition(*composition, from, count, acc);
      return;
    }
    if (asset->Kind() != kavo::project::AssetKindMedia || !asset->HasAudio()) return;
    if (const auto* media = dynamic_cast<const kavo::project::MediaAsset*>(asset.get()))
      source_.AddSound(*media, sampleRate_, from, count, acc);
  }

  // Every audible layer of the composition, from its sample `from`, within
  // the composition's length.
  void AddComposition(const CompositionAsset& composition, int64_t from, int count, int32_t* acc) {
    if (nesting_.size() >= kMaxNesting) return;
    if (std::find(nesting_.begin(), nesting_.end(), composition.ID()) != nesting_.end()) return;  // shows itself
    const double rate = composition.Settings().FrameRate();
    const Span whole{0, Samples(composition.Settings().FrameCount(), rate, sampleRate_), 0};
    const int64_t n0 = std::clamp<int64_t>(whole.start - from, 0, count);
    const int64_t n1 = std::clamp<int64_t>(whole.end - from, n0, count);
    if (n0 >= n1) return;
    nesting_.push_back(composition.ID());
    for (const auto& layer : composition.Layers())
      AddLayer(*layer, rate, from + n0, static_cast<int>(n1 - n0), acc + 2 * n0);
    nesting_.pop_back();
  }

  // The layer on its composition's timeline at `frameRate`.
  void AddLayer(const AbstractLayer& layer, double frameRate, int64_t first, int count, int32_t* acc) {
    if (layer.IsMuted()) return;
    const auto* assetLayer = dynamic_cast<const kavo::project::AssetLayer*>(&layer);
    if (!assetLayer) return;
    const auto asset = assetLayer->SourceAsset(project_.Assets());
    if (!Plays(asset)) return;
    AddAsset(asset, LayerSpan(*assetLayer, *asset, frameRate), first, count, acc);
  }

  Span LayerSpan(const kavo::project::AssetLayer& layer, const AbstractAsset& asset, double frameRate) const {
    // A nested composition's source offset counts its own frames; a media
    // file's counts frames of the timeline it plays on.
    const auto* nested = dynamic_cast<const CompositionAsset*>(&asset);
    const double offsetRate = nested ? nested->Settings().FrameRate() : frameRate;
    return SpanOf(layer.StartFrame(), layer.EndFrame(), layer.Reference()->OffsetFrames(), frameRate, offsetRate,
                  sampleRate_);
  }

 private:
  const kavo::project::Project& project_;
  SoundSource& source_;
  int sampleRate_;
  std::vector<zytl::ZyID> nesting_;
};

void Deliver(const std::vector<int32_t>& acc, uint8_t* out, int frameCount) {
  for (int n = 0; n < frameCount; ++n)
    Put(out + static_cast<size_t>(n) * 4, Saturate(acc[2 * static_cast<size_t>(n)]),
        Saturate(acc[2 * static_cast<size_t>(n) + 1]));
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
  auto composition = project.Assets().GetByIDAs<CompositionAsset>(layer->ParentCompositionID());
  if (!composition) composition = layer->ParentComposition();
  const double frameRate = composition ? composition->Settings().FrameRate() : 0.0;
  std::vector<int32_t> acc(2 * static_cast<size_t>(frameCount), 0);
  Mix mix(project, *source_, sampleRate);
  // A layer showing its own composition stays silent.
  if (composition) mix.Enter(composition->ID());
  mix.AddLayer(*layer, frameRate, firstSample, frameCount, acc.data());
  out.resize(static_cast<size_t>(frameCount) * 4);
  Deliver(acc, out.data(), frameCount);
  return frameCount;
}

int AudioMixer::GetSamples(const kavo::project::Project& project, const std::shared_ptr<AbstractAsset>& asset,
                           int64_t firstSample, int frameCount, int sampleRate, uint8_t* buffer, size_t bufferBytes) {
  if (!buffer || frameCount <= 0 || sampleRate <= 0 || !Plays(asset)) return 0;
  const int frames = static_cast<int>(std::min<int64_t>(frameCount, static_cast<int64_t>(bufferBytes / 4)));
  std::vector<int32_t> acc(2 * static_cast<size_t>(frames), 0);
  Mix(project, *source_, sampleRate).AddAssetFrom(asset, firstSample, frames, acc.data());
  Deliver(acc, buffer, frames);
  return frames;
}

int AudioMixer::GetSamples(const kavo::project::Project& project, const kavo::project::EditorSequence& sequence,
                           const std::shared_ptr<kavo::project::AudioObject>& clip, int64_t firstSample, int frameCount,
                           int sampleRate, std::vector<uint8_t>& out, const zytl::ZyID&) {
  out.clear();
  if (!clip || frameCount <= 0 || sampleRate <= 0 || !clip->Reference()) return 0;
  const auto asset = clip->SourceAsset(project.Assets());
  if (!Plays(asset)) return 0;
  const double rate = sequence.Settings().FrameRate();
  const auto* nested = dynamic_cast<const CompositionAsset*>(asset.get());
  const Span span = SpanOf(clip->StartFrame(), clip->EndFrame(), clip->Reference()->OffsetFrames(), rate,
                           nested ? nested->Settings().FrameRate() : rate, sampleRate);
  std::vector<int32_t> acc(2 * static_cast<size_t>(frameCount), 0);
  Mix(project, *source_, sampleRate).AddAsset(asset, span, firstSample, frameCount, acc.data());
  out.resize(static_cast<size_t>(frameCount) * 4);
  Deliver(acc, out.data(), frameCount);
  return frameCount;
}

}  // namespace tesmer
