#pragma once
// Where a 3D layer lies relative to another layer's plane: the tests the
// primitive tree places lists with. A point counts as lying on a plane within
// 0.001.
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::lumo::lib {

class OrientedBoundingBox;

// The answers of a list's classification against a splitting plane.
enum PlaneSide : int32_t {
  kPlaneSideInPlane = 0,
  kPlaneSideFront = 1,
  kPlaneSideBack = 2,
  kPlaneSideCrossing = 3,
  kPlaneSideUnknown = 4,
};

constexpr float kOnPlaneTolerance = 0.001f;

// True when all three components are within 0.00001 of zero: such a plane
// takes no part in placement. A NaN component counts as degenerate too, as no
// side can be told from it.
bool IsDegenerateNormal(const Vector3& normal);

// n . (q - o), in float.
float PlaneDistance(const Vector3& n, const Point3& o, const Point3& q);

// The side of the points: in the plane when all lie within 0.001 of it,
// crossing as soon as one lies in front and one behind, unknown without
// points.
PlaneSide ClassifyPoints(const std::vector<Point3>& points, const Vector3& n, const Point3& o);

// The side of a list placed by its centre: in the plane within 0.001 (or
// when the distance is not a number), else front or back.
PlaneSide ClassifyCentre(const Point3& centre, const Vector3& n, const Point3& o);

// Divides a model's boxes by the plane and tells where the model goes:
// front or back when its boxes lie on one side only, crossing when they lie
// on both (the model is then cut into a front and a back piece). A model
// whose boxes all lie in the plane is flat in it and goes to the front side
// unchanged rather than being lost. Unknown without boxes.
PlaneSide DivideModelBoxes(const std::vector<std::shared_ptr<OrientedBoundingBox>>& boxes, const Vector3& n,
                           const Point3& o, std::vector<std::shared_ptr<OrientedBoundingBox>>& front,
                           std::vector<std::shared_ptr<OrientedBoundingBox>>& back);

}  // namespace kavo::lumo::lib
