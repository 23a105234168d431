/*
 * Cuts a polygon stored as a triangle strip along a plane. SplitPolygonOutlines walks the strip's
 * triangles and gathers their intersection points with the plane into both sides and into a cut
 * list. It then sorts the corners by side, maps each side's points into the generator's plane and
 * takes their convex hull. SplitGeometryByPlane rebuilds each hull as a PrimitiveGeometry that
 * shares the source's matrices and generator. It pairs each piece with a HalfPlane built from the
 * chord of the cut.
 */
#include "modules/lumo/lumolib/geometry/PolygonSplit.h"

#include <cmath>

#include "modules/lumo/lumolib/geometry/ConvexHull2D.h"
#include "modules/lumo/lumolib/geometry/IntersectTrianglePlane.h"
#include "modules/lumo/lumolib/geometry/PlaneClassification.h"

namespace kavo::lumo::lib {

namespace {

float DistanceSquared(const Point3& a, const Point3& b) {
  const Vector3 d = b - a;
  return vec::Dot(d, d);
}

// The first cut point and the one farthest from it (the first of equal
// maxima); a zero distance never qualifies.
void Chord(const std::vector<Point3>& cuts, Point3& start, Point3& end) {
  start = Point3();
  end = Point3();
  // With fewer than two cut points, both ends stay at the default point.
  if (cuts.size() < 2) return;
  start = cuts[0];
  float best = 0.0f;
  for (size_t i = 1; i < cuts.size(); ++i) {
    const float d = DistanceSquared(cuts[0], cuts[i]);
    // If every cut point coincides with the first one, the end stays at the default point even
    // though the start is set.
    if (d > best) {
      best = d;
      end = cuts[i];
    }
  }
}

std::vector<Point2> ToPlaneHull(const std::vector<Point3>& points, const TextureCoordGenerator* generator) {
  std::vector<Point2> plane;
  plane.reserve(points.size());
  for (const Point3& p : points) plane.push_back(generator ? generator->ToPlane(p) : Point2());
  // The returned outline is whatever ConvexHull2D leaves in `plane`.
  ConvexHull2D(plane);
  return plane;
}

std::shared_ptr<HalfPlane> MakeCutPlane(const Vector3& normal, const Point3& o, const Point3& chordStart,
                                              const Point3& chordEnd) {
  auto plane = std::make_shared<HalfPlane>();
  MakeEdgeRecord(*plane, o, normal, chordStart, chordEnd);
  return plane;
}

}  // namespace

bool SplitPolygonOutlines(const std::vector<Point3>& corners, const TextureCoordGenerator* generator,
                          const Vector3& n, const Point3& o, PolygonSplitOutlines& out) {
  // The output is reset first, so every false return leaves empty outlines.
  out = PolygonSplitOutlines();
  if (corners.size() < 3) return false;

  std::vector<Point3> front, back, cuts;
  // The strip's triangles, each one a window over the last three corners.
  Point3 window[3] = {corners[0], corners[1], Point3()};
  // Each step overwrites the oldest slot, so the window holds corners i-2 to i in rotated order.
  // For example, at i=4 it holds {3, 4, 2}. Only the intersection points are used, so the vertex
  // order does not matter.
  for (size_t i = 2; i < corners.size(); ++i) {
    window[i % 3] = corners[i];
    Point3 hit[3];
    const int count = IntersectTrianglePlane(window[0], window[1], window[2], n, o, hit);
    // A single such triangle aborts the whole cut, even when other triangles do cross the plane.
    if (count == 3) return false;
    // Cut points lie on the boundary, so they join both sides. A point shared by adjacent
    // triangles is pushed once per triangle.
    for (int k = 0; k < count; ++k) {
      front.push_back(hit[k]);
      back.push_back(hit[k]);
      cuts.push_back(hit[k]);
    }
  }
  if (cuts.empty()) return false;

  bool anyFront = false, anyBack = false;
  for (const Point3& q : corners) {
    const float d = PlaneDistance(n, o, q);
    // A corner on the plane joins both sides but does not count as lying strictly on either one.
    if (std::fabs(d) <= kOnPlaneTolerance) {
      front.push_back(q);
      back.push_back(q);
    } else if (d > 0.0f) {
      front.push_back(q);
      anyFront = true;
    } else if (d < 0.0f) {
      back.push_back(q);
      anyBack = true;
    }
  }
  // For example, a strip that touches the plane only along an edge has cut points but no corner
  // behind it, so it is not cut.
  if (!anyFront || !anyBack) return false;

  Chord(cuts, out.chordStart, out.chordEnd);
  out.front = ToPlaneHull(front, generator);
  out.back = ToPlaneHull(back, generator);
  return true;
}

bool SplitGeometryByPlane(const PrimitiveGeometry& source, const Vector3& n, const Point3& o,
                          std::vector<PolygonPiece>& frontPieces, std::vector<PolygonPiece>& backPieces) {
  PolygonSplitOutlines outlines;
  if (!SplitPolygonOutlines(source.PlacedCorners(), source.Generator().get(), n, o, outlines)) return false;
  const auto makePiece = [&](const std::vector<Point2>& outline, const Vector3& normal,
                             std::vector<PolygonPiece>& pieces) {
    if (outline.size() < 3) return;
    PolygonPiece piece;
    piece.geometry = PrimitiveGeometry(source.OrderNumber(), outline, source.LayerMatrix(), source.PlacementMatrix(),
                                       source.SamplePlacementMatrices(), source.Generator());
    // Both pieces get their own HalfPlane built from the same o and chord. The two differ only in
    // the sign of the normal they are given.
    piece.halfPlane = MakeCutPlane(normal, o, outlines.chordStart, outlines.chordEnd);
    pieces.push_back(std::move(piece));
  };
  makePiece(outlines.front, n, frontPieces);
  makePiece(outlines.back, -n, backPieces);
  // This returns true even when makePiece dropped one or both sides.
  return true;
}

}  // namespace kavo::lumo::lib
