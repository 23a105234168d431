#pragma once
// One mask of a layer at one sampled time, as the renderer draws it. Built
// once and shared; only the geometry caches of its path change later.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/masks/BezierPath.h"

namespace kavo::project {
class Mask;
}

namespace kavo::lumo::lib {

class MaskData {
 public:
  // Reads `mask` at property time `time` for a width x height layer. The
  // feather is raised to 0.5; the band half-width keeps the feather as read.
  // Property reads of another type throw boost::bad_get.
  MaskData(const kavo::project::Mask& mask, int32_t width, int32_t height, int32_t time);
  // A record over a given path (tests and callers without a project mask).
  MaskData(std::shared_ptr<BezierPath> path, bool inverted, bool visible, int32_t blendMode, int32_t featherMode,
           float expansion, float opacity, float feather);
  MaskData(const MaskData&) = delete;
  MaskData& operator=(const MaskData&) = delete;

  bool inverted = false;
  bool visible = true;
  int32_t blendMode = 0;
  int32_t featherMode = 0;
  float expansion = 0.0f;
  float opacity = 1.0f;
  float feather = 0.5f;
  float maxExpand = 100.0f;
  std::shared_ptr<BezierPath> path;
};

using MaskDataPtr = std::shared_ptr<MaskData>;

// abs(expansion) + abs(feather) + 100: how far from the outline a mask's
// distance band reaches.
float MaskBandHalfWidth(float expansion, float feather);

// Whether the mask pass draws `mask`: visible, blended (mode 0 is "none"),
// over a closed outline with at least one curve.
bool MaskTakesPart(const MaskData& mask);

}  // namespace kavo::lumo::lib
