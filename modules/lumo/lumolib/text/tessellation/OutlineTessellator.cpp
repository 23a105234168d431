#include "modules/lumo/lumolib/text/tessellation/OutlineTessellator.h"

#include <algorithm>
#include <cmath>

#include "modules/lumo/lumolib/text/geometry/SegmentMath.h"
#include "modules/lumo/lumolib/text/geometry/SimplePathSplit.h"

namespace kavo::lumo::lib {

using namespace zytl::geometry;

namespace {

float MainArea(const ZyPath2f& p) { return p.points.empty() ? 0.0f : p.bounds.Area(); }

// Whether any two points of the path are fuzzily equal. Sorted by x, only
// neighbours within the tolerance need a look, so paths without a pinch (the
// usual case) skip the quadratic search.
bool AnyRepeatedPoint(const std::vector<Point2f>& pts) {
  std::vector<Point2f> sorted = pts;
  std::sort(sorted.begin(), sorted.end(), [](const Point2f& a, const Point2f& b) { return a.x < b.x; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    const float window = 2e-5f * (std::fabs(sorted[i].x) + 1.0f);
    for (size_t j = i + 1; j < sorted.size() && sorted[j].x - sorted[i].x <= window; ++j)
      if (FuzzyEqualPoints(sorted[i], sorted[j])) return true;
  }
  return false;
}

// AddSimpleContour; `orientationIsCurrent` tells that the path's
// orientation was computed on exactly its points (the splitter's pieces,
// unless it reversed them), so that it need not be computed again when
// nothing is cut or removed.
void InsertSimpleContour(ZyShape2f& root, ZyPath2f path, bool orientationIsCurrent);

}  // namespace

void OutlineTessellator::AddContour(ZyShape2f& root, ZyPath2f path) {
  if (path.orientation == kUndetermined) {
    ZyPath2f reversed = path;
    reversed.orientation = kClockwise;
    std::vector<ZyPath2f> forwardPieces, reversedPieces;
    SplitIntoSimplePaths(path, forwardPieces);
    SplitIntoSimplePaths(reversed, reversedPieces);
    const bool keepForward = MainArea(path) >= MainArea(reversed);
    ZyPath2f& main = keepForward ? path : reversed;
    auto& pieces = keepForward ? forwardPieces : reversedPieces;
    // The splitter computes the orientation of what it keeps unless it
    // turned the path round first (a clockwise path); fewer than three
    // points are left as they came.
    if (!main.points.empty()) InsertSimpleContour(root, std::move(main), keepForward && main.points.size() >= 3);
    for (auto& p : pieces) InsertSimpleContour(root, std::move(p), keepForward);
    return;
  }
  const bool fresh = path.orientation != kClockwise;
  std::vector<ZyPath2f> pieces;
  SplitIntoSimplePaths(path, pieces);
  if (!path.points.empty()) InsertSimpleContour(root, std::move(path), fresh && path.points.size() >= 3);
  for (auto& p : pieces) InsertSimpleContour(root, std::move(p), fresh);
}

void OutlineTessellator::AddSimpleContour(ZyShape2f& root, ZyPath2f path) {
  InsertSimpleContour(root, std::move(path), false);
}

namespace {

void InsertSimpleContour(ZyShape2f& root, ZyPath2f path, bool orientationIsCurrent) {
  auto& pts = path.points;
  const bool pinched = AnyRepeatedPoint(pts);
  for (size_t a = 1; pinched && a <= pts.size(); ++a) {
    size_t k = a;
    while (k < pts.size()) {
      if (!FuzzyEqualPoints(pts[a - 1], pts[k])) {
        ++k;
        continue;
      }
      // A pinch: the loop from a - 1 up to k goes on as a path of its own,
      // with the material of the path it came from.
      ZyPath2f loop(std::vector<Point2f>(pts.begin() + static_cast<std::ptrdiff_t>(a - 1),
                                         pts.begin() + static_cast<std::ptrdiff_t>(k)));
      loop.materialIndex = path.materialIndex;
      RemoveDegeneratePoints(loop);
      loop.orientation = PolygonOrientation(loop);
      UpdatePolygonBounds(loop);
      pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(a - 1), pts.begin() + static_cast<std::ptrdiff_t>(k));
      OutlineTessellator::AddContour(root, std::move(loop));
      k = a + 1;
    }
  }
  const size_t before = pts.size();
  RemoveDegeneratePoints(path);
  if (!orientationIsCurrent || pinched || pts.size() != before) path.orientation = SimplePathOrientation(path);
  root.Insert(ZyShape2f(std::move(path)));
}

}  // namespace

void OutlineTessellator::CollectOutlines(const ZyShape2f& shape, std::vector<const ZyShape2f*>& outlines) {
  for (const auto& c : shape.children) {
    CollectOutlines(c, outlines);
    if (c.points.size() >= 3 && c.orientation != kClockwise) outlines.push_back(&c);
  }
}

namespace {

// What Tessellate reuses from one outline to the next, per thread: a glyph
// has a few outlines, a text thousands of glyphs, and the tables of one
// outline's mesh fit the next one's mostly without growing.
struct TessellationScratch {
  TessellationMesh mesh;
  std::vector<int32_t> outlineIndices;
  std::vector<std::vector<int32_t>> holeIndices;
  std::vector<std::vector<Point2f>> holes;
  size_t holeCount = 0;
  std::vector<const ZyShape2f*> outlines;
  OutlineMesh result;  // gathered here, handed out in tables of their final size
};

// Fills `mesh` (made empty first) with the outline and its holes, the first
// `holeCount` of `holes`.
void TriangulateInto(TessellationMesh& mesh, std::vector<int32_t>& outlineIndices,
                     std::vector<std::vector<int32_t>>& holeIndices, const std::vector<Point2f>& outline,
                     const std::vector<std::vector<Point2f>>& holes, size_t holeCount) {
  mesh.Reset();
  size_t count = outline.size();
  for (size_t h = 0; h < holeCount; ++h) count += holes[h].size();
  mesh.vertices.reserve(count + count / 4);
  outlineIndices.clear();
  for (const auto& p : outline) outlineIndices.push_back(mesh.AddVertex(p));
  holeIndices.resize(holeCount);
  for (size_t h = 0; h < holeCount; ++h) {
    holeIndices[h].clear();
    for (const auto& p : holes[h]) holeIndices[h].push_back(mesh.AddVertex(p));
  }
  mesh.Build(outlineIndices, holeIndices);
}

}  // namespace

TessellationMesh OutlineTessellator::Triangulate(const std::vector<Point2f>& outline,
                                                  const std::vector<std::vector<Point2f>>& holes) {
  TessellationMesh mesh;
  std::vector<int32_t> outlineIndices;
  std::vector<std::vector<int32_t>> holeIndices;
  TriangulateInto(mesh, outlineIndices, holeIndices, outline, holes, holes.size());
  return mesh;
}

OutlineMesh OutlineTessellator::Tessellate(const ZyShape2f& root) {
  thread_local TessellationScratch scratch;
  OutlineMesh& result = scratch.result;
  result.vertices.clear();
  result.indices.clear();
  result.tags.clear();
  std::vector<const ZyShape2f*>& outlines = scratch.outlines;
  outlines.clear();
  CollectOutlines(root, outlines);
  for (const ZyShape2f* o : outlines) {
    auto& holes = scratch.holes;
    size_t& holeCount = scratch.holeCount;
    holeCount = 0;
    for (const auto& c : o->children) {
      const bool hole = c.orientation == kClockwise;
      if (!hole && c.materialIndex == o->materialIndex) continue;
      if (holeCount == holes.size()) holes.emplace_back();
      std::vector<Point2f>& h = holes[holeCount++];
      if (hole)
        h.assign(c.points.begin(), c.points.end());
      else
        h.assign(c.points.rbegin(), c.points.rend());
    }
    TessellationMesh& mesh = scratch.mesh;
    TriangulateInto(mesh, scratch.outlineIndices, scratch.holeIndices, o->points, holes, holeCount);
    const auto base = static_cast<uint32_t>(result.vertices.size());
    for (const auto& v : mesh.vertices) result.vertices.push_back(v.position);
    for (const auto& t : mesh.triangles) {
      result.indices.push_back(static_cast<uint32_t>(t[2]) + base);
      result.indices.push_back(static_cast<uint32_t>(t[1]) + base);
      result.indices.push_back(static_cast<uint32_t>(t[0]) + base);
      result.tags.push_back(o->materialIndex);
    }
  }
  OutlineMesh out;
  out.built = 1;
  out.vertices.assign(result.vertices.begin(), result.vertices.end());
  out.indices.assign(result.indices.begin(), result.indices.end());
  out.tags.assign(result.tags.begin(), result.tags.end());
  return out;
}

}  // namespace kavo::lumo::lib
