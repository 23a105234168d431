/*
 * Builds a layer's plane from its pixel size and matrix, then cuts four half planes along the
 * rectangle's edges. MakeLayerPlaneGeometry fills the corners and normal that ClipEdges reads, so
 * it must run first. Each half plane's normal points into the rectangle.
 */
#include "modules/lumo/lumolib/geometry/ClipWindow.h"

#include <cmath>

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::lumo::lib {

namespace {

// Divided by its length unless all components are within 0.00001 of zero.
Vector3 UnitUnlessNearZero(const Vector3& v) {
  // A near-zero vector is returned unchanged rather than divided by a length that is close to
  // zero.
  if (vec::NearZero(v, 0.00001f)) return v;
  const float length = std::sqrt(vec::Dot(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

// ClipEdges calls this only on edges whose ends are not fuzzily equal.
Vector3 Unit(const Vector3& v) {
  const float length = std::sqrt(vec::Dot(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

void MakeLayerPlaneGeometry(ClipWindow& out, uint32_t width, uint32_t height, const Matrix4& matrix) {
  // Through int32_t, a size above 2147483647 becomes negative, so the corners land on the other
  // side of the origin.
  const float w = static_cast<float>(static_cast<int32_t>(width));
  const float h = static_cast<float>(static_cast<int32_t>(height));
  const Point3 local[4] = {{0.0f, 0.0f, 0.0f}, {w, 0.0f, 0.0f}, {0.0f, h, 0.0f}, {w, h, 0.0f}};
  out.matrix = matrix;
  for (int i = 0; i < 4; ++i) out.corners[i] = matrix.TransformPoint(local[i]);
  const auto& c = out.corners;
  // The centre is the plain average of the four transformed corners.
  out.centre = {(c[0].x + c[1].x + c[2].x + c[3].x) * 0.25f, (c[0].y + c[1].y + c[2].y + c[3].y) * 0.25f,
                (c[0].z + c[1].z + c[2].z + c[3].z) * 0.25f};
  // Cross of the width edge and the height edge: under the identity, (w, 0, 0) x (0, h, 0) = (0,
  // 0, wh), which becomes (0, 0, 1).
  out.normal = UnitUnlessNearZero(vec::Cross(c[1] - c[0], c[2] - c[0]));
}

void ClipWindow::ClipEdges(std::vector<std::shared_ptr<HalfPlane>>& out) const {
  struct Edge {
    int first, second;
    Vector3 fallback;
    int facing;
  };
  // The facing corner lies off the edge and decides the inward side. For the identity and edge
  // 0-2, n x (0, 1, 0) = (-1, 0, 0). Its dot with corner 1 minus corner 0, (w, 0, 0), is -w, so
  // the direction flips to (1, 0, 0).
  static const Edge kEdges[4] = {
      {0, 2, {1.0f, 0.0f, 0.0f}, 1},
      {1, 3, {-1.0f, 0.0f, 0.0f}, 0},
      {2, 3, {0.0f, -1.0f, 0.0f}, 0},
      {0, 1, {0.0f, 1.0f, 0.0f}, 2},
  };
  const Vector3 n = UnitUnlessNearZero(normal);
  for (const Edge& edge : kEdges) {
    const Point3& a = corners[edge.first];
    const Point3& b = corners[edge.second];
    Vector3 inward = zytl::matl::FuzzyEqualVec3(a, b) ? edge.fallback : vec::Cross(n, Unit(b - a));
    // Point into the rectangle; a facing corner on the edge's line keeps it.
    if (vec::Dot(inward, corners[edge.facing] - a) < 0.0f) inward = -inward;
    // Each half plane passes through its edge's midpoint.
    const Point3 midpoint{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    auto plane = std::make_shared<HalfPlane>();
    MakeEdgeRecord(*plane, midpoint, inward, a, b);
    out.push_back(std::move(plane));
  }
}

}  // namespace kavo::lumo::lib
