/*
 * Turns a mask outline, built either from project path points or from given curves, into drawing
 * geometry. Each constructor puts separate copies of every segment into curves and workingCurves
 * and a third copy into sourceCurves. RebuildGeometry flattens workingCurves into polygon and
 * outlineSegments through BuildPolygon, then derives fanVertices and the feather band from
 * polygon. Both flattening recursions spend the shared piecesLeft_ budget, which BuildPolygon
 * refills before each run.
 */
#include "modules/lumo/lumolib/masks/BezierPath.h"

#include <utility>

#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::lumo::lib {

// Every entry gets its own BezierCurve, so a later change made through one vector never reaches
// the others.
std::vector<BezierCurvePtr> CopyCurves(const std::vector<BezierCurvePtr>& curves) {
  std::vector<BezierCurvePtr> copies;
  copies.reserve(curves.size());
  for (const BezierCurvePtr& c : curves) copies.push_back(std::make_shared<BezierCurve>(*c));
  return copies;
}

BezierPath::BezierPath(const Matrix4& matrix, const kavo::project::MotionPath& path, int32_t time, int32_t width,
                       int32_t height, float bandHalfWidth_, float roundness_, float flatness_)
    : bandHalfWidth(bandHalfWidth_), flatness(flatness_), closed(path.IsClosed()), roundness(roundness_) {
  using kavo::project::ValueAtTimeAs;
  const auto& points = path.Points();
  const size_t n = points.size();
  curves.reserve(n);
  workingCurves.reserve(n);
  const float ox = static_cast<float>(width) * 0.5f;
  const float oy = static_cast<float>(height) * 0.5f;
  // A point goes through matrix at z = 0 and is then shifted by half the layer. Example: with
  // width 200 and height 100, a point the matrix sends to (0,0) lands at (100,50).
  const auto place = [&](const Point2& v) {
    const auto p = matrix.TransformPoint({v.x, v.y, 0.0f});
    return Point2{p.x + ox, p.y + oy};
  };
  for (size_t k = 0; k < n; ++k) {
    const kavo::project::PathPoint& a = *points[k];
    // The modulo makes the last curve end at point 0. With a single point, n is 1 and the only
    // curve starts and ends on that point.
    const kavo::project::PathPoint& b = *points[(k + 1) % n];
    const auto pos = ValueAtTimeAs<kavo::project::Point2D>(*a.Properties(), "position", time);
    const auto next = ValueAtTimeAs<kavo::project::Point2D>(*b.Properties(), "position", time);
    BezierCurve c;
    c.p0 = place(pos);
    c.p3 = place(next);
    // Handles are stored relative to their point, so they are added to the position before
    // placing. A linear point puts its handle on the end point itself.
    c.p1 = a.IsLinear()
               ? c.p0
               : place(pos + ValueAtTimeAs<kavo::project::Vector2D>(*a.Properties(), "rightHandle", time));
    c.p2 = b.IsLinear()
               ? c.p3
               : place(next + ValueAtTimeAs<kavo::project::Vector2D>(*b.Properties(), "leftHandle", time));
    // Two objects per curve, so that the working outline can be changed without touching the layer
    // outline.
    workingCurves.push_back(std::make_shared<BezierCurve>(c));
    curves.push_back(std::make_shared<BezierCurve>(c));
  }
  // Round replaces both curves and workingCurves. sourceCurves is copied afterwards, so it holds
  // the rounded outline.
  if (roundness > 0.0f && !workingCurves.empty()) Round();
  sourceCurves = CopyCurves(curves);
}

BezierPath::BezierPath(std::vector<BezierCurvePtr> curves_, float bandHalfWidth_, float flatness_, bool closed_)
    : bandHalfWidth(bandHalfWidth_), flatness(flatness_), closed(closed_) {
  curves = std::move(curves_);
  workingCurves = CopyCurves(curves);
  sourceCurves = CopyCurves(curves);
}

void BezierPath::FlattenCurve(const BezierCurvePtr& curve, float tolerance, int32_t depth,
                              std::vector<BezierCurvePtr>& out) {
  // A non-finite curve is dropped before the budget is touched, so it adds no piece and spends
  // nothing.
  if (!curve->IsFinite()) return;
  // Once the budget is spent, what is left is taken as flat: the outline
  // stays closed, only coarser.
  if (piecesLeft_ == 0 || depth >= kMaxFlattenDepth || curve->IsFlat(tolerance)) {
    // The budget only counts down while positive and so never wraps. Once it is 0, every curve
    // still to come is emitted whole.
    if (piecesLeft_ > 0) --piecesLeft_;
    out.push_back(curve);
    return;
  }
  BezierCurvePtr left;
  BezierCurvePtr right;
  curve->Split(left, right);
  FlattenCurve(left, tolerance, depth + 1, out);
  FlattenCurve(right, tolerance, depth + 1, out);
}

void BezierPath::FlattenToPoints(const BezierCurve& curve, float tolerance, int32_t depth) {
  // Finiteness is checked once, for the whole curve; the halves FlattenPoints makes are not
  // checked again.
  if (!curve.IsFinite()) return;
  FlattenPoints(curve, tolerance, depth);
}

void BezierPath::FlattenPoints(const BezierCurve& curve, float tolerance, int32_t depth) {
  if (piecesLeft_ == 0 || depth >= kMaxFlattenDepth || curve.IsFlat(tolerance)) {
    if (piecesLeft_ > 0) --piecesLeft_;
    // Each piece adds exactly two points, so flatPoints always has an even size. BuildPolygon
    // relies on this when it steps by two.
    flatPoints.push_back(curve.p0);
    flatPoints.push_back(curve.p3);
    return;
  }
  BezierCurve left;
  BezierCurve right;
  curve.SplitInto(left, right);
  FlattenPoints(left, tolerance, depth + 1);
  FlattenPoints(right, tolerance, depth + 1);
}

void BezierPath::BuildPolygon(const std::vector<BezierCurvePtr>& source, float tolerance, std::vector<Point2>& poly,
                              std::vector<float>& segments) {
  flatPoints.clear();
  // The budget is refilled here, so each build gets the full allowance whatever earlier flattening
  // spent.
  piecesLeft_ = kFlattenPieceBudget;
  for (const BezierCurvePtr& c : source) FlattenToPoints(*c, tolerance, 0);
  poly.clear();
  segments.clear();
  const size_t count = flatPoints.size();
  poly.reserve(count / 2);
  segments.reserve(count * 2);
  // Example: two flat pieces give flatPoints A, B, C, D. From them poly becomes A, C and segments
  // becomes A→B then C→D.
  for (size_t i = 0; i < count; i += 2) {
    const Point2& a = flatPoints[i];
    const Point2& b = flatPoints[(i + 1) % count];
    poly.push_back(a);
    segments.insert(segments.end(), {a.x, a.y, b.x, b.y});
  }
  flatPoints.clear();
}

void BezierPath::BuildFan() {
  fanVertices.clear();
  // Fewer than three points enclose no area, so the fan is left empty.
  if (polygon.size() < 3) return;
  fanVertices.reserve(polygon.size() * 2);
  for (const Point2& p : polygon) fanVertices.insert(fanVertices.end(), {p.x, p.y});
}

void BezierPath::RebuildGeometry() {
  // BuildFan and BuildFeatherBand both read polygon, so BuildPolygon must run first.
  BuildPolygon(workingCurves, flatness, polygon, outlineSegments);
  BuildFan();
  BuildFeatherBand();
}

}  // namespace kavo::lumo::lib
