// Memory of a read project: layers that hold their properties' defaults
// cost a few KB each, not tens of KB, because alike properties share their
// name, default and range; and sharing never lets a change of one layer
// reach another.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/ScaleProjects.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "tests/support/HeapBytes.h"

namespace {

namespace project = kavo::project;

// Bound of the test (a sanitized build counts as it allocates); the
// benchmark holds the goal.
constexpr int64_t kLayerBytesBound = 12 * 1024;

TEST(ProjectLayerMemory, ALayerOfDefaultsCostsAFewKilobytes) {
  constexpr int kLayers = 20000;
  const std::string text = project::testing::WideProjectText(kLayers);
  project::ProjectFileOptions options;
  options.checkFiles = false;
  // One small read first: what is made once per process (tables, caches)
  // is not the layers' cost.
  project::ReadProjectFile(project::testing::WideProjectText(10), options);
  const int64_t before = pendrel::test::LiveHeapBytes();
  const auto read = project::ReadProjectFile(text, options);
  const int64_t held = pendrel::test::LiveHeapBytes() - before;
  size_t layers = 0;
  for (const auto& asset : read->Assets().Assets())
    if (auto composition = std::dynamic_pointer_cast<project::CompositionAsset>(asset))
      layers += composition->Layers().size();
  ASSERT_EQ(layers, static_cast<size_t>(kLayers));
  EXPECT_LT(held / kLayers, kLayerBytesBound) << held << " bytes for " << kLayers << " layers";
}

// Two managers that made the same properties: whatever one changes, the
// other keeps its own.
TEST(ProjectLayerMemory, AlikePropertiesStayIndependent) {
  auto make = [] {
    auto m = std::make_shared<project::PropertyManager>();
    m->CreateProperty("opacity", 100.0f, project::PropertyValueRange(0.0f, 100.0f));
    m->CreateProperty("position", project::Point2D(0.0f, 0.0f));
    m->CreateProperty("speed", 1.0, project::PropertyManager::NotAnimatable);
    return m;
  };
  struct Change {
    const char* name;
    std::function<void(project::PropertyManager&)> apply;
  } changes[] = {
      {"static value", [](project::PropertyManager& m) { m.SetStaticValue("opacity", 50.0f); }},
      {"default value", [](project::PropertyManager& m) { m.SetDefaultValue("opacity", 20.0f); }},
      {"range", [](project::PropertyManager& m) { m.SetRange("opacity", project::PropertyValueRange(10.0f, 90.0f)); }},
      {"keyframe", [](project::PropertyManager& m) { m.KeyFrames("opacity")->Set(0, 30.0f); }},
      {"interpolation", [](project::PropertyManager& m) { m.KeyFrames("position")->SetCanTemporallyInterpolate(false); }},
      {"notifications", [](project::PropertyManager& m) { m.DisablePropertyNotifications("opacity"); }},
      {"serialization", [](project::PropertyManager& m) { m.DisablePropertySerialization("speed"); }},
      {"spatial", [](project::PropertyManager& m) { m.SetSpatial("position", false); }},
      {"cleared", [](project::PropertyManager& m) { m.Clear(); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    auto a = make();
    auto b = make();
    const auto copy = b->Copy();
    change.apply(*a);
    for (const auto& other : {b, copy}) {
      EXPECT_EQ(boost::get<float>(other->ValueAtTime("opacity", false, 0)), 100.0f);
      EXPECT_EQ(boost::get<float>(other->DefaultValue("opacity")), 100.0f);
      EXPECT_EQ(boost::get<float>(other->Range("opacity").Minimum()), 0.0f);
      EXPECT_EQ(boost::get<float>(other->Range("opacity").Maximum()), 100.0f);
      EXPECT_TRUE(other->IsStatic("opacity"));
      EXPECT_TRUE(other->KeyFrames("position")->CanTemporallyInterpolate());
      EXPECT_TRUE(other->AreNotificationsEnabled("opacity"));
      EXPECT_TRUE(other->IsSerializationEnabled("speed"));
      EXPECT_TRUE(other->IsSpatial("position"));
      EXPECT_EQ(other->PropertyNames().size(), 3u);
    }
  }
  // A default changed after a static value was never set keeps the static
  // value at the old default.
  auto m = make();
  m->SetDefaultValue("opacity", 20.0f);
  EXPECT_EQ(boost::get<float>(m->StaticValue("opacity")), 100.0f);
  EXPECT_EQ(boost::get<float>(m->DefaultValue("opacity")), 20.0f);
  // Alike up to the last bit only: -0 is not 0, and a default of another
  // type under the same name is its own.
  auto zero = std::make_shared<project::PropertyManager>();
  auto minusZero = std::make_shared<project::PropertyManager>();
  zero->CreateProperty("x", 0.0f);
  minusZero->CreateProperty("x", -0.0f);
  EXPECT_FALSE(std::signbit(boost::get<float>(zero->DefaultValue("x"))));
  EXPECT_TRUE(std::signbit(boost::get<float>(minusZero->DefaultValue("x"))));
  auto asInt = std::make_shared<project::PropertyManager>();
  asInt->CreateProperty("x", 0);
  EXPECT_EQ(asInt->DefaultValue("x").which(), project::kInt);
}

}  // namespace
