#pragma once
// Geometry steps run after import and after animation: normals by the
// import options, and the largest flat surface of a batch (where a planar
// reflection is received).
#include <memory>

#include "siblings/project/assets/GeometryBatch.h"

namespace kavo::project {

// A point on the plane, its unit normal and the area of the batch's faces
// that lie in it.
struct PlaneWithSupport {
  float point[3] = {0.0f, 0.0f, 0.0f};
  float normal[3] = {0.0f, 0.0f, 0.0f};
  float support = 0.0f;
};

class Model3DPostProcessor {
 public:
  // Mode 0 keeps the batch's normals; 2 gives each face its own; 1 and 3
  // average the normals of faces that share a position and meet at less
  // than `angleDegrees`. `flip` reverses them afterwards.
  static void ProcessNormals(bool flip, int mode, float angleDegrees, bool unused, GeometryBatch& batch);
  static PlaneWithSupport IdentifyLargestPlanarSurface(const GeometryBatch& batch);
};

}  // namespace kavo::project
