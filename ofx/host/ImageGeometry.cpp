/*
 * Places an image's pixels in the plug-in's pixel coordinates and cuts plug-in rectangles down to
 * them. ComputeImageGeometry starts from the render scale and content size. It rescales from the
 * clip's region of definition and shifts by the clip's offset. When there is a source picker, it
 * also shifts by the gap between the source layer's corner and the effect's own.
 * TruncatedCoordinate keeps every origin within 2^29, so adding a size also capped at 2^29 stays
 * inside int. BoundsWithin stays in doubles until it clamps to that rectangle.
 */
#include "ofx/host/ImageGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel::OFX {
namespace {

// Origins and sizes stay this far inside int, so x + width never overflows.
constexpr double kCoordinateLimit = 1 << 29;

// Truncated toward zero, as a cast would, but defined for every double: NaN
// gives 0 and anything beyond the limit the limit.
int TruncatedCoordinate(double value) {
  // NaN has to be caught first: std::clamp passes NaN through, and casting NaN to int is
  // undefined.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -kCoordinateLimit, kCoordinateLimit));
}

}  // namespace

ImageGeometry ComputeImageGeometry(const ImageInstance& image) {
  ImageGeometry g;
  const double par = image.pixelAspectRatio;
  // The ratio divides at the offsets below, so 0, infinity or NaN fall back to 1.
  g.pixelAspectRatio = std::isfinite(par) && par != 0 ? par : 1.0;
  g.scaleX = g.scaleY = image.renderScale;
  const int width = std::max(0, image.texture.contentWidth);
  const int height = std::max(0, image.texture.contentHeight);
  int ox = 0, oy = 0;

  if (const std::shared_ptr<ClipInstance> clip = image.clip.lock()) {
    PluginContextInstance* owner = clip->Owner();
    project::AbstractPluginInstance* effect = owner != nullptr ? owner->CurrentEffectInstance() : nullptr;
    OfxRectD region{0, 0, 0, 0};
    clip->GetRegionOfDefinition(effect, image.renderTime, &region);
    const double regionWidth = region.x2 - region.x1;
    const double regionHeight = region.y2 - region.y1;
    // Example: content 960 wide, ratio 1, region 1920 wide gives scaleX 0.5. An empty region keeps
    // the render scale.
    if (regionWidth != 0 && regionHeight != 0) {
      g.scaleX = width * g.pixelAspectRatio / regionWidth;
      g.scaleY = height / regionHeight;
    }
    const OfxPointD offset = clip->Offset();
    // Offsets go from canonical units to pixels: 100 at scaleX 0.5 and ratio 1 gives 50.
    ox = TruncatedCoordinate(g.scaleX * offset.x / g.pixelAspectRatio);
    oy = TruncatedCoordinate(g.scaleY * offset.y);

    if (clip->HasSourcePicker() && effect != nullptr &&
        effect->Kind() == project::AbstractPluginInstance::KindEffect) {
      const auto* onParent = dynamic_cast<const project::EffectInstance*>(effect);
      const zytl::ZyID own = onParent != nullptr ? onParent->ParentID() : zytl::ZyID();
      const auto ownCorner = clip->SourceCornerTransform(effect, own, image.time);
      const auto sourceCorner = clip->SourceCornerTransform(effect, clip->SourceLayerID(effect), image.time);
      const float par32 = static_cast<float>(g.pixelAspectRatio);
      // The difference of elements 12 and 13 of the two corner transforms, scaled by the aspect
      // ratio, is how far the picked source sits from the effect's own layer.
      const float dx = (sourceCorner[12] - ownCorner[12]) * par32;
      const float dy = (sourceCorner[13] - ownCorner[13]) * par32;
      // Each term is truncated and limited on its own, then the sum again, so neither can leave
      // the limit.
      ox = TruncatedCoordinate(ox + TruncatedCoordinate(dx * g.scaleX / g.pixelAspectRatio));
      oy = TruncatedCoordinate(oy + TruncatedCoordinate(dy * g.scaleY));
    }
  }
  // Width and height are capped at the limit too, so x2 = ox + width is at most 2^30.
  g.full = {ox, oy, ox + std::min(width, static_cast<int>(kCoordinateLimit)),
            oy + std::min(height, static_cast<int>(kCoordinateLimit))};
  return g;
}

OfxRectI BoundsWithin(const OfxRectI& full, const OfxRectD& region) {
  // A NaN side gives an empty rectangle at full's x1, y1 corner.
  if (std::isnan(region.x1) || std::isnan(region.y1) || std::isnan(region.x2) || std::isnan(region.y2))
    return {full.x1, full.y1, full.x1, full.y1};
  // In doubles until clamped to the image: the plug-in's values may lie
  // beyond any int.
  const auto clampX = [&](double x) { return static_cast<int>(std::clamp<double>(x, full.x1, full.x2)); };
  const auto clampY = [&](double y) { return static_cast<int>(std::clamp<double>(y, full.y1, full.y2)); };
  OfxRectI bounds;
  // The far edges round up and the near edges down, widening to whole pixels: x 10.2 to 20.5 in
  // 0..100 gives 10 to 21.
  bounds.x2 = clampX(std::ceil(region.x2));
  bounds.y2 = clampY(std::ceil(region.y2));
  // The min keeps x1 ≤ x2: a region at 150..160 in 0..100 clamps to 100..100, which is empty.
  bounds.x1 = std::min(bounds.x2, clampX(std::floor(region.x1)));
  bounds.y1 = std::min(bounds.y2, clampY(std::floor(region.y1)));
  return bounds;
}

}  // namespace kavo::pendrel::OFX
