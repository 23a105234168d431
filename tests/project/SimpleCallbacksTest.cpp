#include <gtest/gtest.h>

#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/properties/PropertyManager.h"
#include "tests/project/PropertyValuePrinting.h"

namespace kavo::project {
namespace {

TEST(SimpleCallbacks, EditsLandInTheInstancesProperties) {
  auto properties = std::make_shared<PropertyManager>();
  properties->CreateProperty("amount", 0.0f);
  properties->CreateProperty("other", 0.0f);
  EffectInstance instance(AbstractPluginInstance::KindEffect, zytl::ZyID(), nullptr, nullptr, zytl::ZyID(),
                          zytl::ZyID(), properties);
  SimpleCallbacks app;

  app.SetPropertyValue(&instance, instance.ID(), "amount", 0, 5.0f, false, false);
  EXPECT_EQ(properties->StaticValue("amount"), PropertyValue(5.0f));
  EXPECT_TRUE(properties->IsStatic("amount"));
  app.SetPropertyValue(&instance, instance.ID(), "amount", 1000, 10.0f, true, false);
  app.SetPropertyValue(&instance, instance.ID(), "amount", 2000, 20.0f, false, false);  // animated now
  EXPECT_EQ(properties->KeyFrames("amount")->Locations(), (std::vector<int>{1000, 2000}));
  app.CopyKeyFrame(&instance, "amount", 2000, "other", 500);
  EXPECT_EQ(properties->ValueAtTime("other", false, 0), PropertyValue(20.0f));
  app.SetKeyFrameTemporalInterpolationType(&instance, "amount", 1000, 3);
  EXPECT_EQ(properties->KeyFrames("amount")->Get(1000)->TemporalType(), 3);
  app.DeleteKeyFrame(&instance, "amount", 1000);
  EXPECT_EQ(properties->KeyFrames("amount")->Locations(), std::vector<int>{2000});
  app.DeleteAllKeyFrames(&instance, "amount");
  EXPECT_TRUE(properties->IsStatic("amount"));
  app.SetPropertyState(&instance, "amount", 0);
  EXPECT_EQ(app.PropertyState(&instance, "amount"), 0);
  EXPECT_EQ(app.PropertyState(&instance, "other"), 1);
  app.PluginsLoaded();
  EXPECT_EQ(app.PluginsLoadedCount(), 1);
  EXPECT_EQ(app.ContextMenu("A|B"), -1);
  EXPECT_EQ(app.Calls().front(), "SetPropertyValue(00000000-0000-0000-0000-000000000000, amount, 0, nokey, 0)");
  EXPECT_EQ(app.Calls().size(), 12u);
}

}  // namespace
}  // namespace kavo::project
