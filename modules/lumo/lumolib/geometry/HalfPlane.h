#pragma once
// One plane that cut a piece of a 3D layer (or that clips content to a
// layer's outline): the normal points into the side the piece lies on. Polygon
// pieces also carry the chord they were cut along; pieces of models and
// planes made from a plane alone carry zero ends. Shared between pieces and
// never changed once made.
#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::lumo::lib {

class HalfPlane {
 public:
  Vector3 normal;
  Point3 point;
  Point3 chordStart;
  Point3 chordEnd;
};

// Fills `out` with the plane through `point` with `normal` and the two ends.
void MakeEdgeRecord(HalfPlane& out, const Point3& point, const Vector3& normal, const Point3& first,
                    const Point3& second);

}  // namespace kavo::lumo::lib
