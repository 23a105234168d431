/*
 * Tests a segment against the three solids, dispatching on kind to the closed-segment sphere,
 * slab-box and rectangle tests; the factories pack each solid's sizes into one vector.
 */
#include "siblings/sarvo/ShapeGeometry.h"

#include <algorithm>
#include <cmath>

namespace kavo::sarvo {

namespace {

float Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool SegmentHitsSphere(const Point3D& a, const Point3D& b, const Point3D& centre, float radius) {
  const Vector3D d = b - a;
  const Vector3D m = a - centre;
  const float len2 = Dot(d, d);
  // Parameter of the point on the line nearest the centre, clamped to the segment; a zero-length
  // segment tests its start point. E.g. a=(0,0,0), b=(2,0,0), centre (1,1,0): t=0.5, nearest
  // offset (0,-1,0), a hit if radius is at least 1.
  float t = len2 > 0.0f ? -Dot(m, d) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const Vector3D nearest = m + d * t;
  return Dot(nearest, nearest) <= radius * radius;
}

// Slab test on the segment's parameter range [0, 1].
bool SegmentHitsBox(const Point3D& a, const Point3D& b, const Point3D& centre, const Vector3D& half) {
  const float from[3] = {a.x - centre.x, a.y - centre.y, a.z - centre.z};
  const float dir[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const float h[3] = {half.x, half.y, half.z};
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    // A segment parallel to this slab must already lie within it; the negated comparison also
    // rejects a NaN half size.
    if (dir[k] == 0.0f) {
      if (!(std::fabs(from[k]) <= h[k])) return false;
      continue;
    }
    float ta = (-h[k] - from[k]) / dir[k];
    float tb = (h[k] - from[k]) / dir[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (!(t0 <= t1)) return false;
  }
  return true;
}

bool SegmentHitsRectangle(const Point3D& a, const Point3D& b, const Point3D& centre, float hw, float hh) {
  const float za = a.z - centre.z, zb = b.z - centre.z;
  // Equal z at both ends means the segment lies in the plane or parallel to it, and neither
  // counts.
  if (za == zb) return false;
  if ((za > 0.0f && zb > 0.0f) || (za < 0.0f && zb < 0.0f)) return false;
  // Fraction where z crosses the plane; e.g. za=2, zb=-2 gives t=0.5.
  const float t = za / (za - zb);
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  const float x = a.x + (b.x - a.x) * t - centre.x;
  const float y = a.y + (b.y - a.y) * t - centre.y;
  return std::fabs(x) <= hw && std::fabs(y) <= hh;
}

}  // namespace

ShapeGeometry ShapeGeometry::Sphere(const Point3D& centre, float radius) {
  return {ShapeKind::Sphere, centre, {radius, radius, radius}};
}

ShapeGeometry ShapeGeometry::Box(const Point3D& centre, const Vector3D& halfSizes) {
  return {ShapeKind::Box, centre, halfSizes};
}

ShapeGeometry ShapeGeometry::Plane(const Point3D& centre, float halfWidth, float halfHeight) {
  return {ShapeKind::Plane, centre, {halfWidth, halfHeight, 0.0f}};
}

bool ShapeGeometry::SegmentHits(const Point3D& a, const Point3D& b) const {
  // Non-finite ends are rejected up front so NaN never reaches the tests.
  for (float v : {a.x, a.y, a.z, b.x, b.y, b.z})
    if (!std::isfinite(v)) return false;
  switch (kind) {
    case ShapeKind::Sphere:
      return SegmentHitsSphere(a, b, centre, size.x);
    case ShapeKind::Box:
      return SegmentHitsBox(a, b, centre, size);
    case ShapeKind::Plane:
      return SegmentHitsRectangle(a, b, centre, size.x, size.y);
  }
  return false;
}

}  // namespace kavo::sarvo
