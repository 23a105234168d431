// Fitted cameras over triangle lists: the lists' corners make the box.
#include <gtest/gtest.h>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::MakePolygonList;
using pendrel::test::PolygonArgs;
using pendrel::test::Translation;

// A 10 x 10 square centred on the view axis at depth z.
std::shared_ptr<lumo::TriangleList> SquareAt(float z) {
  PolygonArgs a;
  a.width = 10;
  a.height = 10;
  a.placement = Translation(-5, -5, z);
  return MakePolygonList(a);
}

TEST(SceneBoundsOfLists, FittedCamerasFrameTheLists) {
  // Eye-space z from -290 to -60, widened by 10: near 50, far at least near + 1000.
  const lumo::LayerGroups groups{{SquareAt(-60.0f), nullptr}, {}, {SquareAt(-290.0f)}};
  lumo::SceneBounds bounds;
  const auto probe = lumo::PerspectiveViewFrustum::Construct(lumo::Matrix4(), 1.0f, 100000.0f, 1.0f, 1.0f);
  ASSERT_TRUE(lumo::ExtendSceneBounds(groups, *probe, bounds));
  EXPECT_TRUE(bounds.widened);
  EXPECT_EQ(bounds.min.z, -290.0f);
  EXPECT_EQ(bounds.max.x, 5.0f);
  // A second pass over the same lists widens nothing.
  EXPECT_FALSE(lumo::ExtendSceneBounds(groups, *probe, bounds));

  const auto camera = lumo::Camera::CreateFitted(lumo::Matrix4(), 640, 480, groups, 1.0f, true);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->FrustumRef().Near(), 50.0f);
  EXPECT_EQ(camera->FrustumRef().Far(), 1050.0f);

  const auto ortho = lumo::Camera::CreateFittedOrthographic(lumo::Matrix4(), 64, 64, groups, true);
  ASSERT_TRUE(ortho);
  const auto* o = dynamic_cast<const lumo::OrthographicViewFrustum*>(&ortho->FrustumRef());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Left(), -15.0f);
  EXPECT_EQ(o->Top(), 15.0f);
  EXPECT_EQ(o->Near(), 50.0f);
  EXPECT_EQ(o->Far(), 300.0f);
}

}  // namespace
