/*
 * Groups 3D kind-0 lists by their texture-coordinate generator into pictures, each remembering the
 * index of its last list in drawing order. The four edges of every picture are sorted by the x of
 * their midpoints so that edges with the same ends are found within a short window. For each such
 * pair, the screen side on which each picture's centre projects through the clip matrix decides
 * between a seam and a fold. Each list then gets its picture's packed two-bit modes.
 */
#include "modules/lumo/lumolib/geometry/SharedEdges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "modules/lumo/lumolib/geometry/TriangleList.h"

namespace kavo::lumo::lib {

PictureEdgeModes WithEdgeMode(PictureEdgeModes modes, int edge, PictureEdgeMode mode) {
  // Edge k occupies bits 2k and 2k + 1; e.g. setting edge 2 to Folded (2) on modes 0 gives 2 << 4
  // = 32.
  const int shift = 2 * edge;
  return static_cast<PictureEdgeModes>((modes & ~(3u << shift)) | (static_cast<unsigned>(mode) << shift));
}

PictureEdgeMode EdgeModeOf(PictureEdgeModes modes, int edge) {
  return static_cast<PictureEdgeMode>((modes >> (2 * edge)) & 3u);
}

namespace {

// One picture (a layer, or every piece cut from it).
struct Picture {
  const TextureCoordGenerator* generator = nullptr;
  size_t last = 0;  // its last list in drawing order
  PictureEdgeModes modes = 0;
};

struct Edge {
  Point3 a, b;
  size_t picture = 0;
  int index = 0;  // the program's edge: u = 0, u = 1, v = 0, v = 1
  float middleX = 0.0f;
};

float Distance(const Point3& p, const Point3& q) {
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool SameEnds(const Edge& e, const Edge& f) {
  // The tolerance grows with the edge's length: a 100-unit edge allows 0.02 + 0.01 = 0.03. Ends
  // may match in either order, because two pictures can run a shared edge in opposite directions.
  const float tolerance = 0.02f + 1e-4f * Distance(e.a, e.b);
  return (Distance(e.a, f.a) <= tolerance && Distance(e.b, f.b) <= tolerance) ||
         (Distance(e.a, f.b) <= tolerance && Distance(e.b, f.a) <= tolerance);
}

// The window position of a world point; false behind the eye.
bool Project(const Matrix4& clip, const Point3& p, double& x, double& y) {
  const float* m = clip.Data();
  const double w = double{m[3]} * p.x + double{m[7]} * p.y + double{m[11]} * p.z + m[15];
  // Written as !(w > 1e-6) so that a NaN w is rejected as well as points at or behind the eye.
  if (!(w > 1e-6)) return false;
  x = (double{m[0]} * p.x + double{m[4]} * p.y + double{m[8]} * p.z + m[12]) / w;
  y = (double{m[1]} * p.x + double{m[5]} * p.y + double{m[9]} * p.z + m[13]) / w;
  return true;
}

// On which side of the edge's line the picture's centre shows: +1, -1, or
// 0 where that is not clear (the picture seen edge-on, or behind the eye).
int SideOnScreen(const Matrix4& clip, const Edge& e, const Point3& centre) {
  double ax, ay, bx, by, cx, cy;
  if (!Project(clip, e.a, ax, ay) || !Project(clip, e.b, bx, by) || !Project(clip, centre, cx, cy)) return 0;
  const double ex = bx - ax, ey = by - ay, fx = cx - ax, fy = cy - ay;
  const double cross = ex * fy - ey * fx;
  const double scale = std::hypot(ex, ey) * std::hypot(fx, fy);
  // A zero length on screen, or a centre whose relative distance from the edge's line (a sine) is
  // within 1e-3, gives 0.
  if (!(scale > 0.0) || std::fabs(cross) <= 1e-3 * scale) return 0;
  return cross > 0.0 ? 1 : -1;
}

}  // namespace

std::vector<PictureEdgeModes> SharedPictureEdges(const std::vector<std::shared_ptr<TriangleList>>& lists,
                                                 const Matrix4& clip) {
  std::vector<PictureEdgeModes> modes(lists.size(), 0);
  std::vector<Picture> pictures;
  std::unordered_map<const TextureCoordGenerator*, size_t> pictureOf;
  std::vector<size_t> listPicture(lists.size(), SIZE_MAX);
  for (size_t i = 0; i < lists.size(); ++i) {
    const TriangleList* list = lists[i].get();
    if (!list || list->Type() != TriangleListType_3D || list->Kind() != 0) continue;
    const TextureCoordGenerator* generator = list->Geometry().Generator().get();
    if (!generator) continue;
    // try_emplace keeps the first picture index for a generator; later lists with the same
    // generator only move its last index forward.
    const auto found = pictureOf.try_emplace(generator, pictures.size());
    if (found.second) pictures.push_back({generator, i, 0});
    pictures[found.first->second].last = i;
    listPicture[i] = found.first->second;
  }
  if (pictures.size() < 2) return modes;

  std::vector<Edge> edges;
  edges.reserve(4 * pictures.size());
  for (size_t p = 0; p < pictures.size(); ++p) {
    const auto& c = pictures[p].generator->TransformedCorners();
    const auto& t = pictures[p].generator->CornerTexCoords();
    // Corners 0-2 lie at corner 0's u, 0-1 at its v.
    const bool uRises = t[0].x <= t[1].x, vRises = t[0].y <= t[2].y;
    const Edge four[4] = {{c[0], c[2], p, uRises ? 0 : 1, 0.0f},
                          {c[1], c[3], p, uRises ? 1 : 0, 0.0f},
                          {c[0], c[1], p, vRises ? 2 : 3, 0.0f},
                          {c[2], c[3], p, vRises ? 3 : 2, 0.0f}};
    for (Edge e : four) {
      if (Distance(e.a, e.b) <= 0.0f) continue;
      e.middleX = 0.5f * (e.a.x + e.b.x);
      edges.push_back(e);
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.middleX < f.middleX; });
  for (size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    const float reach = 0.02f + 1e-4f * Distance(e.a, e.b);
    // Edges with the same ends have midpoint x values within one tolerance of each other, so the
    // scan stops once the gap passes twice e's reach.
    for (size_t j = i + 1; j < edges.size() && edges[j].middleX - e.middleX <= 2.0f * reach; ++j) {
      const Edge& f = edges[j];
      if (f.picture == e.picture || !SameEnds(e, f)) continue;
      Picture& p = pictures[e.picture];
      Picture& q = pictures[f.picture];
      const int sideP = SideOnScreen(clip, e, p.generator->Centre());
      const int sideQ = SideOnScreen(clip, e, q.generator->Centre());
      // When either side is unclear on screen, the pair leaves both pictures' modes as they were.
      if (sideP == 0 || sideQ == 0) continue;
      // Centres on opposite sides mean the pictures continue each other across the edge, so both
      // edges become seams.
      if (sideP != sideQ) {
        p.modes = WithEdgeMode(p.modes, e.index, PictureEdge_Seam);
        q.modes = WithEdgeMode(q.modes, f.index, PictureEdge_Seam);
        continue;
      }
      // A fold: the picture drawn first lies behind the other there.
      Picture& behind = p.last < q.last ? p : q;
      const int edge = p.last < q.last ? e.index : f.index;
      // Only an Area edge becomes Folded, so a seam already found with another picture is kept;
      // the picture drawn later keeps its edge mode.
      if (EdgeModeOf(behind.modes, edge) == PictureEdge_Area)
        behind.modes = WithEdgeMode(behind.modes, edge, PictureEdge_Folded);
    }
  }
  for (size_t i = 0; i < lists.size(); ++i)
    if (listPicture[i] != SIZE_MAX) modes[i] = pictures[listPicture[i]].modes;
  return modes;
}

}  // namespace kavo::lumo::lib
