/*
 * Builds a mask record either from a project mask's properties read at one time or from given
 * values, and decides whether the mask pass draws it. In both constructors the band half-width
 * comes from the feather as given, and only the stored feather is raised to the minimum.
 */
#include "modules/lumo/lumolib/masks/MaskData.h"

#include <cmath>
#include <utility>

#include "siblings/project/masks/Mask.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::lumo::lib {

namespace {
constexpr float kMinimumFeather = 0.5f;
}

// Example: expansion -20 and feather 30 give 20 + 30 + 100 = 150 pixels each side of the outline.
float MaskBandHalfWidth(float expansion, float feather) { return std::fabs(expansion) + std::fabs(feather) + 100.0f; }

bool MaskTakesPart(const MaskData& mask) {
  // The path is tested for null before it is dereferenced.
  return mask.visible && mask.blendMode != 0 && mask.path && mask.path->closed && !mask.path->curves.empty();
}

MaskData::MaskData(const kavo::project::Mask& mask, int32_t width, int32_t height, int32_t time)
    : inverted(mask.IsInverted()),
      visible(mask.IsVisible()),
      blendMode(mask.BlendMode()),
      featherMode(mask.FeatherMode()) {
  using kavo::project::ValueAtTimeAs;
  const kavo::project::PropertyManager& p = *mask.Properties();
  expansion = ValueAtTimeAs<float>(p, "expansion", time);
  // The property holds a percentage, so 50 becomes 0.5.
  opacity = ValueAtTimeAs<float>(p, "opacity", time) / 100.0f;
  feather = ValueAtTimeAs<float>(p, "feather", time);
  maxExpand = MaskBandHalfWidth(expansion, feather);
  const float roundness = ValueAtTimeAs<float>(p, "roundness", time);
  // The path is built with maxExpand as its band half-width, before the feather is raised below.
  path = std::make_shared<BezierPath>(mask.TransformationAtTime(time, false), *mask.Path(), time, width, height,
                                      maxExpand, roundness, 0.5f);
  // Raised only after maxExpand and the path have taken the value as read.
  if (feather < kMinimumFeather) feather = kMinimumFeather;
}

MaskData::MaskData(std::shared_ptr<BezierPath> path_, bool inverted_, bool visible_, int32_t blendMode_,
                   int32_t featherMode_, float expansion_, float opacity_, float feather_)
    : inverted(inverted_),
      visible(visible_),
      blendMode(blendMode_),
      featherMode(featherMode_),
      expansion(expansion_),
      opacity(opacity_),
      feather(feather_ < kMinimumFeather ? kMinimumFeather : feather_),
      maxExpand(MaskBandHalfWidth(expansion_, feather_)),
      path(std::move(path_)) {
  // A null path is allowed here; the record then keeps no geometry to update.
  if (path) path->bandHalfWidth = maxExpand;
}

}  // namespace kavo::lumo::lib
