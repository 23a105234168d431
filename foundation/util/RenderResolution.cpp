/*
 * Picks the renderer's resolution code by comparing both render scales against quarter, then half.
 */
#include "foundation/util/RenderResolution.h"

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::pendrel {

int32_t RenderResolutionFromScale(float scaleX, float scaleY, int32_t qualityMode) {
  using zytl::matl::FuzzyEqualFloat;
  if (FuzzyEqualFloat(scaleX, 0.25f) && FuzzyEqualFloat(scaleY, 0.25f)) return 0;
  if (FuzzyEqualFloat(scaleX, 0.5f) && FuzzyEqualFloat(scaleY, 0.5f)) return 1;
  // Mixed scales such as 0.5 and 0.25 fall through to a full code.
  return qualityMode == 1 ? 3 : 2;
}

}  // namespace kavo::pendrel
