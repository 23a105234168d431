#pragma once
// Clip planes of the depth layers: a normal and a point on the plane.
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

struct ClipPlane {
  float normal[3] = {0.0f, 0.0f, 0.0f};
  float point[3] = {0.0f, 0.0f, 0.0f};
};

using ClipPlaneList = std::vector<std::shared_ptr<ClipPlane>>;

// Drops both planes of every pair through the same point with opposite
// normals (fuzzy compared); the others keep their order. Empty entries stay.
void RemoveOpposingPlanes(ClipPlaneList& planes);

}  // namespace kavo::lumo::lib
