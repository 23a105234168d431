/*
 * Checks a triangle mesh against the non-zero winding of its contours by sampling a grid of points
 * over the contours' bounds. The first pass goes triangle by triangle: it adds each triangle's
 * signed area, counts clockwise triangles and adds one to the cover count of each grid cell the
 * triangle contains. A cell close to a triangle edge becomes undecided for good. The second pass
 * goes row by row. It finds where contour edges cross the row, sorts those crossings and sweeps
 * them to get the winding number at each sample. The winding is then compared with the cover
 * count, and points near a contour edge are skipped.
 */
#include "tests/lumolib/text/support/GlyphCoverage.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace pendrel::test {

using zytl::geometry::Point2f;

namespace {

constexpr double kReach = 1e-3;
// Sentinel far below any real count: once a cell holds it, later triangles leave it alone and the
// second pass skips it.
constexpr int kUndecided = -1000000;

struct Crossing {
  double x;
  int direction;  // +1 upwards, -1 downwards
  double reach;   // distance along x within which the point is too near the edge
};

std::string PointText(double x, double y) {
  std::ostringstream s;
  s << '(' << x << ", " << y << ')';
  return s.str();
}

}  // namespace

std::string CoverageReport::Describe() const {
  std::ostringstream s;
  s << "mesh area " << meshArea << ", " << sampled << " points sampled";
  if (missing) s << ", " << missing << " inside left out (first " << firstMissing << ")";
  if (extra) s << ", " << extra << " outside covered (first " << firstExtra << ")";
  if (doubled) s << ", " << doubled << " covered too often (first " << firstDoubled << ")";
  if (clockwise) s << ", " << clockwise << " clockwise triangles";
  return s.str();
}

