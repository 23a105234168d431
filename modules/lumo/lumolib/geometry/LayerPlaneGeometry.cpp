/*
 * Holds two helpers for a layer's plane. One orients a clip edge's chord by the side a reference
 * point falls on after projection. The other maps points on a quad, after the quad is moved by a
 * matrix, back to lengths along the quad's untransformed edges.
 */
#include "modules/lumo/lumolib/geometry/LayerPlaneGeometry.h"

#include <cmath>
#include <utility>

namespace kavo::lumo::lib {

void OrientTriangleCounterClockwise(HalfPlane& record, const Matrix4& matrix, const Point3& reference) {
  const Point3 p0 = matrix.TransformPoint(reference);
  const Point3 p1 = matrix.TransformPoint(record.chordStart);
  const Point3 p2 = matrix.TransformPoint(record.chordEnd);
  // Ends that coincide in x and y give no edge direction, so no side can be judged.
  if (p2.x == p1.x && p2.y == p1.y) return;
  // This is the 2D cross of p1->p2 with p1->p0. With p1 = (0, 0) and p2 = (1, 0), p0 = (0, -1)
  // gives -1 and the order is kept, while p0 = (0, 1) gives 1 and the ends are swapped.
  const double e = (double(p2.x) - p1.x) * (double(p0.y) - p1.y) - (double(p0.x) - p1.x) * (double(p2.y) - p1.y);
  // The tolerance is the float 1e-5 widened to double.
  if (e < -static_cast<double>(1e-5f)) return;
  std::swap(record.chordStart, record.chordEnd);
}

void TransformQuadCorners(const std::array<Point2, 4>& points, const Matrix4& matrix,
                          const std::array<Point3, 4>& quad, std::array<Point2, 4>& out) {
  const auto length = [](const Vector3& v) { return std::sqrt(vec::Dot(v, v)); };
  const Point3 t0 = matrix.TransformPoint(quad[0]);
  const Point3 t1 = matrix.TransformPoint(quad[1]);
  const Point3 t3 = matrix.TransformPoint(quad[3]);
  // These are the untransformed edge lengths, which the results are scaled back to.
  const float g = length(quad[1] - quad[0]);
  const float h = length(quad[3] - quad[0]);
  Vector3 e1 = t1 - t0;
  Vector3 e2 = t3 - t0;
  const float w = length(e1);
  const float d = length(e2);
  const auto isZero = [](const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; };
  // A collapsed edge is left unnormalised, and its coordinate is skipped below.
  if (!isZero(e1)) e1 = {e1.x / w, e1.y / w, e1.z / w};
  if (!isZero(e2)) e2 = {e2.x / d, e2.y / d, e2.z / d};
  for (int k = 0; k < 4; ++k) {
    // Points are relative to corner 0 and lie at z = 0 of the quad's plane.
    const Point3 p = matrix.TransformPoint({points[k].x + quad[0].x, points[k].y + quad[0].y, 0.0f});
    const Vector3 offset = p - t0;
    // Example: x scaled by 2 and an edge of length 10 give w = 20. A point at local x 5 moves 10
    // from t0, and 10 / 20 * 10 = 5.
    if (w != 0.0f) out[k].x = vec::Dot(offset, e1) / w * g;
    if (d != 0.0f) out[k].y = vec::Dot(offset, e2) / d * h;
  }
}

}  // namespace kavo::lumo::lib
