/*
 * Places points, a centre and model boxes relative to a plane given by the normal n through the
 * point o. Every test uses the signed distance n·(q−o) with the shared 0.001 on-plane tolerance.
 * DivideModelBoxes hands the per-box work to DivideBoxesByPlane and reduces the two resulting
 * lists to a single side.
 */
#include "modules/lumo/lumolib/geometry/PlaneClassification.h"

#include <cmath>

#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"

namespace kavo::lumo::lib {

bool IsDegenerateNormal(const Vector3& normal) {
  constexpr float kZero = 0.00001f;
  // Written so that a NaN component fails the "not zero" test.
  const auto notZero = [](float c) { return std::fabs(c) > kZero; };
  // For example, (0, 0.00002, 0) is not degenerate, while (0.000005, 0, 0) is.
  return !(notZero(normal.x) || notZero(normal.y) || notZero(normal.z)) ||
         std::isnan(normal.x) || std::isnan(normal.y) || std::isnan(normal.z);
}

float PlaneDistance(const Vector3& n, const Point3& o, const Point3& q) { return vec::Dot(n, q - o); }

PlaneSide ClassifyPoints(const std::vector<Point3>& points, const Vector3& n, const Point3& o) {
  if (points.empty()) return kPlaneSideUnknown;
  bool front = false, back = false;
  for (const Point3& q : points) {
    const float d = PlaneDistance(n, o, q);
    if (std::fabs(d) <= kOnPlaneTolerance) continue;
    if (d > 0.0f) front = true;
    if (d < 0.0f) back = true;
    // The loop returns early because no later point can undo a crossing.
    if (front && back) return kPlaneSideCrossing;
  }
  if (front) return kPlaneSideFront;
  if (back) return kPlaneSideBack;
  // This is reached only when every point lies within the tolerance.
  return kPlaneSideInPlane;
}

PlaneSide ClassifyCentre(const Point3& centre, const Vector3& n, const Point3& o) {
  const float d = PlaneDistance(n, o, centre);
  // A NaN distance counts as in the plane instead of picking a side.
  if (std::isnan(d) || std::fabs(d) <= kOnPlaneTolerance) return kPlaneSideInPlane;
  return d > 0.0f ? kPlaneSideFront : kPlaneSideBack;
}

PlaneSide DivideModelBoxes(const std::vector<std::shared_ptr<OrientedBoundingBox>>& boxes, const Vector3& n,
                           const Point3& o, std::vector<std::shared_ptr<OrientedBoundingBox>>& front,
                           std::vector<std::shared_ptr<OrientedBoundingBox>>& back) {
  // Both outputs are cleared first because DivideBoxesByPlane only appends. Without this, boxes
  // from an earlier call would be mixed in.
  front.clear();
  back.clear();
  if (boxes.empty()) return kPlaneSideUnknown;
  DivideBoxesByPlane(boxes, n, o, front, back);
  if (!front.empty() && !back.empty()) return kPlaneSideCrossing;
  if (!back.empty()) return kPlaneSideBack;
  // This is also reached when both lists are empty, meaning every box lies within the tolerance or
  // every entry is null.
  return kPlaneSideFront;
}

}  // namespace kavo::lumo::lib