CoverageReport CheckCoverage(const kavo::lumo::lib::OutlineMesh& mesh,
                             const std::vector<std::vector<Point2f>>& contours, int grid) {
  CoverageReport report;
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
  for (const auto& c : contours)
    for (const auto& p : c) {
      minX = std::min(minX, static_cast<double>(p.x)), maxX = std::max(maxX, static_cast<double>(p.x));
      minY = std::min(minY, static_cast<double>(p.y)), maxY = std::max(maxY, static_cast<double>(p.y));
    }
  // Empty contours, zero width or height, or a grid below 1 give an empty report, with meshArea 0
  // even when the mesh has triangles.
  if (!(maxX > minX && maxY > minY) || grid < 1) return report;
  // Cell centres nudged by odd fractions, so that the samples do not line up
  // with the font's grid of round coordinates.
  const double dx = (maxX - minX) / grid, dy = (maxY - minY) / grid;
  // Example: bounds 0 to 100 with grid 10 give dx 10, so column 0 samples x = 5.137 and column 9
  // samples x = 95.137.
  auto sampleX = [&](int i) { return minX + (i + 0.5 + 0.0137) * dx; };
  auto sampleY = [&](int j) { return minY + (j + 0.5 + 0.0291) * dy; };
  const size_t cells = static_cast<size_t>(grid) * static_cast<size_t>(grid);
  std::vector<int> covered(cells, 0);

  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Point2f* v[3] = {&mesh.vertices[mesh.indices[t]], &mesh.vertices[mesh.indices[t + 1]],
                           &mesh.vertices[mesh.indices[t + 2]]};
    // Half the cross product of two edges: positive when the vertices run counter-clockwise with y
    // pointing up.
    const double area = 0.5 * ((static_cast<double>(v[1]->x) - v[0]->x) * (static_cast<double>(v[2]->y) - v[0]->y) -
                               (static_cast<double>(v[2]->x) - v[0]->x) * (static_cast<double>(v[1]->y) - v[0]->y));
    report.meshArea += area;
    // The small tolerance keeps near-degenerate slivers from counting as clockwise.
    if (area < -1e-4) ++report.clockwise;
    // Flipping the sign of the side test lets a clockwise triangle still be tested for inside
    // correctly.
    const double sense = area < 0 ? -1.0 : 1.0;
    double tx0 = v[0]->x, tx1 = v[0]->x, ty0 = v[0]->y, ty1 = v[0]->y;
    for (const Point2f* p : v) {
      tx0 = std::min(tx0, static_cast<double>(p->x)), tx1 = std::max(tx1, static_cast<double>(p->x));
      ty0 = std::min(ty0, static_cast<double>(p->y)), ty1 = std::max(ty1, static_cast<double>(p->y));
    }
    // Candidate columns come from the triangle's box, widened by kReach. A sample i sits at (i +
    // 0.5137) cells, so subtracting 0.6 before flooring cannot skip the first column whose sample
    // lies in the box. The ceiling on the upper side is a loose bound, clamped to the grid.
    const int i0 = std::max(0, static_cast<int>(std::floor((tx0 - kReach - minX) / dx - 0.6)));
    const int i1 = std::min(grid - 1, static_cast<int>(std::ceil((tx1 + kReach - minX) / dx)));
    const int j0 = std::max(0, static_cast<int>(std::floor((ty0 - kReach - minY) / dy - 0.6)));
    const int j1 = std::min(grid - 1, static_cast<int>(std::ceil((ty1 + kReach - minY) / dy)));
    for (int j = j0; j <= j1; ++j) {
      const double y = sampleY(j);
      for (int i = i0; i <= i1; ++i) {
        const double x = sampleX(i);
        bool inside = true, near = false;
        for (int e = 0; e < 3; ++e) {
          const Point2f& a = *v[e];
          const Point2f& b = *v[(e + 1) % 3];
          const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
          const double len = std::hypot(ex, ey);
          // Cross product of the edge with the vector to the sample, made positive inside. Its
          // magnitude divided by len is the distance from the sample to the edge's line.
          const double side = sense * (ex * (y - a.y) - ey * (x - a.x));
          // Near the edge's line and within the edge's reach: undecided.
          if (std::fabs(side) <= kReach * len && std::min(a.x, b.x) - kReach <= x &&
              x <= std::max(a.x, b.x) + kReach && std::min(a.y, b.y) - kReach <= y &&
              y <= std::max(a.y, b.y) + kReach)
            near = true;
          else if (side < 0)
            inside = false;
        }
        int& cell = covered[static_cast<size_t>(j) * grid + i];
        // A sample near one edge and not outside any edge turns undecided permanently. A sample
        // outside any edge is neither counted nor marked.
        if (near && inside)
          cell = kUndecided;
        else if (inside && cell != kUndecided)
          ++cell;
      }
    }
  }

  std::vector<Crossing> row;
  for (int j = 0; j < grid; ++j) {
    const double y = sampleY(j);
    row.clear();
    for (size_t c = 0; c < contours.size(); ++c) {
      const auto& pts = contours[c];
      for (size_t k = 0, n = pts.size(); k < n; ++k) {
        const Point2f& a = pts[k];
        const Point2f& b = pts[(k + 1) % n];
        // Half-open test, so a vertex lying exactly on the row is counted once. Horizontal edges
        // never pass, which keeps ey non-zero below.
        if ((a.y > y) == (b.y > y)) continue;
        const double ex = static_cast<double>(b.x) - a.x, ey = static_cast<double>(b.y) - a.y;
        const double x = a.x + ex * (y - a.y) / ey;
        // The reach along x is kReach scaled by len / |ey|, the horizontal gap that equals a
        // perpendicular distance of kReach. Example: a 45° edge gives √2 × 1e-3 ≈ 1.414e-3.
        row.push_back({x, b.y > a.y ? 1 : -1, kReach * std::hypot(ex, ey) / std::fabs(ey)});
      }
    }
    std::sort(row.begin(), row.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
    int winding = 0;
    size_t next = 0;
    for (int i = 0; i < grid; ++i) {
      const double x = sampleX(i);
      bool near = false;
      // Every crossing left of the sample adds its direction to the running winding. A crossing
      // just passed within its reach makes the sample near.
      while (next < row.size() && row[next].x < x) {
        const Crossing& c = row[next++];
        winding += c.direction;
        near |= x - c.x <= c.reach;
      }
      // A crossing just to the right of the sample, within its reach, also makes the sample near.
      if (next < row.size() && row[next].x - x <= row[next].reach) near = true;
      const int cover = covered[static_cast<size_t>(j) * grid + i];
      if (near || cover == kUndecided) continue;
      ++report.sampled;
      if (winding != 0 && cover == 0) {
        if (report.missing++ == 0) report.firstMissing = PointText(x, y);
      } else if (winding == 0 && cover > 0) {
        if (report.extra++ == 0) report.firstExtra = PointText(x, y);
      } else if (cover > std::max(std::abs(winding), 1)) {
        if (report.doubled++ == 0) report.firstDoubled = PointText(x, y);
      }
    }
  }
  return report;
}

}  // namespace pendrel::test
