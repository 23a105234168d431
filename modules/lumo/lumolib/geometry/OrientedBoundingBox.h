#pragma once
// A box around a 3D point set along the set's principal axes, centred on the
// points' mean (so it can be larger than the tightest box on those axes).
// Model layers keep one per render group; the primitive tree divides them by
// its splitting planes.
#include <array>
#include <memory>
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

class OrientedBoundingBox {
 public:
  using Point3D = zytl::matl::ZyPoint<3, float>;
  using Vector3D = zytl::matl::ZyVector<3, float>;

  // No points: every field 0, the axes too.
  explicit OrientedBoundingBox(const std::vector<Point3D>& points);

  // With Ak = halfExtents[k] * axes[k], in this order: c-A0-A1-A2,
  // c+A0-A1-A2, c+A0+A1-A2, c-A0+A1-A2, then the same four with +A2.
  void Corners(std::array<Point3D, 8>& out) const;

  Point3D centre;
  Vector3D halfExtents;
  // Unit vectors by ascending variance of the points, right-handed.
  std::array<Vector3D, 3> axes;
};

// Appends each box to `front` when one of its corners lies more than 0.001
// in front of the plane (normal `normal` through `origin`), to `back` when
// one lies more than 0.001 behind it: to both when it crosses the plane, to
// neither when it lies in it.
void DivideBoxesByPlane(const std::vector<std::shared_ptr<OrientedBoundingBox>>& boxes,
                        const zytl::matl::ZyVector<3, float>& normal, const zytl::matl::ZyPoint<3, float>& origin,
                        std::vector<std::shared_ptr<OrientedBoundingBox>>& front,
                        std::vector<std::shared_ptr<OrientedBoundingBox>>& back);

}  // namespace kavo::lumo::lib
