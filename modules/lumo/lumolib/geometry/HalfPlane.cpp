/*
 * Copies the point, normal and chord ends into the record without normalising or checking them.
 */
#include "modules/lumo/lumolib/geometry/HalfPlane.h"

namespace kavo::lumo::lib {

void MakeEdgeRecord(HalfPlane& out, const Point3& point, const Vector3& normal, const Point3& first,
                    const Point3& second) {
  out.normal = normal;
  out.point = point;
  out.chordStart = first;
  out.chordEnd = second;
}

}  // namespace kavo::lumo::lib
