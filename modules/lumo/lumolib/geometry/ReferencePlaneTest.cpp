/*
 * Tests lists against a reference plane in view space, and classifies points against a plane by a
 * signed distance with a tolerance band around zero.
 */
#include "modules/lumo/lumolib/geometry/ReferencePlaneTest.h"

#include <cmath>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/PlaneClassification.h"

namespace kavo::lumo::lib {

InFrontOfReferenceList::InFrontOfReferenceList(TriangleListVector references, std::shared_ptr<Camera> camera)
    : references_(std::move(references)), camera_(std::move(camera)) {}

bool InFrontOfReferenceList::operator()(const TriangleList& list) const {
  if (references_.empty() || list.Kind() != 1 || list.ExclusionFlag()) return false;
  const TriangleList* reference = references_.front().get();
  if (!reference || list.Name() != reference->Name()) return false;
  const auto frustum = camera_ ? camera_->Frustum() : nullptr;
  if (!frustum) return false;
  const auto& plane = reference->Geometry().Generator();
  const auto& own = list.Geometry().Generator();
  if (!plane || !own) return false;

  // In view space the eye sits at the origin, so which side of the plane the eye is on follows
  // from the sign of one dot product with the plane's centre.
  const Matrix4& view = frustum->ViewMatrix();
  const Point3 c = view.TransformPoint(plane->Centre());
  Vector3 n = TransformDirection(view, plane->Normal());
  // The normal must point away from the eye (the view-space origin).
  if (vec::Dot(Point3{} - c, n) > 0.0f) n = Vector3{-n.x, -n.y, -n.z};
  const Point3 p = view.TransformPoint(own->Centre());
  const float d = PlaneDistance(n, c, p);
  // A distance of at most zero puts the centre on the eye's side; the tolerance test also accepts
  // small positive distances, so centres just beyond the plane count as on it.
  return std::fabs(d) <= kOnPlaneTolerance || d <= 0.0f;
}

int32_t ClassifyPointAgainstPlane(const Vector3& normal, const Point3& planePoint, const Point3& point) {
  const float d = PlaneDistance(normal, planePoint, point);
  if (std::fabs(d) <= kOnPlaneTolerance) return 0;
  return d > 0.0f ? 1 : 2;
}

}  // namespace kavo::lumo::lib
