#include <cmath>

#include <gtest/gtest.h>

#include "siblings/project/layers/TransformationHelper.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/project/MatrixChecks.h"

namespace kavo::project {
namespace {

using testing::BuildSampleProject;
using testing::ExpectMatrixNear;
using testing::Translation;
using testing::SampleProject;

// Built here from the values the sample project sets, independently of the
// layer code: translate x rotate about z x scale x translate(-anchor).
Matrix4 Placement(float x, float y, float z, float degrees, float scale, float ax = 0.0f, float ay = 0.0f) {
  Matrix4 m;
  m.Translate(x, y, z);
  const float half = static_cast<float>(degrees * M_PI / 360.0);
  m.RotateByQuaternion(std::cos(half), 0.0f, 0.0f, std::sin(half));
  m.Scale(scale, scale, scale);
  m.Translate(-ax, -ay, 0.0f);
  return m;
}

class LayerTransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent moves in x from -20 to 80 over its first second, so that
    // reading it at the wrong time shows.
    s.parent->Properties()->KeyFrames("position")->Set(0, Point3D(-20.0f, 40.0f, 10.0f));
    s.parent->Properties()->KeyFrames("position")->Set(1000, Point3D(80.0f, 40.0f, 10.0f));
  }

  SampleProject s = BuildSampleProject();
};

TEST_F(LayerTransformTest, WorldIsTheProductOfTheParentChainAtEachLayersOwnTime) {
  // Child local 500 ms = composition 1300 ms (the child starts at frame 20 of
  // 25 fps); the parent starts at 400 ms, so it is at its local 900 ms.
  const Matrix4 grandparent = Placement(100.0f, 50.0f, 0.0f, 30.0f, 2.0f);
  const Matrix4 parent = Placement(70.0f, 40.0f, 10.0f, -45.0f, 0.5f);
  const Matrix4 child = Placement(7.0f, -3.0f, 0.0f, 30.0f, 1.5f, 2.0f, 1.0f);
  const Matrix4 origin = Translation(-960.0f, -540.0f, 0.0f);

  ExpectMatrixNear(s.child->WorldTransformationAtTime(500, *s.project, true, true, zytl::ZyID(), true),
                   grandparent * parent * child * origin);
  ExpectMatrixNear(s.child->WorldTransformationAtTime(500, *s.project, true, false, zytl::ZyID(), true),
                   grandparent * parent * child);
  ExpectMatrixNear(s.child->WorldTransformationAtTime(500, *s.project, false, true, zytl::ZyID(), true),
                   child * origin);
  ExpectMatrixNear(s.child->OriginTransformationAtTime(500, *s.project), origin);
  ExpectMatrixNear(s.child->OwnTransformationAtTime(500, *s.project, true, false), child);
  // With parents and without origin: how a layer that shows a nested
  // composition carries that composition's (centred) space.
  ExpectMatrixNear(s.child->OwnTransformationAtTime(500, *s.project, true, true), grandparent * parent * child);

  // The same through points: the picture's centre lands where the chain puts
  // the child's anchor.
  const auto centre = s.child->WorldTransformationAtTime(500, *s.project, true, true, zytl::ZyID(), true)
                          .TransformPoint(Point3D(960.0f, 540.0f, 0.0f));
  const auto expected = (grandparent * parent * child).TransformPoint(Point3D(0.0f, 0.0f, 0.0f));
  EXPECT_NEAR(centre.x, expected.x, 1e-3f);
  EXPECT_NEAR(centre.y, expected.y, 1e-3f);
  EXPECT_NEAR(centre.z, expected.z, 1e-3f);
}

