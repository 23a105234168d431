/*
 * Tests that PrimitiveTree hands back triangle lists in painter's order, far to near, for a given
 * camera. Three kinds of scene are used: stacked parallel quads, seeded random crossing quads, and
 * layer-sized scenes. The crossing scenes are checked by casting rays from random eyes and
 * comparing each hit list's depth with its position in the collected order. The layer scenes also
 * add up the area of each layer's pieces, to show that cutting loses none. The last tests cover
 * OrientTriangleListTask: its camera choice per case, and that its parallel Run gives the same
 * state as a sequential loop over lists that share generators.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>

#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "tests/lumolib/geometry/PrimitiveTreeFixtures.h"

using namespace kavo::lumo::lib;
using namespace pendrel::test;

namespace {

// Origin o and direction d. CheckPaintersOrderAlongRays makes d unit length, so a hit parameter t
// is a distance.
struct Ray {
  double o[3];
  double d[3];
};

// Distance along the ray to the triangle, when it is hit (both faces).
std::optional<double> HitTriangle(const Ray& r, const Point3& a, const Point3& b, const Point3& c) {
  // Möller–Trumbore intersection: e1 and e2 are the triangle's edges from corner a, widened to
  // double before subtracting.
  const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  const double p[3] = {r.d[1] * e2[2] - r.d[2] * e2[1], r.d[2] * e2[0] - r.d[0] * e2[2],
                       r.d[0] * e2[1] - r.d[1] * e2[0]};
  const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  // A near-zero determinant means the ray runs parallel to the plane. Taking fabs lets either
  // winding, and so either face, count as a hit.
  if (std::fabs(det) < 1e-12) return std::nullopt;
  const double s[3] = {r.o[0] - a.x, r.o[1] - a.y, r.o[2] - a.z};
  const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
  // u is the barycentric weight along e1; outside [0, 1] the ray misses.
  if (u < 0.0 || u > 1.0) return std::nullopt;
  const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
  const double v = (r.d[0] * q[0] + r.d[1] * q[1] + r.d[2] * q[2]) / det;
  // v is the weight along e2; when u + v > 1 the point lies past the edge from b to c.
  if (v < 0.0 || u + v > 1.0) return std::nullopt;
  const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
  // Hits at or behind the origin are dropped.
  if (t <= 0.0) return std::nullopt;
  return t;
}

// Reads PlacedCorners as a triangle strip, using corners j-2, j-1 and j for each j from 2. Four
// corners give two triangles, and fewer than three give no hit. The smallest t is returned.
std::optional<double> HitList(const Ray& r, const TriangleList& list) {
  const auto& p = list.Geometry().PlacedCorners();
  std::optional<double> best;
  for (size_t j = 2; j < p.size(); ++j) {
    const auto t = HitTriangle(r, p[j - 2], p[j - 1], p[j]);
    if (t && (!best || *t < *best)) best = t;
  }
  return best;
}

// An eye in a random direction, at a distance drawn from `radius`.
Point3 RandomEye(std::mt19937& rng, std::uniform_real_distribution<double>& radius) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  double e[3];
  double n2 = 0.0;
  // Rejection sampling inside the unit ball gives a uniform direction. Points with n2 < 0.05 are
  // thrown away so the division by sqrt(n2) stays tame.
  do {
    for (double& c : e) c = unit(rng);
    n2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  } while (n2 < 0.05 || n2 > 1.0);
  // Scales the point to the drawn length. For example, n2 = 0.25 and a radius of 200 give r = 400,
  // and the point's length 0.5 × 400 = 200.
  const double r = radius(rng) / std::sqrt(n2);
  return {float(e[0] * r), float(e[1] * r), float(e[2] * r)};
}

// Along rays from the eye toward random targets, of the lists a ray hits,
// each nearer one must come later in the order. Pieces meet along their cut:
// depths within `close` of each other tell nothing. Gives the pairs checked.
size_t CheckPaintersOrderAlongRays(const TreeLists& order, const Point3& eye, std::mt19937& rng,
                                   std::uniform_real_distribution<double>& target, int rays, double close) {
  size_t pairs = 0;
  for (int k = 0; k < rays; ++k) {
    Ray ray{{eye.x, eye.y, eye.z}, {}};
    const double to[3] = {target(rng), target(rng), target(rng)};
    double len = 0.0;
    for (int i = 0; i < 3; ++i) {
      ray.d[i] = to[i] - ray.o[i];
      len += ray.d[i] * ray.d[i];
    }
    // With eyes 150–400 out and targets inside a ±60 cube (at most about 104 from the origin), len
    // is never zero in these tests.
    for (double& c : ray.d) c /= std::sqrt(len);
    std::vector<std::pair<double, size_t>> hits;
    for (size_t i = 0; i < order.size(); ++i)
      if (const auto t = HitList(ray, *order[i])) hits.emplace_back(*t, i);
    for (const auto& near : hits)
      for (const auto& far : hits) {
        // A pair counts only when near is nearer by more than close. This skips a list paired with
        // itself, and each unordered pair is checked once, in its own direction.
        if (near.first >= far.first - close) continue;
        ++pairs;
        // A later index means the list is drawn later and covers the earlier one, so the nearer
        // list needs the larger index.
        EXPECT_GT(near.second, far.second) << "eye (" << eye.x << ", " << eye.y << ", " << eye.z << ") ray " << k
                                           << ": list at " << near.first << " drawn before list at " << far.first;
      }
  }
  return pairs;
}

// The list's order comes from the index, and its layer is the index plus one.
TreeListPtr RandomQuad(std::mt19937& rng, int32_t order) {
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), shift(-20.0f, 20.0f);
  TreeListArgs a;
  a.order = order;
  a.layer = static_cast<uint32_t>(order + 1);
  Matrix4 placement;
  placement.Translate(shift(rng), shift(rng), shift(rng));
  placement.RotateX(angle(rng));
  placement.RotateY(angle(rng));
  placement.RotateZ(angle(rng));
  placement.Translate(-50.0f, -25.0f, 0.0f);
  a.placement = placement;
  return MakeTreeList(a);
}

}  // namespace

TEST(PrimitiveTreeOrder, ParallelPlanesComeOutFarToNearFromEitherSide) {
  PrimitiveTree tree;
  // Quads are added out of order: z = 10, 0, 20.
  const TreeLists quads{QuadAtZ(10.0f, 2), QuadAtZ(0.0f, 1), QuadAtZ(20.0f, 3)};
  for (const auto& q : quads) tree.AddTriangleList(q, 0);
  tree.InsertAll();
  for (float side : {1.0f, -1.0f}) {
    SCOPED_TRACE(side);
    // From z = +500 the z = 0 quad is farthest, so the expected order is 0, 10, 20. From z = -500
    // it is reversed to 20, 10, 0.
    const auto groups = CollectAll(tree, CameraAt({0.0f, 30.0f, 500.0f * side}));
    ASSERT_EQ(groups.size(), 1u);
    std::vector<float> zs;
    // The first corner's z identifies which quad each list is.
    for (const auto& list : groups[0]) zs.push_back(list->Geometry().PlacedCorners()[0].z);
    EXPECT_EQ(zs, side > 0 ? (std::vector<float>{0, 10, 20}) : (std::vector<float>{20, 10, 0}));
  }
}

// Seeded random quads, many crossing each other (and so cut), in one group;
// random eyes; culling off. Along any ray from the eye, of the lists it
// hits, each nearer one must come later in the order.
TEST(PrimitiveTreeOrder, PaintersOrderHoldsAlongRaysFromTheEye) {
  size_t pairsChecked = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    PrimitiveTree tree;
    // Between 5 and 10 quads per seed.
    const int count = 5 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) tree.AddTriangleList(RandomQuad(rng, i), 0);
    tree.InsertAll();
    tree.FinishBuild();
    ASSERT_EQ(tree.GroupCount(), 1u);
    // Eyes at 150–400 always sit outside the ±60 target cube.
    std::uniform_real_distribution<double> radius(150.0, 400.0), target(-60.0, 60.0);
    for (int eyeTrial = 0; eyeTrial < 4; ++eyeTrial) {
      const Point3 eye = RandomEye(rng, radius);
      const auto groups = CollectAll(tree, CameraAt(eye));
      ASSERT_EQ(groups.size(), 1u);
      const TreeLists& order = groups[0];
      // At least count lists come back, since crossing quads may be cut into extra pieces.
      ASSERT_GE(order.size(), static_cast<size_t>(count));
      pairsChecked += CheckPaintersOrderAlongRays(order, eye, rng, target, 300, 0.05);
    }
  }
  // Makes sure enough rays actually hit overlapping lists, so the check is not empty.
  EXPECT_GT(pairsChecked, 1000u);
}

namespace {

// Each strip triangle adds half the length of its edges' cross product, worked in double. A flat
// 1920 × 1080 rectangle split into two triangles sums to 2,073,600.
double LayerPieceArea(const std::vector<Point3>& strip) {
  double area = 0.0;
  for (size_t j = 2; j < strip.size(); ++j) {
    const Vector3 a = strip[j - 1] - strip[j - 2], b = strip[j] - strip[j - 2];
    const double c[3] = {double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
                         double(a.x) * b.y - double(a.y) * b.x};
    area += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  }
  return area;
}

}  // namespace

// Scenes of eight 1920 x 1080 layers crossing each other in one group: the
// pieces of each layer in the collected lists add up to the layer, and the
// painter's order holds along rays from eyes a few thousand units away.
TEST(PrimitiveTreeOrder, LayerSizedScenesKeepEveryLayersAreaAndThePaintersOrder) {
  std::mt19937 rng(1080);
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), shift(-400.0f, 400.0f);
  const double layerArea = 1920.0 * 1080.0;
  size_t pairsChecked = 0;
  int layersShort = 0;
  double worstShortfall = 0.0;
  // 60 scenes of eight layers each, all in group 0.
  for (int scene = 0; scene < 60; ++scene) {
    SCOPED_TRACE(scene);
    PrimitiveTree tree;
    for (int i = 0; i < 8; ++i) {
      TreeListArgs a;
      a.width = 1920;
      a.height = 1080;
      a.order = i;
      a.layer = uint32_t(i + 1);
      a.placement.Translate(shift(rng), shift(rng), shift(rng));
      a.placement.RotateX(angle(rng));
      a.placement.RotateY(angle(rng));
      a.placement.RotateZ(angle(rng));
      a.placement.Translate(-960.0f, -540.0f, 0.0f);
      tree.AddTriangleList(MakeTreeList(a), 0);
    }
    tree.InsertAll();
    ASSERT_EQ(tree.GroupCount(), 1u);
    // Eyes 3000–8000 away stay well outside the ±900 target cube.
    std::uniform_real_distribution<double> radius(3000.0, 8000.0), target(-900.0, 900.0);
    for (int eyeTrial = 0; eyeTrial < 2; ++eyeTrial) {
      const Point3 eye = RandomEye(rng, radius);
      const auto groups = CollectAll(tree, CameraAt(eye));
      ASSERT_EQ(groups.size(), 1u);
      const TreeLists& order = groups[0];
      // Area is checked once per scene, on the first eye's collection.
      if (eyeTrial == 0) {
        std::map<uint32_t, double> areas;
        // Pieces are summed by LayerID().Data1. The next assert expects eight distinct keys.
        for (const auto& list : order) areas[list->LayerID().Data1] += LayerPieceArea(list->Geometry().PlacedCorners());
        ASSERT_EQ(areas.size(), 8u);
        for (const auto& [layer, area] : areas)
          if (std::fabs(area - layerArea) > 1e-3 * layerArea) {
            ++layersShort;
            // The shortfall is the missing fraction; it is negative when a layer's pieces add up
            // to more than the layer.
            worstShortfall = std::max(worstShortfall, (layerArea - area) / layerArea);
          }
      }
      // A closeness of 1.0 matches the larger coordinates here.
      pairsChecked += CheckPaintersOrderAlongRays(order, eye, rng, target, 200, 1.0);
    }
  }
  // Failures are counted rather than asserted per layer, so one message reports the worst
  // shortfall as a percentage.
  EXPECT_EQ(layersShort, 0) << "worst shortfall " << worstShortfall * 100 << " %";
  EXPECT_GT(pairsChecked, 5000u);
}

// --- Orientation of camera-facing lists --------------------------------------

TEST(PrimitiveTreeOrder, CameraChoiceOfCameraFacingLists) {
  // The main camera is on +z and the pass camera on +x, so the two choices can be told apart.
  const auto main = CameraAt({0, 0, 500});
  const auto pass = CameraAt({500, 0, 0});
  // kNoRecord leaves properties unset, so the list has no MaterialProperties at all.
  enum Billboard { kNoRecord, kOff, kOn };
  struct Case {
    int32_t passKind;
    int32_t kind;
    Billboard billboard;
    uint8_t faceMain;
    bool expectMain;
  };
  const Case cases[] = {
      {3, 0, kOff, 0, true},  {3, 1, kNoRecord, 0, true}, {0, 1, kOn, 0, true},   {0, 0, kOn, 0, true},
      {0, 0, kOff, 1, false}, {0, 1, kOff, 1, true},      {0, 1, kNoRecord, 0, false}, {1, 0, kOff, 1, false},
      {1, 1, kOff, 1, true},  {1, 1, kOn, 0, false},      {2, 1, kOff, 0, false}, {2, 0, kOn, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pass " << c.passKind << " kind " << c.kind << " billboard " << c.billboard
                                    << " face main " << int(c.faceMain));
    TreeListArgs a;
    a.kind = c.kind;
    a.orientationKind = 1;
    if (c.billboard != kNoRecord) {
      a.properties = std::make_shared<MaterialProperties>();
      a.properties->billboardedShadows = c.billboard == kOn;
    }
    const auto list = MakeTreeList(a);
    // The chosen camera is compared by value against main or pass.
    const auto& chosen = OrientTriangleListTask::ChooseCamera(*list, main, pass, c.faceMain, c.passKind);
    EXPECT_EQ(chosen, c.expectMain ? main : pass);
  }
}

// Turning a list re-frames the generator it shares with its copies; lists
// that share one are turned in list order, so the parallel run gives what a
// plain loop gives, every time.
TEST(PrimitiveTreeOrder, ParallelTurningMatchesTheSequentialLoop) {
  const auto main = CameraAt({0, 300, 500});
  const auto pass = CameraAt({400, -100, 200});
  const auto elsewhere = CameraAt({-300, 200, -400});
  std::mt19937 rng(7);
  TreeLists lists;
  for (int i = 0; i < 40; ++i) {
    TreeListArgs a;
    a.kind = i % 2;  // kind 0 turns to the pass camera, kind 1 (face main) to the main camera
    // orientationKind alternates between 1 and 2.
    a.orientationKind = 1 + i % 2;
    a.placement = Translation(float(i * 7 % 50), float(i * 3 % 20), float(i));
    lists.push_back(MakeTreeList(a));
    // Every fifth list (i = 0, 5, …, 35) gets a copy, giving 48 lists in all.
    if (i % 5 == 0) {
      // A copy sharing the generator, turned toward the other camera.
      TriangleListDescription d;
      // The copy takes the opposite kind, so the two lists sharing a generator turn toward
      // different cameras.
      d.kind = 1 - a.kind;
      d.geometry = lists.back()->Geometry();
      d.type = TriangleListType_3D;
      d.orientationKind = 1;
      TriangleListSharedRecords shared;
      shared.material = lists.back()->Material();
      TriangleListVertexOptions options;
      lists.push_back(MakeSharedTriangleList(d, shared, options));
      // Confirms that the copy really shares its generator with the list just before it.
      ASSERT_EQ(lists.back()->Geometry().Generator(), lists[lists.size() - 2]->Geometry().Generator());
    }
  }
  const OrientTriangleListTask task(main, pass, 1, 1);
  // away turns every list toward a third camera, moving the state off the reference before each
  // parallel run.
  const OrientTriangleListTask away(elsewhere, elsewhere, 1, 1);
  // Records each list's placed corners plus its generator's centre, normal and transformed
  // corners. A shared generator is recorded once under each list that holds it.
  const auto snapshot = [&] {
    std::vector<std::vector<float>> state;
    for (const auto& list : lists) {
      std::vector<float> s;
      for (const Point3& p : list->Geometry().PlacedCorners()) s.insert(s.end(), {p.x, p.y, p.z});
      const auto& g = *list->Geometry().Generator();
      s.insert(s.end(), {g.Centre().x, g.Centre().y, g.Centre().z, g.Normal().x, g.Normal().y, g.Normal().z});
      for (const Point3& p : g.TransformedCorners()) s.insert(s.end(), {p.x, p.y, p.z});
      state.push_back(std::move(s));
    }
    return state;
  };
  // The reference result comes from calling task on each list in list order.
  for (const auto& list : lists) task(*list);
  const auto sequential = snapshot();
  for (int round = 0; round < 30; ++round) {
    for (const auto& list : lists) away(*list);
    // Shows that away changed something, so the equality check after Run is not trivial.
    ASSERT_NE(snapshot(), sequential);
    // Thirty rounds give scheduling differences between parallel runs a chance to show up.
    task.Run(lists);
    ASSERT_EQ(snapshot(), sequential) << "round " << round;
  }
}
