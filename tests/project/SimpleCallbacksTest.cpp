/*
 * Checks SimpleCallbacks, which applies a plug-in instance's callback requests to property
 * managers, layers and compositions and logs each call as text in Calls(). The first test works on
 * a bare EffectInstance. The fixture tests give the application the sample project, so an
 * identifier can name a layer, a nested layer or a clip. They check that writes land on that
 * object, that values of another alternative and impossible layer edits throw
 * std::invalid_argument or std::out_of_range with nothing changed, and that each edit is logged
 * with its arguments.
 */
#include <gtest/gtest.h>

#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/project/PropertyValuePrinting.h"

namespace kavo::project {
namespace {

TEST(SimpleCallbacks, EditsLandInTheInstancesProperties) {
  auto properties = std::make_shared<PropertyManager>();
  properties->CreateProperty("amount", 0.0f);
  properties->CreateProperty("other", 0.0f);
  // The instance shares this manager by shared pointer, so the test reads the instance's edits
  // through its own handle.
  EffectInstance instance(AbstractPluginInstance::KindEffect, zytl::ZyID(), nullptr, nullptr, zytl::ZyID(),
                          zytl::ZyID(), properties);
  SimpleCallbacks app;

  // The arguments are the instance, a target id, the name, a time, the value and a flag that makes
  // a key when set; with the flag off on an unkeyed property, the value becomes static.
  app.SetPropertyValue(&instance, instance.ID(), "amount", 0, 5.0f, false, false);
  EXPECT_EQ(properties->StaticValue("amount"), PropertyValue(5.0f));
  EXPECT_TRUE(properties->IsStatic("amount"));
  app.SetPropertyValue(&instance, instance.ID(), "amount", 1000, 10.0f, true, false);
  app.SetPropertyValue(&instance, instance.ID(), "amount", 2000, 20.0f, false, false);  // animated now
  EXPECT_EQ(properties->KeyFrames("amount")->Locations(), (std::vector<int>{1000, 2000}));
  // The copy puts the 20 from time 2000 at time 500 on "other"; with that single key, "other"
  // reads 20 at any time, 0 included.
  app.CopyKeyFrame(&instance, "amount", 2000, "other", 500);
  EXPECT_EQ(properties->ValueAtTime("other", false, 0), PropertyValue(20.0f));
  app.SetKeyFrameTemporalInterpolationType(&instance, "amount", 1000, 3);
  EXPECT_EQ(properties->KeyFrames("amount")->Get(1000)->TemporalType(), 3);
  app.DeleteKeyFrame(&instance, "amount", 1000);
  EXPECT_EQ(properties->KeyFrames("amount")->Locations(), std::vector<int>{2000});
  app.DeleteAllKeyFrames(&instance, "amount");
  // Removing every key leaves the property static again.
  EXPECT_TRUE(properties->IsStatic("amount"));
  app.SetPropertyState(&instance, "amount", 0);
  EXPECT_EQ(app.PropertyState(&instance, "amount"), 0);
  // A property never given a state reads 1.
  EXPECT_EQ(app.PropertyState(&instance, "other"), 1);
  app.PluginsLoaded();
  EXPECT_EQ(app.PluginsLoadedCount(), 1);
  EXPECT_EQ(app.ContextMenu("A|B"), -1);
  // The entry shows the null id the instance was made with, the time, and nokey for a static
  // write.
  EXPECT_EQ(app.Calls().front(), "SetPropertyValue(00000000-0000-0000-0000-000000000000, amount, 0, nokey, 0)");
  // The twelve calls above, the PropertyState and ContextMenu queries included, give twelve
  // entries; PluginsLoadedCount adds none.
  EXPECT_EQ(app.Calls().size(), 12u);
}

// An effect on the sample project's child layer, with a "position" of its
// own so that a write to the wrong object shows.
class SimpleCallbacksOnAProject : public ::testing::Test {
 protected:
  // SetUp runs after the members below are built, so the properties are created on the manager the
  // instance already holds.
  void SetUp() override {
    properties->CreateProperty("position", Point3D(0, 0, 0));
    properties->CreateProperty("amount", 0.0f);
    properties->CreateProperty("label", std::wstring(L""));
    // The project is where the identifiers of layers and clips are looked up.
    app.SetProject(s.project);
  }

