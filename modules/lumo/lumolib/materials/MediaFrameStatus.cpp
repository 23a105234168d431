/*
 * Counts an asset's frames at a given rate and decides whether a frame falls inside its media.
 * MediaFrameStatus calls AssetFrameCount only when no layer is given. With a layer it takes the
 * layer's MaxLength as the length and moves the frame by the layer's start and the reference's
 * source offset before testing it.
 */
#include "modules/lumo/lumolib/materials/MediaFrameStatus.h"

#include <cmath>
#include <limits>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetKind.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

int32_t AssetFrameCount(const project::AbstractAsset& asset, double frameRate) {
  switch (asset.Kind()) {
    case project::AssetKindMedia: {
      const auto stream = static_cast<const project::MediaAsset&>(asset).VideoStream();
      return stream ? stream->FrameCount(frameRate) : -1;
    }
    case project::AssetKindComposition: {
      const project::AudioVideoSettings& settings = static_cast<const project::CompositionAsset&>(asset).Settings();
      if (!(std::isfinite(frameRate) && frameRate > 0.0) || frameRate == settings.FrameRate())
        return settings.FrameCount();
      // The count is scaled by the rate ratio and rounded up. The 1e-3 keeps a floating result
      // just above a whole number from rounding one frame too high. Example: 100 frames at 25
      // asked at 24 gives 96, and at 30 gives 120.
      const double frames = std::ceil(settings.FrameCount() * frameRate / settings.FrameRate() - 1e-3);
      // A scaled count at or beyond the int32 range is clamped to its maximum.
      return frames >= static_cast<double>(std::numeric_limits<int32_t>::max())
                 ? std::numeric_limits<int32_t>::max()
                 : static_cast<int32_t>(frames);
    }
    default:
      return -1;
  }
}

int32_t MediaFrameStatus(const project::Project& project, const std::shared_ptr<project::AbstractAsset>& asset,
                         const project::AbstractLayer* layer, double frameRate, int32_t frame, bool trimTolerance) {
  if (!asset || !asset->HasVideo()) return MediaFrame_NoVideo;
  // This is taken in 64 bits so that subtracting the layer's start cannot overflow.
  const int64_t f = layer ? int64_t{frame} - layer->StartFrame() : int64_t{frame};
  const bool tolerance = trimTolerance && layer;
  const int kind = asset->Kind();
  if (kind != project::AssetKindMedia && kind != project::AssetKindComposition) return MediaFrame_Inside;
  int64_t length = 0;
  if (layer) {
    const auto* assetLayer = dynamic_cast<const project::AssetLayer*>(layer);
    length = assetLayer ? assetLayer->MaxLength(project.Assets(), frameRate, false) : -1;
    // MaxLength gives -1 for some layers, and -1 is also used when the layer is not an AssetLayer;
    // both count as inside.
    if (length == -1) return MediaFrame_Inside;
  } else {
    length = AssetFrameCount(*asset, frameRate);
    // A negative count, such as media without a video stream, becomes 0, so no frame passes the
    // range test below.
    if (length < 0) length = 0;
  }
  // With a layer the media lies where the layer's source offset puts it:
  // the layer's frame f shows the media at f + offset.
  const project::AssetReference* reference = layer ? layer->Reference() : nullptr;
  const int64_t in = reference ? reference->OffsetFrames() : 0;
  const int64_t at = f + in;
  // Example: length 100 and offset 10; f 89 gives at 99 (inside), and f 90 gives at 100 (outside).
  if (at >= 0 && at <= length - 1) return MediaFrame_Inside;
  if (!tolerance) return MediaFrame_Outside;
  const int64_t end = reference ? reference->SecondFrame() : 0;
  const int64_t start = layer->StartFrame();
  // With tolerance, a frame is still outside when the offset is negative and the frame is before
  // the layer start. It is also outside when the frame is past the length and the offset plus the
  // reference's second frame, minus the start, also ends past the length.
  if ((in < 0 && f < 0) || (f > length - 1 && in + end - start - 1 > length - 1)) return MediaFrame_Outside;
  return MediaFrame_Inside;
}

}  // namespace kavo::lumo::lib
