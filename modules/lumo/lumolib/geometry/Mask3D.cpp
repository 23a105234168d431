/*
 * At construction, collects the shapes of deflectors and forces whose mask property is true at the
 * given time, and holds them weakly. HidesPoint moves the eye and a local point into the space of
 * the inverted placement. It then asks each shape that still exists whether it hides the point.
 */
#include "modules/lumo/lumolib/geometry/Mask3D.h"

#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::lumo::lib {

namespace {

template <class Shape>
bool Masks(const std::shared_ptr<Shape>& shape, int32_t time) {
  // A missing shape never masks.
  if (!shape) return false;
  const project::PropertyManager& properties = *shape->Properties();
  // The property is read only when it exists, so a shape without a mask property does not mask.
  return properties.HasProperty("mask") && project::ValueAtTimeAs<bool>(properties, "mask", time);
}

}  // namespace

Mask3D::Mask3D(const Matrix& placement, const std::vector<std::shared_ptr<sarvo::Deflector>>& deflectors,
               const std::vector<std::shared_ptr<sarvo::Force>>& forces, int32_t time)
    : time(time) {
  // With a non-invertible placement, valid stays false and no shapes are collected, so HidesPoint
  // always returns false.
  if (!Matrix::IsInvertible(placement)) return;
  valid = true;
  matrix = placement;
  matrix.Invert();
  for (const auto& deflector : deflectors) {
    if (!deflector) continue;
    const auto& shape = deflector->Shape();
    if (Masks(shape, time)) deflectorShapes.push_back(shape);
  }
  for (const auto& force : forces) {
    if (!force) continue;
    const auto& shape = force->Shape();
    if (Masks(shape, time)) forceShapes.push_back(shape);
  }
}

bool Mask3D::HidesPoint(const Matrix& view, const Matrix& placement, const Point3D& local) const {
  // With no masking shapes, the view inverse is not computed.
  if (deflectorShapes.empty() && forceShapes.empty()) return false;
  if (!valid || !Matrix::IsInvertible(view)) return false;
  Matrix inverseView = view;
  inverseView.Invert();
  // The eye is the view-space origin, taken to world space by the inverse view and then into mask
  // space.
  const Point3D eye = (matrix * inverseView).TransformPoint(Point3D(0.0f, 0.0f, 0.0f));
  const Point3D point = (matrix * placement).TransformPoint(local);
  // Shapes that have expired since construction are skipped.
  for (const auto& weak : deflectorShapes)
    if (const auto shape = weak.lock())
      if (shape->HidesPoint(point, eye)) return true;
  for (const auto& weak : forceShapes)
    if (const auto shape = weak.lock())
      if (shape->HidesPoint(point, eye)) return true;
  // Only one hiding shape is needed; none hiding leaves the point visible.
  return false;
}

}  // namespace kavo::lumo::lib
