/*
 * Defines equality of occlusion settings, from which the header's operator!= follows.
 */
#include "modules/lumo/lumolib/materials/AmbientOcclusionSettings.h"

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::lumo::lib {

bool operator==(const AmbientOcclusionSettings& a, const AmbientOcclusionSettings& b) {
  using zytl::matl::FuzzyEqualFloat;
  // All ten fields of the struct are compared in one chain, so a field added to the struct needs
  // adding here or a change to it compares equal.
  return a.cast == b.cast && a.receive == b.receive && a.samples == b.samples && a.sampleRadius == b.sampleRadius &&
         a.blurRadius == b.blurRadius && FuzzyEqualFloat(a.intensity, b.intensity) &&
         FuzzyEqualFloat(a.depthScale, b.depthScale) && FuzzyEqualFloat(a.bias, b.bias) &&
         FuzzyEqualFloat(a.depthFallOff, b.depthFallOff) &&
         a.includeSemiTransparentTriangles == b.includeSemiTransparentTriangles;
}

}  // namespace kavo::lumo::lib
