/*
 * Fits a box to a point set and sorts boxes against a plane. The constructor takes the mean and
 * the axes from PrincipalAxes and then finds, along each axis, the farthest projection of any
 * point from that mean. Corners expands the centre, axes and half extents into eight points.
 * DivideBoxesByPlane tests those corners against a plane and files each box on the side or sides
 * it reaches.
 */
#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"

#include <algorithm>
#include <cmath>

#include "modules/lumo/lumolib/geometry/PrincipalAxes.h"

namespace kavo::lumo::lib {

namespace {

float Dot(const zytl::matl::ZyVector<3, float>& a, const zytl::matl::ZyVector<3, float>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

OrientedBoundingBox::OrientedBoundingBox(const std::vector<Point3D>& points) {
  // The axes are zeroed before the early return, so an empty point set leaves null axes and not
  // indeterminate ones.
  axes.fill(Vector3D());
  if (points.empty()) return;
  const PrincipalAxesResult principal = PrincipalAxes(points);
  centre = principal.mean;
  axes = principal.axes;
  float extents[3] = {0.0f, 0.0f, 0.0f};
  for (const auto& p : points) {
    const Vector3D offset = centre - p;
    // Only the absolute projection is kept, so the sign of the offset does not matter. For
    // example, projections of -1 and 3 on axis 0 give a half extent of 3: the box spans -3 to 3
    // about the mean, which is wider than the tight span of -1 to 3.
    for (int k = 0; k < 3; ++k) extents[k] = std::max(extents[k], std::fabs(Dot(offset, axes[k])));
  }
  halfExtents = {extents[0], extents[1], extents[2]};
}

void OrientedBoundingBox::Corners(std::array<Point3D, 8>& out) const {
  const Vector3D a0 = axes[0] * halfExtents.x;
  const Vector3D a1 = axes[1] * halfExtents.y;
  const Vector3D a2 = axes[2] * halfExtents.z;
  out[0] = centre - a0 - a1 - a2;
  out[1] = centre + a0 - a1 - a2;
  out[2] = centre + a0 + a1 - a2;
  out[3] = centre - a0 + a1 - a2;
  out[4] = centre - a0 - a1 + a2;
  out[5] = centre + a0 - a1 + a2;
  out[6] = centre + a0 + a1 + a2;
  out[7] = centre - a0 + a1 + a2;
}

void DivideBoxesByPlane(const std::vector<std::shared_ptr<OrientedBoundingBox>>& boxes,
                        const zytl::matl::ZyVector<3, float>& normal, const zytl::matl::ZyPoint<3, float>& origin,
                        std::vector<std::shared_ptr<OrientedBoundingBox>>& front,
                        std::vector<std::shared_ptr<OrientedBoundingBox>>& back) {
  // One corner buffer is reused for every box.
  std::array<zytl::matl::ZyPoint<3, float>, 8> corners;
  for (const auto& box : boxes) {
    // A null entry is skipped and lands in neither list.
    if (!box) continue;
    box->Corners(corners);
    bool inFront = false, behind = false;
    for (const auto& corner : corners) {
      const float d = Dot(normal, corner - origin);
      // A corner this close to the plane says nothing about the side. A box whose every corner is
      // this close goes to neither list.
      if (std::fabs(d) <= 0.001f) continue;
      if (d > 0.0f) inFront = true;
      if (d < 0.0f) behind = true;
      // Once both sides are seen, no further corner can change the outcome.
      if (inFront && behind) break;
    }
    if (inFront) front.push_back(box);
    if (behind) back.push_back(box);
  }
}

}  // namespace kavo::lumo::lib
