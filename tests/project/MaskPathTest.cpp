/*
 * Checks masks built on a motion path: their path points keep position and handles as animatable
 * properties, a mask's transformation places its path and its inverse undoes it, and layers keep
 * masks while a copied mask gets a path of its own. Square builds the fresh mask each test starts
 * from.
 */
#include <gtest/gtest.h>

#include "siblings/project/masks/Mask.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace kavo::project {
namespace {

std::shared_ptr<Mask> Square() {
  auto path = std::make_shared<MotionPath>();
  path->AddPoint(std::make_shared<PathPoint>(Point2D(0.0f, 0.0f)));
  path->AddPoint(std::make_shared<PathPoint>(Point2D(10.0f, 0.0f), Vector2D(-2.0f, 0.0f), Vector2D(2.0f, 0.0f), false));
  path->AddPoint(std::make_shared<PathPoint>(Point2D(10.0f, 10.0f)));
  // A null point is dropped, so the path ends with three points, as the first test checks.
  path->AddPoint(nullptr);
  return std::make_shared<Mask>(path);
}

TEST(MaskPathTest, PathPointsCarryAnimatablePositionAndHandles) {
  const auto mask = Square();
  const auto& points = mask->Path()->Points();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_TRUE(mask->Path()->IsClosed());
  EXPECT_TRUE(points[0]->IsLinear());
  EXPECT_FALSE(points[1]->IsLinear());
  PropertyManager& p = *points[1]->Properties();
  EXPECT_EQ(ValueAtTimeAs<Vector2D>(p, "leftHandle", 0), Vector2D(-2.0f, 0.0f));
  EXPECT_EQ(ValueAtTimeAs<Vector2D>(p, "rightHandle", 0), Vector2D(2.0f, 0.0f));
  p.KeyFrames("position")->Set(0, Point2D(10.0f, 0.0f));
  p.KeyFrames("position")->Set(200, Point2D(20.0f, 40.0f));
  // 50 ms is a quarter of the way from 0 to 200 ms: x is 10 + 0.25 x 10 = 12.5 and y is 0 + 0.25 x
  // 40 = 10.
  EXPECT_EQ(ValueAtTimeAs<Point2D>(p, "position", 50), Point2D(12.5f, 10.0f));
  // The position holds a Point2D, so asking for a Vector2D throws.
  EXPECT_THROW(ValueAtTimeAs<Vector2D>(p, "position", 0), boost::bad_get);
  EXPECT_EQ(Mask::tr("Mask"), QString("Mask"));
}

TEST(MaskPathTest, TransformationPlacesThePathAndInverseUndoesIt) {
  const auto mask = Square();
  PropertyManager& p = *mask->Properties();
  p.SetStaticValue("position", Point2D(100.0f, 50.0f));
  p.SetStaticValue("scale", Vector2D(2.0f, 3.0f));
  p.KeyFrames("rotation")->Set(0, 0.0f);
  p.KeyFrames("rotation")->Set(100, 180.0f);
  const Matrix4 m = mask->TransformationAtTime(50, false);  // 90 degrees
  // The corner (10, 0) scaled by (2, 3) is (20, 0), turned 90 degrees is (0, 20), and moved by
  // (100, 50) is (100, 70).
  const auto corner = m.TransformPoint(Point3D(10.0f, 0.0f, 0.0f));
  EXPECT_NEAR(corner.x, 100.0f, 1e-3f);
  EXPECT_NEAR(corner.y, 70.0f, 1e-3f);
  const Matrix4 round = mask->TransformationAtTime(50, true) * m;
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(round[k], Matrix4()[k], 1e-5f) << k;
  p.SetStaticValue("scale", Vector2D(0.0f, 1.0f));
  const Matrix4 flat = mask->TransformationAtTime(0, true);
  EXPECT_EQ(flat, Matrix4());  // no inverse of a flat mask: the identity
}

TEST(MaskPathTest, LayersKeepTheirMasksAndCopiesAreDeep) {
  const auto s = testing::BuildSampleProject();
  const auto mask = Square();
  mask->SetVisible(false);
  s.child->AddMask(mask);
  // Adding a null mask leaves the list at the one mask before it.
  s.child->AddMask(nullptr);
  ASSERT_EQ(s.child->Masks().size(), 1u);
  EXPECT_FALSE(s.child->Masks().front()->IsVisible());
  const Mask copy(*mask);
  EXPECT_EQ(copy.ID(), mask->ID());
  EXPECT_NE(copy.Path(), mask->Path());
  copy.Path()->Points()[0]->Properties()->SetStaticValue("position", Point2D(5.0f, 5.0f));
  EXPECT_EQ(ValueAtTimeAs<Point2D>(*mask->Path()->Points()[0]->Properties(), "position", 0), Point2D(0.0f, 0.0f));
  EXPECT_NE(Mask(nullptr).Path(), nullptr);
}

}  // namespace
}  // namespace kavo::project
