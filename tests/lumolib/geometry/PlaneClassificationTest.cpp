/*
 * Tests the helpers that place points, a centre or a model's boxes against a plane given by a
 * normal and a point, with distances within a small tolerance counting as in the plane.
 * DivideModelBoxes reports the model's side and fills the front and back lists only when the model
 * crosses. IsDegenerateNormal rejects normals too short or not a number to define a plane.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"
#include "modules/lumo/lumolib/geometry/PlaneClassification.h"

using namespace kavo::lumo::lib;

namespace {

const Vector3 kUp(0, 0, 1);
const Point3 kOrigin(0, 0, 0);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The box of an axis-aligned block 1.5 x 3 wide from z0 to z1 (the widths
// differ so that the principal axes are the coordinate axes).
std::shared_ptr<OrientedBoundingBox> Box(float z0, float z1) {
  std::vector<OrientedBoundingBox::Point3D> corners;
  for (float x : {0.0f, 1.5f})
    for (float y : {0.0f, 3.0f})
      for (float z : {z0, z1}) corners.emplace_back(x, y, z);
  return std::make_shared<OrientedBoundingBox>(corners);
}

}  // namespace

// A normal about 1.7e-5 long counts as degenerate while 2e-5 does not; NaN counts as degenerate.
TEST(PlaneClassificationTest, DegenerateNormals) {
  struct Case {
    Vector3 normal;
    bool degenerate;
  } cases[] = {
      {{0, 0, 0}, true},
      {{0.00001f, -0.00001f, 0.00001f}, true},
      {{0.00002f, 0, 0}, false},
      {{0, 0, -1}, false},
      {{kNaN, 0, 0}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsDegenerateNormal(c.normal), c.degenerate) << c.normal.x << ' ' << c.normal.y << ' ' << c.normal.z;
}

TEST(PlaneClassificationTest, PointsBySide) {
  struct Case {
    std::vector<Point3> points;
    PlaneSide side;
  } cases[] = {
      {{}, kPlaneSideUnknown},
      {{{0, 0, 0.0005f}, {1, 0, -0.0005f}, {0, 1, 0.001f}}, kPlaneSideInPlane},
      {{{0, 0, 0.0005f}, {1, 0, 0.002f}, {0, 1, 0}}, kPlaneSideFront},
      {{{0, 0, -0.002f}, {1, 0, 0}, {0, 1, -3}}, kPlaneSideBack},
      {{{0, 0, -0.002f}, {1, 0, 0.002f}}, kPlaneSideCrossing},
  };
  // Empty gives unknown. Points within the tolerance (0.001 still is) leave the side to the
  // others: in-plane plus front gives front, and front plus back gives crossing.
  for (const Case& c : cases) EXPECT_EQ(ClassifyPoints(c.points, kUp, kOrigin), c.side);
}

TEST(PlaneClassificationTest, CentreWithinToleranceGoesIntoThePlane) {
  struct Case {
    float z;
    PlaneSide side;
  } cases[] = {
      {0.0005f, kPlaneSideInPlane},  {-0.0005f, kPlaneSideInPlane}, {0.002f, kPlaneSideFront},
      {-0.002f, kPlaneSideBack},     {kNaN, kPlaneSideInPlane},
  };
  // A NaN distance falls into the plane rather than front or back.
  for (const Case& c : cases) EXPECT_EQ(ClassifyCentre(Point3(3, -2, c.z), kUp, kOrigin), c.side) << c.z;
  // The plane's own point offsets the distance.
  EXPECT_EQ(ClassifyCentre(Point3(0, 0, 10.0015f), kUp, Point3(5, 5, 10)), kPlaneSideFront);
  // Distance is taken from the plane's point (5, 5, 10), so 10.0005 is only 0.0005 off, unlike
  // 10.0015 above.
  EXPECT_EQ(ClassifyCentre(Point3(0, 0, 10.0005f), kUp, Point3(5, 5, 10)), kPlaneSideInPlane);
}

TEST(PlaneClassificationTest, ModelBoxesBySide) {
  std::vector<std::shared_ptr<OrientedBoundingBox>> front, back;
  const auto above = Box(1, 2), below = Box(-2, -1), across = Box(-1, 1), flat = Box(0, 0.0005f);

  EXPECT_EQ(DivideModelBoxes({}, kUp, kOrigin, front, back), kPlaneSideUnknown);
  // The flat box counts as in the plane and leaves the front result of the box above unchanged.
  EXPECT_EQ(DivideModelBoxes({above, flat}, kUp, kOrigin, front, back), kPlaneSideFront);
  EXPECT_EQ(DivideModelBoxes({below}, kUp, kOrigin, front, back), kPlaneSideBack);

  ASSERT_EQ(DivideModelBoxes({above, below, across}, kUp, kOrigin, front, back), kPlaneSideCrossing);
  EXPECT_EQ(front, (std::vector<std::shared_ptr<OrientedBoundingBox>>{above, across}));
  EXPECT_EQ(back, (std::vector<std::shared_ptr<OrientedBoundingBox>>{below, across}));

  // A model lying flat in the plane is kept on the front side, not lost.
  EXPECT_EQ(DivideModelBoxes({flat}, kUp, kOrigin, front, back), kPlaneSideFront);
  // The crossing call above filled both lists; this one-sided call leaves them empty and reports
  // its side through the result alone.
  EXPECT_TRUE(front.empty());
  EXPECT_TRUE(back.empty());
}
