// Which picture edges of a 3D group lie on its outline: seams between
// pictures on either side of a shared edge, folds where the picture behind
// shares an edge with a nearer one on the same side, and edges nobody
// shares, seen along -z (the clip matrix the identity).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/geometry/SharedEdges.h"
#include "tests/lumolib/geometry/PrimitiveTreeFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::MakeTreeList;
using pendrel::test::TreeListArgs;
using pendrel::test::TreeListPtr;

// A `width` x 100 picture from `origin` along the unit axis `x` and up y.
TreeListPtr PictureAlong(uint32_t layer, float ox, float oy, float oz, float xx, float xy, float xz, int32_t width = 100) {
  TreeListArgs a;
  a.layer = layer;
  a.width = width;
  a.height = 100;
  lumo::Matrix4 m;
  const float y[3] = {0.0f, 1.0f, 0.0f};
  const float x[3] = {xx, xy, xz};
  const float z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  const float o[3] = {ox, oy, oz};
  for (int r = 0; r < 3; ++r) {
    m(r, 0) = x[r];
    m(r, 1) = y[r];
    m(r, 2) = z[r];
    m(r, 3) = o[r];
  }
  a.placement = m;
  return MakeTreeList(a);
}

// The mode of each edge (u = 0, u = 1, v = 0, v = 1) as text: a, s or f.
std::string Modes(lumo::PictureEdgeModes modes) {
  std::string text;
  for (int edge = 0; edge < 4; ++edge) text += "asf?"[lumo::EdgeModeOf(modes, edge)];
  return text;
}

TEST(SharedEdges, PictureEdgesByWhatLiesBeyondThem) {
  const struct {
    const char* name;
    std::vector<TreeListPtr> lists;  // back to front
    std::vector<std::string> modes;
  } rows[] = {
      // Side by side in one plane: the shared edge is a seam for both.
      {"side by side", {PictureAlong(1, 0, 0, 0, 1, 0, 0), PictureAlong(2, 100, 0, 0, 1, 0, 0)}, {"asaa", "saaa"}},
      // An open book, its spine toward the viewer.
      {"book",
       {PictureAlong(1, 0, 0, 0, -0.6f, 0, -0.8f), PictureAlong(2, 0, 0, 0, 0.6f, 0, -0.8f)},
       {"saaa", "saaa"}},
      // Folded back behind the front one: the one behind gives the shared
      // edge up to the nearer one, which keeps its outline.
      {"fold", {PictureAlong(1, 100, 0, 0, -0.8f, 0, -0.6f), PictureAlong(2, 0, 0, 0, 1, 0, 0)}, {"faaa", "aaaa"}},
      // Meeting along part of an edge only, or a hair apart: nothing shared.
      {"half an edge", {PictureAlong(1, 0, 0, 0, 1, 0, 0), PictureAlong(2, 100, 50, 0, 1, 0, 0)}, {"aaaa", "aaaa"}},
      {"apart", {PictureAlong(1, 0, 0, 0, 1, 0, 0), PictureAlong(2, 100.5f, 0, 0, 1, 0, 0)}, {"aaaa", "aaaa"}},
      // Seen edge-on, a picture shows on neither side.
      {"edge-on", {PictureAlong(1, 0, 0, 0, 0, 0, -1), PictureAlong(2, 0, 0, 0, 1, 0, 0)}, {"aaaa", "aaaa"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<lumo::PictureEdgeModes> modes = lumo::SharedPictureEdges(row.lists, lumo::Matrix4());
    ASSERT_EQ(modes.size(), row.modes.size());
    for (size_t i = 0; i < modes.size(); ++i) EXPECT_EQ(Modes(modes[i]), row.modes[i]) << "list " << i;
  }
}

// The pieces cut from one picture share its edges' modes and are never
// taken for pictures meeting each other.
TEST(SharedEdges, PiecesOfOnePictureShareItsModes) {
  const TreeListPtr whole = PictureAlong(1, 0, 0, 0, 1, 0, 0);
  const TreeListPtr other = PictureAlong(2, 100, 0, 0, 1, 0, 0);
  lumo::PrimitiveGeometry left = whole->Geometry(), right = whole->Geometry();
  const std::vector<TreeListPtr> lists = {
      lumo::MakeTriangleListPiece(*whole, left, {}), other, lumo::MakeTriangleListPiece(*whole, right, {})};
  const std::vector<lumo::PictureEdgeModes> modes = lumo::SharedPictureEdges(lists, lumo::Matrix4());
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(Modes(modes[0]), "asaa");
  EXPECT_EQ(Modes(modes[1]), "saaa");
  EXPECT_EQ(Modes(modes[2]), "asaa");
}

}  // namespace
