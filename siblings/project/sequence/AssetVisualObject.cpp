/*
 * Gives picture clips that play an asset a static "speed" and derives from it the most frames the
 * clip can show, taken from its media stream or its composition.
 */
#include "siblings/project/sequence/AssetVisualObject.h"

#include <boost/variant/get.hpp>
#include <cmath>
#include <limits>

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaVideoStream.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::project {

void AssetVisualObject::CreateSpeedProperty() {
  // A double of 1.0 that cannot be animated; MaxLength reads only its static value.
  Properties()->CreateProperty("speed", 1.0, PropertyManager::NotAnimatable);
}

int AssetVisualObject::MaxLength(const AssetList& assets, double frameRate) const {
  const auto asset = SourceAsset(assets);
  if (!asset) return -1;
  double frames = 0.0;
  switch (asset->Kind()) {
    case AssetKindMedia: {
      const auto stream = static_cast<const MediaAsset&>(*asset).VideoStream();
      // A media asset without a video stream can show no frames at all, which differs from -1 (no
      // end).
      if (!stream) return 0;
      frames = stream->FrameCount(frameRate);
      break;
    }
    case AssetKindComposition: {
      const AudioVideoSettings& settings = static_cast<const CompositionAsset&>(*asset).Settings();
      frames = settings.FrameCount();
      // Frames are rescaled from the composition's own rate to the requested one only for a
      // finite, positive `frameRate`: 100 frames at 25 read at 50 give 200.
      if (std::isfinite(frameRate) && frameRate > 0.0) frames = frames * frameRate / settings.FrameRate();
      break;
    }
    default:
      return -1;
  }
  const PropertyValue speedValue = Properties()->StaticValue("speed");
  const double* speed = boost::get<double>(&speedValue);
  // A speed that is not a double, is non-finite or is 0 gives -1, the same as a clip without an
  // end.
  if (!speed || !std::isfinite(*speed) || *speed == 0.0) return -1;
  // The absolute value gives reverse speeds the same length. Subtracting 1e-6 keeps exact
  // quotients from rounding up: 200 frames at speed 2 give 100, 201 give 101.
  const double length = std::ceil(frames / std::fabs(*speed) - 1e-6);
  // Clamped so the cast to int cannot overflow.
  if (length >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(length);
}

}  // namespace kavo::project
