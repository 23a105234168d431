#pragma once
// Where a triangle meets a plane: the crossing points on its edges and the
// corners lying in the plane (within 0.001), in a fixed order per sign
// pattern of the corners' distances.
#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::lumo::lib {

// Returns the number of points written to `out` (0 to 3). 3 means the whole
// triangle lies in the plane (normal `n` through `o`). A distance that is not
// a number gives 0: the triangle cannot be placed.
int IntersectTrianglePlane(const Point3& p0, const Point3& p1, const Point3& p2, const Vector3& n, const Point3& o,
                           Point3 (&out)[3]);

}  // namespace kavo::lumo::lib
