// The 2D effect adapter's rescale of positional values when the project
// size changes: points follow both ratios, registered floats the height's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "siblings/project/values/PropertyValue.h"
#include "tests/ae/AERenderFixture.h"
#include "tests/project/PropertyValuePrinting.h"

namespace {

using pendrel::test::AERenderFixture;
using Size2 = zytl::matl::ZyPoint<2, float>;

// Only "pos" gets a default that differs from its static value, so the test can see each of them
// rescaled separately.
std::shared_ptr<kavo::project::PropertyManager> RescaleProperties() {
  auto p = std::make_shared<kavo::project::PropertyManager>();
  p->CreateProperty("pos", kavo::project::Point2D(100.0f, 50.0f));
  p->SetStaticValue("pos", kavo::project::Point2D(400.0f, 300.0f));
  p->CreateProperty("radius", 20.0f);
  p->CreateProperty("angle", 45.0f);
  p->CreateProperty("count", 3);
  return p;
}

// From 1920 x 1080 to 960 x 270 the ratios are 0.5 across and 0.25 down: the static pos goes from
// (400, 300) to (200, 75), the default from (100, 50) to (50, 12.5), and the registered radius
// from 20 to 20 x 0.25 = 5.
TEST(AEAdapterRescale, PointsFollowBothRatiosScaleBasedFloatsTheHeight) {
  AERenderFixture f("ae_seqplain", 25.0, GL_RGBA8, "PENDREL_AE_RENDER_LOG", RescaleProperties());
  f.File().RegisterScaleBasedProperty("radius");
  kavo::project::PropertyManager& p = *f.Instance().Properties();
  ASSERT_TRUE(f.Effect().RescalePositionControls(&f.Instance(), Size2(1920.0f, 1080.0f), Size2(960.0f, 270.0f),
                                                 false));
  EXPECT_EQ(p.StaticValue("pos"), kavo::project::PropertyValue(kavo::project::Point2D(200.0f, 75.0f)));
  EXPECT_EQ(p.DefaultValue("pos"), kavo::project::PropertyValue(kavo::project::Point2D(50.0f, 12.5f)));
  EXPECT_EQ(p.StaticValue("radius"), kavo::project::PropertyValue(5.0f));
  // The angle float was never registered and the count is an integer, so neither changes.
  EXPECT_EQ(p.StaticValue("angle"), kavo::project::PropertyValue(45.0f));
  EXPECT_EQ(p.StaticValue("count"), kavo::project::PropertyValue(3));

  // Defaults only: the values stay.
  ASSERT_TRUE(f.Effect().RescalePositionControls(&f.Instance(), Size2(960.0f, 270.0f), Size2(1920.0f, 540.0f),
                                                 true));
  // With the last argument true, only the default moves: 960 x 270 to 1920 x 540 doubles both
  // ratios, taking (50, 12.5) to (100, 25).
  EXPECT_EQ(p.StaticValue("pos"), kavo::project::PropertyValue(kavo::project::Point2D(200.0f, 75.0f)));
  EXPECT_EQ(p.DefaultValue("pos"), kavo::project::PropertyValue(kavo::project::Point2D(100.0f, 25.0f)));

  // Equal sizes, and sizes of (0, 0): nothing changes.
  const Size2 refused[][2] = {{Size2(960.0f, 540.0f), Size2(960.0f, 540.0f)},
                              {Size2(0.0f, 0.0f), Size2(960.0f, 540.0f)},
                              {Size2(960.0f, 540.0f), Size2(0.0f, 0.0f)}};
  // Each refused pair must answer false and leave the static position as the first rescale set it.
  for (const auto& sizes : refused) {
    EXPECT_FALSE(f.Effect().RescalePositionControls(&f.Instance(), sizes[0], sizes[1], false));
    EXPECT_EQ(p.StaticValue("pos"), kavo::project::PropertyValue(kavo::project::Point2D(200.0f, 75.0f)));
  }
}

}  // namespace