  // Members are built in declaration order: s and properties must come before instance, whose
  // initializer reads s.child and s.main and takes properties.
  testing::SampleProject s = testing::BuildSampleProject();
  std::shared_ptr<PropertyManager> properties = std::make_shared<PropertyManager>();
  EffectInstance instance{AbstractPluginInstance::KindEffect, NewObjectID(), nullptr, nullptr, s.child->ID(),
                          s.main->ID(), properties};
  SimpleCallbacks app;
};

TEST_F(SimpleCallbacksOnAProject, PropertyWritesGoToTheObjectTheIdentifierNames) {
  const Point3D moved(5, 6, 7);
  // The parent layer's own position changes, while the instance's position of the same name stays
  // at the origin.
  app.SetPropertyValue(&instance, s.parent->ID(), "position", 0, moved, false, false);
  EXPECT_EQ(s.parent->Properties()->StaticValue("position"), PropertyValue(moved));
  EXPECT_EQ(properties->StaticValue("position"), PropertyValue(Point3D(0, 0, 0)));

  app.SetPropertyValue(&instance, s.inner->ID(), "opacity", 100, 25.0f, true, false);  // a nested composition's layer
  EXPECT_EQ(s.inner->Properties()->KeyFrames("opacity")->Locations(), std::vector<int>{100});
  app.SetPropertyValue(&instance, s.videoClip->ID(), "position", 0, Point2D(3, 4), false, false);
  EXPECT_EQ(s.videoClip->Properties()->StaticValue("position"), PropertyValue(Point2D(3, 4)));
  app.SetPropertyValue(&instance, s.audioClip->ID(), "volume", 0, -6.0f, false, false);
  EXPECT_EQ(s.audioClip->Properties()->StaticValue("volume"), PropertyValue(-6.0f));

  // The instance itself, by its own or the null identifier.
  app.SetPropertyValue(&instance, instance.ID(), "position", 0, moved, false, false);
  // The null identifier addresses the instance itself, just as its own id does.
  app.SetPropertyValue(&instance, zytl::ZyID(), "amount", 0, 2.0f, false, false);
  EXPECT_EQ(properties->StaticValue("position"), PropertyValue(moved));
  EXPECT_EQ(properties->StaticValue("amount"), PropertyValue(2.0f));

  // An object that is not there is an error, and nothing is written.
  EXPECT_THROW(app.SetPropertyValue(&instance, NewObjectID(), "amount", 0, 9.0f, false, false), std::invalid_argument);
  // s.main names a composition, not a layer or clip, so it is refused like an unknown id, and the
  // earlier 2.0 stays.
  EXPECT_THROW(app.SetPropertyValue(&instance, s.main->ID(), "amount", 0, 9.0f, false, false), std::invalid_argument);
  EXPECT_EQ(properties->StaticValue("amount"), PropertyValue(2.0f));
}

TEST_F(SimpleCallbacksOnAProject, ValuesOfAnotherAlternativeAreRefusedWithNothingWritten) {
  // Each write offers an int or a double where a float is stored, or copies a string key onto a
  // float property.
  const struct {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"static", [&] { app.SetPropertyValue(&instance, instance.ID(), "amount", 0, 1, false, false); }},
      {"key", [&] { app.SetPropertyValue(&instance, instance.ID(), "amount", 0, 1.0, true, false); }},
      {"layer key", [&] { app.SetPropertyValue(&instance, s.child->ID(), "rotationZ", 500, 1.0, true, false); }},
      {"copied key", [&] { app.CopyKeyFrame(&instance, "label", 40, "amount", 40); }},
  };
  // This key is set before the loop; the lambdas capture by reference, so the copy case sees it.
  properties->KeyFrames("label")->Set(40, std::wstring(L"text"));
  const auto childKeys = s.child->Properties()->KeyFrames("rotationZ")->Locations();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.write(), std::invalid_argument);
    // After each refusal, amount is still static at 0 and the child's rotationZ keys are as
    // before.
    EXPECT_TRUE(properties->IsStatic("amount"));
    EXPECT_EQ(ValueAtTimeAs<float>(*properties, "amount", 40), 0.0f);
    EXPECT_EQ(s.child->Properties()->KeyFrames("rotationZ")->Locations(), childKeys);
  }
}

