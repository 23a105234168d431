#pragma once
// The closed 2D path of the text engine's polygon code, with its clean-up and
// measuring operations. Paths close implicitly (no repeated first point);
// orientation 0 is counter-clockwise with the y axis up.
#include <cstdint>
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"

namespace zytl::geometry {

using Point2f = zytl::matl::ZyPoint<2, float>;
using Vector2f = zytl::matl::ZyVector<2, float>;

// Orientation values.
constexpr int32_t kCounterClockwise = 0;
constexpr int32_t kClockwise = 1;
constexpr int32_t kUndetermined = 2;

struct ZyBounds {
  float minX = 0.0f;
  float minY = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;

  float Area() const;
};

template <typename T, int N>
class ZyPath;

template <>
class ZyPath<float, 2> {
 public:
  using Point = Point2f;

  std::vector<Point> points;
  // 0 counter-clockwise, 1 clockwise, 2 not determined.
  int32_t orientation = kUndetermined;
  // As of the last UpdatePolygonBounds; never kept up to date on its own.
  ZyBounds bounds;
  // Copied by the tessellator to every triangle that fills this area.
  int32_t materialIndex = 0;

  ZyPath() = default;
  explicit ZyPath(std::vector<Point> pts) : points(std::move(pts)) {}

  // Distance to the nearest edge, positive inside a correctly oriented path;
  // 10000000 for fewer than 3 points.
  float SignedDistance(const Point& p) const;
  // Whether this path lies inside `outer`. Both bounds must be current.
  bool IsInside(const ZyPath& outer, bool allowPartialOverlap) const;
};

using ZyPath2f = ZyPath<float, 2>;

void UpdatePolygonBounds(ZyPath2f& path);
// Removes points equal (fuzzily) to their predecessor, the last point being
// the predecessor of the first.
void RemoveDuplicatePoints(ZyPath2f& path);
// Removes zero-length edges and spikes; collinear points going on in the same
// direction stay.
void RemoveDegeneratePoints(ZyPath2f& path);
// 0, 1 or 2 from the sum of turning angles; does not store it.
int32_t PolygonOrientation(const ZyPath2f& path);
// For a path cut into a simple one: PolygonOrientation, or the sign of its
// area when the turning sum cannot tell. The sum skips each corner sharper
// than a reversal, so a spike whose sides run on back along each other (an
// offset's miter at a thin stroke's end, a font's hairline sliver) loses
// the turn that closes it.
int32_t SimplePathOrientation(const ZyPath2f& path);
// Coordinates beyond this are treated like infinite ones: the cross
// products of their differences would overflow a float.
constexpr float kLargestCoordinate = 1e15f;

// Drops points with a NaN or infinite coordinate, or one beyond
// kLargestCoordinate; true when any went.
bool RemoveNonFinitePoints(ZyPath2f& path);
// Whether every point of each path lies on the other's boundary (within
// the rounding of the coordinates): the same outline, however its points
// are spaced. Both bounds must be current.
bool SameBoundary(const ZyPath2f& a, const ZyPath2f& b);
// Signed area in double, positive counter-clockwise (y up).
double ShoelaceArea(const ZyPath2f& path);
// Reverses the points and swaps orientation 0 and 1 (2 stays 2).
void ReversePath(ZyPath2f& path);

}  // namespace zytl::geometry
