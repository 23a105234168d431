#pragma once
// A triangle mesh against the non-zero winding of the contours it fills,
// sampled on a grid over the contours' bounds.
#include <string>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineMesh.h"

namespace pendrel::test {

struct CoverageReport {
  int sampled = 0;     // grid points decided (not within reach of an edge)
  int missing = 0;     // winding non-zero, no triangle
  int extra = 0;       // winding zero, covered
  int doubled = 0;     // covered more often than the winding number says
  int clockwise = 0;   // triangles of negative area
  double meshArea = 0; // signed sum over the triangles
  // The first point of each kind, for the failure message.
  std::string firstMissing, firstExtra, firstDoubled;

  bool Clean() const { return missing == 0 && extra == 0 && doubled == 0 && clockwise == 0; }
  std::string Describe() const;
};

// Samples `grid` x `grid` points over the bounds of `contours`. A point is
// covered too often when more triangles cover it than the magnitude of the
// winding number (or 1): contours overlapping one another may be filled
// twice where they overlap, nothing else may. Points within 1e-3 px of a
// contour or triangle edge are not judged.
CoverageReport CheckCoverage(const kavo::lumo::lib::OutlineMesh& mesh,
                             const std::vector<std::vector<zytl::geometry::Point2f>>& contours, int grid);

}  // namespace pendrel::test