TEST_F(SimpleCallbacksOnAProject, AddedLayersJoinTheComposition) {
  const auto layer = PointLayer::Create(L"Tracker");
  app.AddLayerToComposition(&instance, s.main, layer);
  // The layer is found in Main and knows Main as its parent.
  EXPECT_EQ(s.main->FindLayerByID(layer->ID()), layer);
  EXPECT_EQ(layer->ParentComposition(), s.main);
  EXPECT_EQ(app.Calls().back(), "AddLayerToComposition(" + layer->ID().ToString() + ")");
  // Refusals are errors, so a caller does not report a layer that is not there.
  EXPECT_THROW(app.AddLayerToComposition(&instance, s.nested, layer), std::invalid_argument);  // in Main already
  EXPECT_THROW(app.AddLayerToComposition(&instance, nullptr, PointLayer::Create(L"x")), std::invalid_argument);
  EXPECT_THROW(app.AddLayerToComposition(&instance, s.main, nullptr), std::invalid_argument);
  // The refused add left the nested composition without the layer.
  EXPECT_EQ(s.nested->FindLayerByID(layer->ID()), nullptr);
}

// The layer edits land on the layer and its composition and are logged with
// their arguments; refusals throw with nothing changed.
TEST_F(SimpleCallbacksOnAProject, LayerEditsApplyToTheLayerAndAreLogged) {
  const std::string child = s.child->ID().ToString();
  const std::string grade = s.grade->ID().ToString();
  // After these calls, grade runs from frame 2 to frame 11.
  app.SetLayerStartFrame(&instance, s.grade, 2);
  app.SetLayerEndFrame(&instance, s.grade, 11);
  EXPECT_EQ(s.grade->StartFrame(), 2);
  EXPECT_EQ(s.grade->EndFrame(), 11);
  app.SetLayer3D(&instance, s.grade, true);
  EXPECT_TRUE(s.grade->Is3D());
  app.SetLayerVisible(&instance, s.grade, false);
  EXPECT_FALSE(s.grade->IsVisible());
  app.RenameLayer(&instance, s.grade, L"Gr\u00e4de");
  EXPECT_EQ(s.grade->Name(), L"Gr\u00e4de");
  app.SetLayerParent(&instance, s.grade, s.child);
  EXPECT_EQ(s.grade->ParentLayerID(), s.child->ID());
  app.MoveLayerToIndex(&instance, s.main, s.grade, 0);
  EXPECT_EQ(s.main->Layers().front(), s.grade);
  app.DeleteLayer(&instance, s.main, s.grade);
  EXPECT_EQ(s.main->FindLayerByID(s.grade->ID()), nullptr);
  // Calls holds exactly the eight edits, so SetProject in SetUp adds no entry; the new name is
  // logged as UTF-8.
  EXPECT_EQ(app.Calls(), (std::vector<std::string>{
                             "SetLayerStartFrame(" + grade + ", 2)", "SetLayerEndFrame(" + grade + ", 11)",
                             "SetLayer3D(" + grade + ", 1)", "SetLayerVisible(" + grade + ", 0)",
                             "RenameLayer(" + grade + ", Gr\xc3\xa4" "de)", "SetLayerParent(" + grade + ", " + child + ")",
                             "MoveLayerToIndex(" + grade + ", 0)", "DeleteLayer(" + grade + ")"}));

  // child <- parent <- grandparent: making the grandparent the child's child
  // would close a loop.
  EXPECT_THROW(app.SetLayerParent(&instance, s.grandparent, s.child), std::invalid_argument);
  EXPECT_FALSE(s.grandparent->HasParentLayer());
  EXPECT_THROW(app.SetLayerParent(&instance, s.child, s.inner), std::invalid_argument);  // another composition
  EXPECT_EQ(s.child->ParentLayerID(), s.parent->ID());
  const auto before = s.main->Layers();
  // An index equal to the layer count is one past the end, so it is out of range.
  EXPECT_THROW(app.MoveLayerToIndex(&instance, s.main, s.child, static_cast<int>(before.size())), std::out_of_range);
  // grade was deleted above, so moving or deleting it again is refused.
  EXPECT_THROW(app.MoveLayerToIndex(&instance, s.main, s.grade, 0), std::invalid_argument);  // deleted
  EXPECT_THROW(app.DeleteLayer(&instance, s.main, s.grade), std::invalid_argument);
  EXPECT_THROW(app.SetLayer3D(&instance, nullptr, true), std::invalid_argument);
  // None of the refusals changed Main's layer order.
  EXPECT_EQ(s.main->Layers(), before);
  // A null parent detaches the layer from its parent.
  app.SetLayerParent(&instance, s.child, nullptr);
  EXPECT_FALSE(s.child->HasParentLayer());
}

