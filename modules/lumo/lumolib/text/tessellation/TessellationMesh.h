#pragma once
// Triangulation of one outline with holes, kept as a planar graph whose
// vertices list their neighbours sorted by angle: ear cutting of the outline,
// then each hole cut into the mesh and the faces around it cut again.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"
#include "modules/lumo/lumolib/text/InlineList.h"

namespace kavo::lumo::lib {

class SlabTriangulation;
using zytl::geometry::Point2f;
using zytl::geometry::Vector2f;

// A neighbour entry: the vertex (first) and its collinear mark (second),
// with the angle of that vertex seen from the list's owner once the sort
// has needed it (NaN until then). Positions never change, so the angle of
// an entry holds as long as its vertex does; each insertion then computes
// one angle, the new neighbour's, instead of one per entry.
struct NeighbourEntry {
  int32_t first = 0;
  int32_t second = 0;
  float angle = std::numeric_limits<float>::quiet_NaN();
};

// A vertex's neighbour entries. A usual fan fits in the vertex itself:
// building a glyph's mesh then allocates nothing per vertex, and the
// entries of neighbouring vertices lie side by side in the vertex table
// instead of scattered over the heap, where their places (and so the cache
// misses of walking them) depend on what ran before.
using NeighbourList = InlineList<NeighbourEntry, 6>;

struct TessellationVertex {
  Point2f position;
  int32_t index = 0;
  // (vertex, collinear mark): sorted by increasing angle (clockwise, y up);
  // mark 1 notes a neighbour in the same direction as the entry before it.
  NeighbourList neighbours;
  // 1: the list goes all the way round (interior vertex); 0: an open fan
  // from the first entry to the last (boundary vertex).
  uint8_t closed = 0;
  int32_t done = 0;
};

// The positions of an ear-cutting front, the first repeated after the
// last; the tables run on past it to a whole number of kLanes, so that the
// ear search handles every point in full vectors.
struct FrontCoordinates {
  static constexpr size_t kLanes = 16;
  size_t count = 0;  // points of the front
  std::vector<float> xs;
  std::vector<float> ys;
  // Unit direction of edge k (point k to k + 1), which two ear tests share.
  std::vector<Vector2f> units;
  std::vector<uint32_t> flags;  // scratch of the ear search
  static size_t Padded(size_t n) { return (n + kLanes - 1) / kLanes * kLanes; }
  void UpdateUnit(size_t k);
  // Drops point k; the first is repeated after the last again.
  void Erase(size_t k);
};

class TessellationMesh {
 public:
  static constexpr int32_t kAllEars = 99999999;

  std::vector<TessellationVertex> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<std::pair<int32_t, float>> front;
  std::vector<float> frontLengths;

  // Appends a vertex with its own index and no neighbours; returns the index.
  int32_t AddVertex(const Point2f& position);
  // Empty again, as made, keeping the room of every table: one mesh can
  // build outline after outline without allocating each time.
  void Reset();

  // The table must hold every outline and hole vertex, unconnected. Fills
  // the triangles; refuses (no triangles) when any vertex is not finite or
  // lies beyond kLargestCoordinate.
  void Build(const std::vector<int32_t>& outline, const std::vector<std::vector<int32_t>>& holes);

  void AddEdge(int32_t a, int32_t b);
  void AddNeighbour(int32_t vertex, int32_t neighbour);
  void CutEars(int32_t maximumCuts);
  float EarScore(size_t position) const;
  bool IsEar(size_t position) const;
  void ResolveCollinearEdges();
  void CollectTriangles();
  // The vertex loop of the face to the side of the step F -> G, or empty
  // when the walk does not close within the graph's size.
  std::vector<int32_t> WalkFace(int32_t start, int32_t firstStep) const;
  // WalkFace into `loop` (emptied when there is no face); true when found.
  bool WalkFaceInto(int32_t start, int32_t firstStep, std::vector<int32_t>& loop) const;
  void RetriangulateFace(const std::vector<int32_t>& loop);

  Point2f NeighbourCentroid(int32_t vertex) const;
  Vector2f LongestSpanDirection(const std::vector<int32_t>& group) const;
  int32_t NearestRingVertex(int32_t vertex, const std::vector<int32_t>& ring) const;

  struct Crossing {
    float u = 0;  // along the mesh edge
    float t = 0;  // along the hole edge
    int32_t w = 0;
    int32_t v = 0;
    size_t k = 0;  // hole edge
    int32_t vertex = -1;
  };
  static bool SameCrossingPoint(const Crossing& a, const Crossing& b, size_t holeSize);

 private:
  float Angle(int32_t from, int32_t to) const;
  const Point2f& P(int32_t v) const { return vertices[static_cast<size_t>(v)].position; }
  TessellationVertex& V(int32_t v) { return vertices[static_cast<size_t>(v)]; }
  const TessellationVertex& V(int32_t v) const { return vertices[static_cast<size_t>(v)]; }
  bool Lists(int32_t v, int32_t w) const;
  void ResetFront(const std::vector<int32_t>& loop);
  void CutFaceEars(const std::vector<int32_t>& loop);
  bool InsertHole(std::vector<int32_t> hole);
  // Whether the triangles tile the outline minus the holes: none turned
  // round, none reaching into a hole or beyond the outline, and together
  // exactly the filled area. `slabs` receives the slabs when their area was
  // needed.
  bool TilesRegion(const std::vector<int32_t>& outline, const std::vector<std::vector<int32_t>>& holes,
                   std::unique_ptr<SlabTriangulation>& slabs) const;
  void ReplaceNeighbour(int32_t vertex, int32_t from, int32_t to, bool& found);

  void GatherFront(FrontCoordinates& f) const;

  // CutEars with the closing sweep over the vertices changed since the
  // last sweep only (see Touch).
  void CutEarsOfFront(int32_t maximumCuts);
  // Notes that a vertex's neighbour list or closed flag changed: only such
  // a vertex can have come to lie between two collinear neighbours since
  // the last sweep looked at it.
  void Touch(int32_t v) {
    const auto i = static_cast<size_t>(v);
    if (i >= touched_.size()) touched_.resize(vertices.size(), 0);
    if (!touched_[i]) {
      touched_[i] = 1;
      touchedList_.push_back(v);
    }
  }
  void TouchAll();
  void RemoveStraightVertices();

  std::vector<int32_t> outline_;
  FrontCoordinates frontCoordinates_;  // scratch of CutEars
  std::vector<uint8_t> touched_;       // per vertex: listed in touchedList_
  std::vector<int32_t> touchedList_;
  std::vector<int32_t> sweepScratch_;
  // Some neighbour entry may carry a collinear mark.
  bool marksPresent_ = false;
};

}  // namespace kavo::lumo::lib
