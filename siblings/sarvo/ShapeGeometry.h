#pragma once
// The solid of a deflector or force shape, in the particle layer's own space:
// a sphere, an axis-aligned box or a finite plane (a rectangle across z).
#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::sarvo {

using Point3D = zytl::matl::ZyPoint<3, float>;
using Vector3D = zytl::matl::ZyVector<3, float>;

enum class ShapeKind : int { Sphere = 0, Box = 1, Plane = 2 };

struct ShapeGeometry {
  ShapeKind kind = ShapeKind::Sphere;
  Point3D centre;
  // Sphere: radius in x. Box: half sizes. Plane: half width and half height
  // in x and y; the plane lies at z = centre.z.
  Vector3D size;

  static ShapeGeometry Sphere(const Point3D& centre, float radius);
  static ShapeGeometry Box(const Point3D& centre, const Vector3D& halfSizes);
  static ShapeGeometry Plane(const Point3D& centre, float halfWidth, float halfHeight);

  // Whether the closed segment from a to b meets the solid (a point inside
  // counts). A segment lying in the plane of a plane shape meets nothing:
  // seen edge-on it hides nothing. Non-finite ends meet nothing.
  bool SegmentHits(const Point3D& a, const Point3D& b) const;
};

}  // namespace kavo::sarvo