// What the host's point-layer and transform callbacks do through the
// application: make a point layer, hand it over, then key another layer's
// transform by its identifier.
TEST_F(SimpleCallbacksOnAProject, APointLayerMadeAndKeyedThroughTheApplication) {
  const auto tracker = PointLayer::Create(L"Tracker");
  // The tracker spans the child layer's frames.
  tracker->SetFrames(s.child->StartFrame(), s.child->EndFrame());
  // Two keys, at 0 ms and 400 ms, for position, rotationZ and scale.
  for (const auto& [time, x] : {std::pair{0, 10.0f}, std::pair{400, 30.0f}}) {
    tracker->Properties()->KeyFrames("position")->Set(time, Point3D(x, 2 * x, 0));
    tracker->Properties()->KeyFrames("rotationZ")->Set(time, x / 10);
    tracker->Properties()->KeyFrames("scale")->Set(time, Scale3D(2, 2, 2));
  }
  app.AddLayerToComposition(&instance, s.main, tracker);
  ASSERT_EQ(s.main->FindLayerByID(tracker->ID()), tracker);

  for (const auto& [time, x] : {std::pair{0, 1.0f}, std::pair{400, 3.0f}}) {
    // Keys go onto the grandparent layer by its id; at the midpoint, 200 ms, they interpolate to
    // (2, 2, 0) and a rotation of 2.
    app.SetPropertyValue(&instance, s.grandparent->ID(), "position", time, Point3D(x, x, 0), true, false);
    app.SetPropertyValue(&instance, s.grandparent->ID(), "rotationZ", time, x, true, false);
    app.SetPropertyValue(&instance, s.grandparent->ID(), "scale", time, Scale3D(x, x, x), true, false);
  }
  const PropertyManager& target = *s.grandparent->Properties();
  EXPECT_EQ(ValueAtTimeAs<Point3D>(target, "position", 200), Point3D(2, 2, 0));
  EXPECT_EQ(ValueAtTimeAs<float>(target, "rotationZ", 200), 2.0f);
  EXPECT_EQ(target.KeyFrames("scale")->Locations(), (std::vector<int>{0, 400}));
  // The tracker's own keys interpolate the same way: x from 10 to 30 gives 20 at 200 ms, and y =
  // 2x gives 40.
  EXPECT_EQ(ValueAtTimeAs<Point3D>(*tracker->Properties(), "position", 200), Point3D(20, 40, 0));
  // No write reached the instance's own position.
  EXPECT_TRUE(properties->IsStatic("position"));
}

}  // namespace
}  // namespace kavo::project