// A layer's three rotations turn its points about Z first, then Y, then X
// (the order the documentation gives), measured on unit axes: a quarter
// turn about each of two axes sends an axis where only that order sends it.
TEST_F(LayerTransformTest, RotationsApplyZThenYThenX) {
  struct Case {
    float x, y, z;    // rotationX, rotationY, rotationZ in degrees
    Point3D from;     // a unit axis of the layer
    Point3D to;       // where Z, then Y, then X take it
  } cases[] = {
      {90.0f, 0.0f, 90.0f, Point3D(1.0f, 0.0f, 0.0f), Point3D(0.0f, 0.0f, 1.0f)},   // X first: (0, 1, 0)
      {0.0f, 90.0f, 90.0f, Point3D(1.0f, 0.0f, 0.0f), Point3D(0.0f, 1.0f, 0.0f)},   // Y first: (0, 0, -1)
      {90.0f, 90.0f, 0.0f, Point3D(0.0f, 0.0f, 1.0f), Point3D(1.0f, 0.0f, 0.0f)},   // X first: (0, -1, 0)
  };
  auto& p = *s.parent->Properties();
  p.SetStaticValue("scale", Scale3D(1.0, 1.0, 1.0));
  for (const Case& c : cases) {
    p.SetStaticValue("rotationX", c.x);
    p.SetStaticValue("rotationY", c.y);
    p.SetStaticValue("rotationZ", c.z);
    const Matrix4 m = s.parent->OwnTransformationAtTime(0, *s.project, false, false);
    const Point3D origin = m.TransformPoint(Point3D(0.0f, 0.0f, 0.0f));
    const Point3D moved = m.TransformPoint(c.from);
    EXPECT_NEAR(moved.x - origin.x, c.to.x, 1e-5f) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(moved.y - origin.y, c.to.y, 1e-5f) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(moved.z - origin.z, c.to.z, 1e-5f) << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(LayerTransformTest, ParentsWithoutAPictureHaveNoOriginShift) {
  // A point layer's world is its own placement times its parent's.
  ExpectMatrixNear(s.parent->WorldTransformationAtTime(0, *s.project, true, true, zytl::ZyID(), true),
                   Placement(100.0f, 50.0f, 0.0f, 30.0f, 2.0f) * Placement(-20.0f, 40.0f, 10.0f, -45.0f, 0.5f));
  ExpectMatrixNear(s.grade->OriginTransformationAtTime(0, *s.project), Translation(-960.0f, -540.0f, 0.0f));
  ExpectMatrixNear(s.camera->OriginTransformationAtTime(0, *s.project), Matrix4());
}

TEST_F(LayerTransformTest, LoopsAndMissingParentsEndTheChain) {
  // grandparent -> child closes a loop child -> parent -> grandparent -> child.
  s.grandparent->SetParentLayer(s.child->ID());
  const Matrix4 world = s.child->WorldTransformationAtTime(0, *s.project, true, false, zytl::ZyID(), true);
  ExpectMatrixNear(world, s.grandparent->OwnTransformationAtTime(800, *s.project, true, false) *
                              s.parent->OwnTransformationAtTime(400, *s.project, true, false) *
                              s.child->OwnTransformationAtTime(0, *s.project, true, false));

  const auto lone = s.main->FindLayerByID(s.effect3D->ID());
  lone->SetParentLayer(NewObjectID());
  EXPECT_TRUE(lone->HasParentLayer());
  EXPECT_EQ(lone->ParentLayer(), nullptr);
  ExpectMatrixNear(lone->WorldTransformationAtTime(0, *s.project, true, false, zytl::ZyID(), true), Matrix4());
  lone->SetParentLayer(lone->ID());
  EXPECT_FALSE(lone->HasParentLayer());
}

TEST_F(LayerTransformTest, OrientationAndAxisRotationsCombine) {
  PropertyManager& p = *s.effect3D->Properties();
  p.SetStaticValue("orientation", Orientation3D(90.0f, 0.0f, 0.0f));
  p.SetStaticValue("rotationY", 90.0f);
  const Matrix4 m = s.effect3D->LocalTransformationAtTime(0);
  // Rx(90) x Ry(90): the y rotation acts first. (1,0,0) -> (0,0,-1) -> (0,1,0).
  const auto x = m.TransformPoint(Point3D(1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(x.x, 0.0f, 1e-5f);
  EXPECT_NEAR(x.y, 1.0f, 1e-5f);
  EXPECT_NEAR(x.z, 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(s.effect3D->OpacityAtTime(0), 1.0f);
  p.SetStaticValue("opacity", 25.0f);
  EXPECT_FLOAT_EQ(s.effect3D->OpacityAtTime(0), 0.25f);
}

struct AncestorCase {
  const char* what;
  std::shared_ptr<AbstractLayer> target;
  std::shared_ptr<AbstractLayer> layer;
  TransformationHelper::ParentLink link;
  bool includeSelf;
  bool answer;
  std::vector<std::shared_ptr<AbstractLayer>> visited;
};

TEST_F(LayerTransformTest, AncestorTestWalksTheParentChain) {
  const TransformationHelper::ParentLink none;
  const AncestorCase cases[] = {
      {"grandparent of child", s.grandparent, s.child, none, false, true, {s.child, s.parent, s.grandparent}},
      {"parent of child", s.parent, s.child, none, false, true, {s.child, s.parent}},
      {"child of grandparent", s.child, s.grandparent, none, false, false, {s.grandparent}},
      {"unrelated", s.camera, s.child, none, false, false, {s.child, s.parent, s.grandparent}},
      {"self", s.child, s.child, none, false, false, {s.child, s.parent, s.grandparent}},
      {"self counted", s.child, s.child, none, true, true, {s.child}},
      {"linked for the test", s.child, s.grandparent, {s.grandparent->ID(), s.child->ID()}, false, true,
       {s.grandparent, s.child}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<zytl::ZyID> visited;
    EXPECT_EQ(TransformationHelper::TargetLayerIsAncestor(*s.project, s.main, visited, c.target->ID(), c.layer->ID(),
                                                          c.link, none, c.includeSelf),
              c.answer);
    std::vector<zytl::ZyID> expected;
    for (const auto& l : c.visited) expected.push_back(l->ID());
    EXPECT_EQ(visited, expected);
  }
}

TEST_F(LayerTransformTest, AncestorTestEndsOnLoopsAndUnknownLayers) {
  const TransformationHelper::ParentLink none;
  s.grandparent->SetParentLayer(s.child->ID());
  std::vector<zytl::ZyID> visited;
  EXPECT_FALSE(TransformationHelper::TargetLayerIsAncestor(*s.project, s.main, visited, s.camera->ID(), s.child->ID(),
                                                           none, none, false));
  EXPECT_EQ(visited.size(), 3u);

  const zytl::ZyID unknown = NewObjectID();
  visited.clear();
  EXPECT_FALSE(TransformationHelper::TargetLayerIsAncestor(*s.project, s.main, visited, s.camera->ID(), unknown, none,
                                                           none, false));
  EXPECT_EQ(visited, std::vector<zytl::ZyID>{unknown});
  visited.clear();
  EXPECT_FALSE(TransformationHelper::TargetLayerIsAncestor(*s.project, nullptr, visited, s.grandparent->ID(),
                                                           s.child->ID(), none, none, false));
}

}  // namespace
}  // namespace kavo::project
