#pragma once
// Cutting a planar primitive along another layer's plane into a front and a
// back piece. The pieces are convex outlines rebuilt in the source's plane
// frame with the source's coordinate generator, so they keep its texture.
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/PrimitiveGeometry.h"

namespace kavo::lumo::lib {

// The outlines of the two sides and the chord of the cut.
struct PolygonSplitOutlines {
  // Convex, counter-clockwise, in the source generator's plane frame.
  std::vector<Point2> front;
  std::vector<Point2> back;
  Point3 chordStart;
  Point3 chordEnd;
};

// Cuts the strip `corners` by the plane (normal `n` through `o`) into the two
// outlines. False when the corners cannot be cut: fewer than three corners, a
// strip triangle lying in the plane, no cut point, or no corner strictly on
// each side. Without a generator every point maps to (0, 0).
bool SplitPolygonOutlines(const std::vector<Point3>& corners, const TextureCoordGenerator* generator,
                          const Vector3& n, const Point3& o, PolygonSplitOutlines& out);

// One piece: its geometry and the half plane that cut it (normal pointing
// into the piece's side, the chord as its ends).
struct PolygonPiece {
  PrimitiveGeometry geometry;
  std::shared_ptr<HalfPlane> halfPlane;
};

// The pieces of `source` cut by the plane: a side whose outline has fewer
// than three points makes no piece. False (and no pieces) when the source
// cannot be cut; true when it was cut, even if a side made no piece.
bool SplitGeometryByPlane(const PrimitiveGeometry& source, const Vector3& n, const Point3& o,
                          std::vector<PolygonPiece>& frontPieces, std::vector<PolygonPiece>& backPieces);

}  // namespace kavo::lumo::lib
