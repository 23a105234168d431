#pragma once
// Splitting a self-crossing closed path into simple paths.
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

namespace zytl::geometry {

// Cuts the loops that edges of L close by crossing later edges; L keeps the
// part before and after each loop, and every loop is pushed on `stack`.
void CutSelfIntersectionLoops(std::vector<Point2f>& points, std::vector<std::vector<Point2f>>& stack);

// The path keeps its main simple piece; further pieces (other outlines and
// the holes inside them) are appended to `pieces`. Non-finite points are
// dropped first.
void SplitIntoSimplePaths(ZyPath2f& path, std::vector<ZyPath2f>& pieces);

namespace detail {
// The shared last steps of splitting: the largest piece of the path's own
// sense that lies in no other becomes the path, clockwise pieces stay only
// inside a piece of the other sense, small and nested pieces go. Expects the
// path counter-clockwise or undetermined.
void KeepMainPiece(ZyPath2f& path, std::vector<ZyPath2f>& pieces, bool removeDuplicates);
}  // namespace detail

}  // namespace zytl::geometry
