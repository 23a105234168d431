#pragma once
// Whether a frame of an asset (or of the asset a layer shows) lies inside
// its media.
#include <cstdint>
#include <memory>

namespace kavo::project {
class AbstractAsset;
class AbstractLayer;
class AudioVideoSettings;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

enum MediaFrameStatusCode : int32_t {
  MediaFrame_NoVideo = 0,  // no asset, or one without a picture
  MediaFrame_Outside = 1,
  MediaFrame_Inside = 3,  // also for kinds without a length
};

// `frame` counts in the layer's composition at `frameRate` (with a layer,
// relative to its start and moved by its source offset; without, in the
// asset). Media and compositions have a length: with a layer
// AssetLayer::MaxLength (-1: always inside), without one the asset's own
// frames at `frameRate`. The trim tolerance
// (with a layer only) lets frames outside the length count as inside while
// the layer's trimmed span stays inside the media.
int32_t MediaFrameStatus(const kavo::project::Project& project,
                         const std::shared_ptr<kavo::project::AbstractAsset>& asset,
                         const kavo::project::AbstractLayer* layer, double frameRate, int32_t frame,
                         bool trimTolerance);

// Frames of a media or composition asset at `frameRate` (the asset's own
// count for a rate that is not a positive finite number); -1 for other
// kinds and media without a picture track.
int32_t AssetFrameCount(const kavo::project::AbstractAsset& asset, double frameRate);

}  // namespace kavo::lumo::lib
