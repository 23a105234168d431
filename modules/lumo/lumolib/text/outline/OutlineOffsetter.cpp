/*
 * Builds a band of triangles along one glyph contour, half its width to each side. The constructor
 * flattens the segments into one closed path, cleans and measures it, sizes the per-vertex buffers
 * and calls SetOffsets. SetOffsets works out a join for every corner on both sides, either a miter
 * point or two bevel points, and BuildStrip writes the triangles into strip_ as x, y floats,
 * scaled about the vertices' mean point.
 */
#include "modules/lumo/lumolib/text/outline/OutlineOffsetter.h"

#include <cmath>

#include "modules/lumo/lumolib/geometry/AngleBetween2D.h"

namespace kavo::lumo::lib {

using zytl::geometry::Vector2f;
using zytl::matl::FuzzyEqualFloat;

namespace {

// Normalised unless both components are tiny, then as it is.
Vector2f UnitUnlessTiny(const Vector2f& v) {
  // A near-zero vector stays as it is, so a repeated point yields a zero direction rather than a
  // division by a tiny length.
  if (std::fabs(v.x) <= 1e-5f && std::fabs(v.y) <= 1e-5f) return v;
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  return {v.x / len, v.y / len};
}

}  // namespace

// Offsets corner q, between edges p-q and q-r, by w along the edges' left normals (-y, x); a
// negative w goes right. Returns 0 with the miter point in both outputs, or 1 with each edge's own
// offset point at q.
int32_t ComputeOffsetJoin(const Point2f& p, const Point2f& q, const Point2f& r, float w, Point2f& first,
                          Point2f& second) {
  const Vector2f u = UnitUnlessTiny(r - q);
  const Vector2f v = UnitUnlessTiny(q - p);
  const Vector2f m = UnitUnlessTiny({-(u.y + v.y) * 0.5f, (u.x + v.x) * 0.5f});
  float theta = AngleBetween2D(r - q, p - q);
  const float c = (r.x - q.x) * (p.y - q.y) - (r.y - q.y) * (p.x - q.x);
  // Flipping by the cross product's sign lets theta tell the corner's two sides apart over a full
  // turn.
  if (c <= 0.0f) theta = 6.2831855f - theta;
  // Below pi/3 or above 350 degrees the corner bevels, since the miter length w / sin(theta/2)
  // grows without bound there.
  if (theta < 1.0471976f || theta > 6.1086526f) {
    first = q + Vector2f(-v.y, v.x) * w;
    second = q + Vector2f(-u.y, u.x) * w;
    return 1;
  }
  // For p (0,0), q (1,0), r (1,1) with theta pi/2, m is (-0.707, 0.707) and k is about 1.414 w,
  // giving the miter point (1 - w, w).
  const float k = w / std::sin(theta * 0.5f);
  first = second = q + m * k;
  return 0;
}

OutlineOffsetter::OutlineOffsetter(float width, float tolerance1, float tolerance2, float tolerance3,
                                   float tolerance4, const std::vector<std::shared_ptr<AbstractCurve>>& segments,
                                   float scale)
    : scale_(scale) {
  std::vector<Point2f> points;
  for (const auto& segment : segments) {
    if (segment) segment->AppendPoints(tolerance1, tolerance2, tolerance3, tolerance4, points);
  }
  contour_.points = std::move(points);
  zytl::geometry::RemoveDegeneratePoints(contour_);
  contour_.orientation = zytl::geometry::PolygonOrientation(contour_);
  zytl::geometry::UpdatePolygonBounds(contour_);
  contour_.materialIndex = 0;
  if (!contour_.points.empty()) {
    // The plain mean of the vertices, the centre BuildStrip scales about.
    float sx = 0.0f, sy = 0.0f;
    for (const auto& pt : contour_.points) {
      sx += pt.x;
      sy += pt.y;
    }
    const float n = static_cast<float>(contour_.points.size());
    centroid_ = {sx / n, sy / n};
  }
  AllocateBuffers();
  SetOffsets(width, width);
}

void OutlineOffsetter::AllocateBuffers() {
  const size_t n = contour_.points.size();
  positiveBevels_.assign(n, 0);
  negativeBevels_.assign(n, 0);
  positiveJoins_.assign(2 * n, Point2f{});
  negativeJoins_.assign(2 * n, Point2f{});
  strip_.assign(kFloatsPerVertex * n, 0.0f);
}

void OutlineOffsetter::SetOffsets(float negativeWidth, float positiveWidth) {
  if (FuzzyEqualFloat(negativeWidth, negativeWidth_) && FuzzyEqualFloat(positiveWidth, positiveWidth_)) return;
  negativeWidth_ = negativeWidth;
  positiveWidth_ = positiveWidth;
  // With both widths zero the joins and the strip keep their previous contents.
  if (negativeWidth == 0.0f && positiveWidth == 0.0f) return;
  const auto& pts = contour_.points;
  const size_t n = pts.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t p = i == 0 ? n - 1 : i - 1;
    const size_t q = i + 1 == n ? 0 : i + 1;
    // Half of each width goes to each side; the negative sign puts that side's offset right of the
    // edges.
    positiveBevels_[i] = ComputeOffsetJoin(pts[p], pts[i], pts[q], positiveWidth * 0.5f, positiveJoins_[2 * i],
                                           positiveJoins_[2 * i + 1]);
    negativeBevels_[i] = ComputeOffsetJoin(pts[p], pts[i], pts[q], negativeWidth * -0.5f, negativeJoins_[2 * i],
                                           negativeJoins_[2 * i + 1]);
  }
  BuildStrip();
}

void OutlineOffsetter::BuildStrip() {
  ++stripBuilds_;
  stripLength_ = 0;
  const auto& pts = contour_.points;
  const size_t n = pts.size();
  const auto& a = positiveJoins_;
  const auto& b = negativeJoins_;
  // At scale 1 the band must sit exactly on the contour the fill uses;
  // (v - c) + c can be off by a rounding step.
  const bool unscaled = scale_ == 1.0f;
  auto put = [&](const Point2f& pt) {
    strip_[static_cast<size_t>(stripLength_++)] = unscaled ? pt.x : (pt.x - centroid_.x) * scale_ + centroid_.x;
    strip_[static_cast<size_t>(stripLength_++)] = unscaled ? pt.y : (pt.y - centroid_.y) * scale_ + centroid_.y;
  };
  auto triangle = [&](const Point2f& p0, const Point2f& p1, const Point2f& p2) {
    put(p0);
    put(p1);
    put(p2);
  };
  for (size_t i = 0; i < n; ++i) {
    const size_t q = i + 1 == n ? 0 : i + 1;
    // Each edge gets a quad on either side, made of the edge, the outgoing offset at i and the
    // incoming offset at q: 24 floats, plus 6 per bevel.
    triangle(pts[i], a[2 * i + 1], a[2 * q]);
    triangle(pts[i], a[2 * q], pts[q]);
    triangle(pts[i], pts[q], b[2 * q]);
    triangle(pts[i], b[2 * q], b[2 * i + 1]);
    // A bevel wedge fills the gap between the two edge offsets at the corner.
    if (positiveBevels_[i] == 1) triangle(pts[i], a[2 * i], a[2 * i + 1]);
    if (negativeBevels_[i] == 1) triangle(pts[i], b[2 * i], b[2 * i + 1]);
  }
}

}  // namespace kavo::lumo::lib
