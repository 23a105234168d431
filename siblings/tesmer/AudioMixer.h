#pragma once
// The mixer of the audio engine: renders the sound of layers, assets and
// sequence clips as signed 16-bit stereo frames (left, right; 4 bytes each).
// Every overload answers the number of frames delivered. A media asset
// plays its file's own sound, decoded through FFmpeg at the rate asked for
// (SoundSource.h); the stand-in applies no audio effects, so the sound of a
// layer or clip is the same whichever effect asks for it.
//
// A composition's sound is the sum of its unmuted layers' (nested ones
// included, each from its own start and source offset, within the
// composition's length), saturated to 16 bits. A layer's source offset
// counts frames of the timeline it plays on for a media file, and the
// nested composition's own frames for a composition.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"

namespace kavo::project {
class AbstractAsset;
class AbstractLayer;
class AudioObject;
class EditorSequence;
class Project;
}  // namespace kavo::project

namespace tesmer {

class SoundSource;

class AudioMixer {
 public:
  // Media assets sound as `source` gives them; null: their files' own sound.
  explicit AudioMixer(std::shared_ptr<SoundSource> source = nullptr);

  // The layer's sound from `firstSample` (samples of its composition's
  // timeline at `sampleRate`) for `frameCount` frames into `out`, which is
  // resized to hold them: the asset's sound from the layer's source offset
  // while the layer plays, silence before and after it and while it is
  // muted. 0 (and `out` empty) for a layer that plays no sound.
  int GetSamples(const kavo::project::Project& project, const std::shared_ptr<kavo::project::AbstractLayer>& layer,
                 int64_t firstSample, int frameCount, int sampleRate, std::vector<uint8_t>& out,
                 const zytl::ZyID& callingEffect);

  // The asset's own sound (a composition: its mix) from its sample
  // `firstSample` into `buffer`,
  // at most `bufferBytes / 4` frames. 0 for a null buffer or an asset
  // without sound.
  int GetSamples(const kavo::project::Project& project, const std::shared_ptr<kavo::project::AbstractAsset>& asset,
                 int64_t firstSample, int frameCount, int sampleRate, uint8_t* buffer, size_t bufferBytes);

  // As for a layer, for a sound clip of `sequence` (samples of the
  // sequence's timeline).
  int GetSamples(const kavo::project::Project& project, const kavo::project::EditorSequence& sequence,
                 const std::shared_ptr<kavo::project::AudioObject>& clip, int64_t firstSample, int frameCount,
                 int sampleRate, std::vector<uint8_t>& out, const zytl::ZyID& callingEffect);

 private:
  std::shared_ptr<SoundSource> source_;
};

}  // namespace tesmer
