#pragma once
// The outline of a piece of a split polygon: the convex hull of its points in
// the plane's 2D coordinates, counter-clockwise from the pivot (lowest y, of
// those the larger x), without repeated points or vertices in the middle of
// an edge.
#include <cstdint>
#include <vector>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

using HullPoint2D = zytl::matl::ZyPoint<2, float>;

struct HullPointRecord {
  int32_t index = 0;
  uint8_t skip = 0;
  float x = 0.0f;
  float y = 0.0f;
};

// Replaces `points` by the hull outline: every input point lies within
// 0.001 of it. Points with a NaN or infinite coordinate are dropped first;
// fewer than three points are left as they are; a set with no area (all on
// one line within 0.001, or twice its area at most 0.001) gives no points.
void ConvexHull2D(std::vector<HullPoint2D>& points);

// The steps, for tests.
std::vector<HullPointRecord> MakeHullPoints(const std::vector<HullPoint2D>& points);
// Removes later records equal to an earlier one (under FuzzyEqualFloat per
// coordinate, and within 0.001 of it), keeping the order.
void RemoveDuplicatePoints(std::vector<HullPointRecord>& records);
// The pivot first, the others around it counter-clockwise by their exact
// angle, nearer first along one ray.
void SortAroundPivot(std::vector<HullPointRecord>& records);
// Replaces the sorted records by the hull, clockwise, ending at the pivot;
// only true left turns stay.
void GrahamScan(std::vector<HullPointRecord>& records);
// Flags, one at a time and nearest first, the records within 0.001 of the
// line through their unflagged neighbours, as long as the records flagged
// before stay within 0.001 of the outline.
void MarkCollinearVertices(std::vector<HullPointRecord>& records);

}  // namespace kavo::lumo::lib
