#pragma once
// Which side of a reference plane a list lies on. The planar-reflection
// pass removes the pieces of an effect layer that lie on the plane of its
// first reference list or between that plane and the eye; the primitive
// tree walks its nodes by the side of a point.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/geometry/TriangleList.h"

namespace kavo::lumo::lib {

class Camera;

// True for a list of kind 1 without the exclusion flag, named like the first
// reference list, whose generator centre lies on that list's plane (within
// 0.001) or on the eye's side of it. False without references or a camera
// with a frustum, and for lists without a generator.
class InFrontOfReferenceList {
 public:
  InFrontOfReferenceList(TriangleListVector references, std::shared_ptr<Camera> camera);

  bool operator()(const TriangleList& list) const;
  bool operator()(const std::shared_ptr<TriangleList>& list) const { return list && (*this)(*list); }

 private:
  TriangleListVector references_;
  std::shared_ptr<Camera> camera_;
};

// 0 when `point` lies within 0.001 of the plane (normal, planePoint), 1 on
// the side the normal points to, 2 on the other.
int32_t ClassifyPointAgainstPlane(const Vector3& normal, const Point3& planePoint, const Point3& point);

}  // namespace kavo::lumo::lib
