// The plane frame of layers that lie nearly level: 1920 x 1080 layers tilted
// a little from +Z or -Z keep their pieces in their plane when they are cut,
// keep their corners when they are emitted through the frame, and coplanar
// layers cut by the same upright layer keep their drawing order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/geometry/PlaneClassification.h"
#include "modules/lumo/lumolib/geometry/PolygonSplit.h"
#include "modules/lumo/lumolib/geometry/PrimitiveGeometry.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "tests/lumolib/geometry/PrimitiveTreeFixtures.h"

using namespace kavo::lumo::lib;
using pendrel::test::CameraAt;
using pendrel::test::CollectAll;
using pendrel::test::MakeTreeList;
using pendrel::test::TreeListArgs;

namespace {

struct TiltCase {
  double tilt;    // radians about X
  bool facingUp;  // from +Z, else from -Z
  int32_t width;
  int32_t height;
};

std::vector<TiltCase> TiltTable() {
  std::vector<TiltCase> cases;
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{100, 50}})
    for (const bool up : {true, false})
      for (const double tilt : {0.0, 1e-5, 1e-4, 3e-4, 1e-3, 1e-2}) cases.push_back({tilt, up, w, h});
  return cases;
}

::testing::Message Describe(const TiltCase& c) {
  return ::testing::Message() << c.width << " x " << c.height << " tilted " << c.tilt
                              << (c.facingUp ? " from +Z" : " from -Z");
}

// A layer centred on `centre`, facing +Z (or -Z: turned half-way about Y,
// exactly), then tilted about X.
Matrix4 TiltedPlacement(const TiltCase& c, const Point3& centre) {
  Matrix4 m;
  m.Translate(centre.x, centre.y, centre.z);
  m.RotateX(float(c.tilt));
  if (!c.facingUp) {
    Matrix4 halfTurn;
    halfTurn(0, 0) = -1.0f;
    halfTurn(2, 2) = -1.0f;
    m = m * halfTurn;
  }
  m.Translate(-0.5f * float(c.width), -0.5f * float(c.height), 0.0f);
  return m;
}

// Distance of p from the layer's exact plane (through `centre`, the normal
// tilted from +-Z), in double.
double OffTiltedPlane(const TiltCase& c, const Point3& centre, const Point3& p) {
  const double s = std::sin(c.tilt), co = std::cos(c.tilt), z = c.facingUp ? 1.0 : -1.0;
  // RotateX applied to (0, 0, z).
  const double n[3] = {0.0, -s * z, co * z};
  return (double(p.x) - centre.x) * n[0] + (double(p.y) - centre.y) * n[1] + (double(p.z) - centre.z) * n[2];
}

}  // namespace

TEST(LayerPlaneFrame, NearlyLevelLayersKeepTheirPiecesAndCornersInTheirPlane) {
  const Point3 centre{300.0f, 200.0f, 50.0f};
  for (const TiltCase& c : TiltTable()) {
    SCOPED_TRACE(Describe(c));
    const PrimitiveGeometry layer(0, c.width, c.height, Point2(0, 0), Point2(1, 1), Matrix4(),
                                  TiltedPlacement(c, centre), {}, 0.0f);
    // An upright plane through the middle, and one to the side (700 of 1920).
    for (const float offset : {0.0f, 0.365f * float(c.width)}) {
      SCOPED_TRACE(::testing::Message() << "cut at x = " << centre.x + offset);
      std::vector<PolygonPiece> front, back;
      ASSERT_TRUE(
          SplitGeometryByPlane(layer, Vector3(1, 0, 0), Point3(centre.x + offset, centre.y, centre.z), front, back));
      ASSERT_EQ(front.size(), 1u);
      ASSERT_EQ(back.size(), 1u);
      for (const auto* side : {&front, &back}) {
        const PrimitiveGeometry& piece = (*side)[0].geometry;
        double worst = 0.0;
        for (const Point3& p : piece.PlacedCorners()) worst = std::max(worst, std::fabs(OffTiltedPlane(c, centre, p)));
        EXPECT_LE(worst, 1e-3) << "a piece corner off the layer";
        // The layer lies in its piece's plane.
        EXPECT_EQ(ClassifyPoints(layer.PlacedCorners(), piece.Generator()->Normal(), piece.PlacedCorners()[0]),
                  kPlaneSideInPlane);
      }
    }
    // Emitted through the frame at scale 1, the corners stay where they are.
    std::vector<float> out;
    ASSERT_EQ(layer.EmitColoredPolygon(false, false, 1.0f, out, false, 1.0f, 1.0f), 6);
    ASSERT_EQ(out.size(), 18u);
    const auto& corners = layer.PlacedCorners();
    const size_t strip[6] = {0, 1, 2, 1, 2, 3};
    for (size_t k = 0; k < 6; ++k) {
      const Point3& p = corners[strip[k]];
      EXPECT_NEAR(out[3 * k], p.x, 1e-3f) << "vertex " << k;
      EXPECT_NEAR(out[3 * k + 1], p.y, 1e-3f) << "vertex " << k;
      EXPECT_NEAR(out[3 * k + 2], p.z, 1e-3f) << "vertex " << k;
    }
  }
}

// An upright layer A in the plane x = 700 (of a 1920 floor), then two layers
// B and C with the same placement, a nearly level floor, the eye 3000 above: A cuts both, and
// in either half C (the later layer) is drawn after B, as with no tilt.
TEST(LayerPlaneFrame, CoplanarLayersCutByTheSameLayerKeepTheirOrder) {
  for (const TiltCase& c : TiltTable()) {
    SCOPED_TRACE(Describe(c));
    TreeListArgs upright;
    upright.width = c.width;
    upright.height = c.height;
    upright.order = 0;
    upright.layer = 1;
    upright.placement.Translate(0.365f * float(c.width), 0.0f, 0.0f);
    upright.placement.RotateY(1.5707963f);
    upright.placement.Translate(-0.5f * float(c.width), -0.5f * float(c.height), 0.0f);
    TreeListArgs floor = upright;
    floor.placement = TiltedPlacement(c, Point3(0, 0, 0));
    PrimitiveTree tree;
    tree.AddTriangleList(MakeTreeList(upright), 0);
    for (int k = 1; k <= 2; ++k) {
      floor.order = k;
      floor.layer = uint32_t(k + 1);
      tree.AddTriangleList(MakeTreeList(floor), 0);
    }
    tree.InsertAll();
    const auto groups = CollectAll(tree, CameraAt({0.0f, 0.0f, 3000.0f}));
    ASSERT_EQ(groups.size(), 1u);
    std::vector<int32_t> orders;
    for (const auto& list : groups[0]) orders.push_back(list->Geometry().OrderNumber());
    EXPECT_EQ(orders, (std::vector<int32_t>{1, 2, 0, 1, 2}));
  }
}
