#pragma once
// The plane of a layer placed in 3D: its rectangle's corners moved by the
// layer matrix, the plane's normal and centre. Content drawn for the layer
// is clipped to the rectangle by the four half planes along its edges.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/HalfPlane.h"

namespace kavo::lumo::lib {

class ClipWindow {
 public:
  // The rectangle's corners (0, 0, 0), (w, 0, 0), (0, h, 0), (w, h, 0), in
  // this order, transformed by the matrix.
  std::array<Point3, 4> corners{};
  // Unit normal of the transformed plane; left as it is when all its
  // components are within 0.00001 of zero (a layer collapsed to a line).
  Vector3 normal;
  Point3 centre;
  Matrix4 matrix;

  // Appends the half planes of the edges c0-c2, c1-c3, c2-c3 and c0-c1, in
  // this order, each with its normal pointing into the rectangle and its
  // point at the edge's midpoint. An edge collapsed to a point takes a fixed
  // axis direction instead.
  void ClipEdges(std::vector<std::shared_ptr<HalfPlane>>& out) const;
};

// Fills `out` for a layer of `width` x `height` pixels placed by `matrix`.
// The sizes are read as signed ints, as the layer records hold them.
void MakeLayerPlaneGeometry(ClipWindow& out, uint32_t width, uint32_t height, const Matrix4& matrix);

}  // namespace kavo::lumo::lib
