#pragma once
// One project mask read at one time: never changed once built, shared by
// the samples whose outline did not move.
#include <cstdint>
#include <memory>

namespace kavo::lumo::lib {

struct BezierPath;

struct MaskData {
  bool inverted = false;
  bool visible = true;
  // 0: the mask is not drawn; 1-6 how it combines with the masks before it.
  int32_t blendMode = 0;
  // 0 feather inside the outline, 1 outside, 2 centred on it.
  int32_t featherMode = 0;
  float expansion = 0.0f;
  float opacity = 1.0f;
  float feather = 0.5f;
  float maxExpand = 100.0f;
  std::shared_ptr<BezierPath> path;
};

// Whether the mask takes part in a layer's mask pass: visible, drawn by its
// blend mode, and a closed outline with at least one curve.
bool MaskTakesPart(const MaskData& mask);

}  // namespace kavo::lumo::lib
