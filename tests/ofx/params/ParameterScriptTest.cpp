// A scripted plug-in: it defines parameters and sets their properties while
// it describes, the host copies them into a context and an instance, and the
// plug-in then writes and reads values and keys at OpenFX times. The edits
// reach the project directly, or through the application while it records
// the instance's edits.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ofx/params/CustomParameter.h"
#include "ofx/params/GroupParameter.h"
#include "ofx/params/PageParameter.h"
#include "ofx/params/PushButtonParameter.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ParamWorld.h"
#include "tests/ofx/support/TestIntParameter.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;

namespace {

using Changes = std::vector<std::pair<std::string, project::ChangeReason>>;

// Every test starts from the same description: a page listing two children, a labelled group, an
// int with default 5 under that group, a custom text parameter with default "none" that does not
// evaluate on change, and a push button, all instantiated.
class ScriptedPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Describe: what a plug-in does through paramDefine and the property
    // suite.
    auto page = world.Define<OFX::PageParameter>("Main");
    const char* children[] = {"Blur Amount", "Notes"};
    // The page names its children by parameter name; they only need to match the names given in
    // Define.
    ASSERT_EQ(page->SetStringN(kOfxParamPropPageChild, 2, children), kOfxStatOK);
    auto group = world.Define<OFX::GroupParameter>("Advanced");
    ASSERT_EQ(group->SetString(kOfxPropLabel, 0, "Advanced settings"), kOfxStatOK);
    auto amount = world.Define<TestIntParameter>("Blur Amount");
    amount->defaultValue = 5;
    ASSERT_EQ(amount->SetString(kOfxParamPropParent, 0, "Advanced"), kOfxStatOK);
    ASSERT_EQ(amount->SetString(kOfxParamPropHint, 0, "How far to blur"), kOfxStatOK);
    auto notes = world.Define<OFX::CustomParameter>("Notes");
    ASSERT_EQ(notes->SetString(kOfxParamPropDefault, 0, "none"), kOfxStatOK);
    // Turning off evaluate-on-change is later seen as disabled notifications on the project
    // property.
    ASSERT_EQ(notes->SetInt(kOfxParamPropEvaluateOnChange, 0, 0), kOfxStatOK);
    world.Define<OFX::PushButtonParameter>("Reset");
    world.Instantiate();
  }

  // The project changes the effect has reported so far, as key and change-reason pairs, in the
  // order they happened.
  Changes ReportedChanges() const { return world.effect->ReportedChanges(); }

  ParamWorld world;
};

TEST_F(ScriptedPlugin, DescriptionsReachTheInstanceAndTheProject) {
  auto& amount = world.Get<TestIntParameter>("Blur Amount");
  const char* type = nullptr;
  ASSERT_EQ(amount.GetString(kOfxPropType, 0, &type), kOfxStatOK);
  // The instance and the context copy answer with different type strings, so each copy sets its
  // own type rather than inheriting the descriptor's.
  EXPECT_STREQ(type, kOfxTypeParameterInstance);
  ASSERT_EQ(world.ContextParameter<TestIntParameter>("Blur Amount").GetString(kOfxPropType, 0, &type), kOfxStatOK);
  EXPECT_STREQ(type, kOfxTypeParameter);
  const char* hint = nullptr;
  ASSERT_EQ(amount.GetString(kOfxParamPropHint, 0, &hint), kOfxStatOK);
  EXPECT_STREQ(hint, "How far to blur");
  // The plug-in's 0 survives both copies.
  int evaluate = -1;
  ASSERT_EQ(world.Get<OFX::CustomParameter>("Notes").GetInt(kOfxParamPropEvaluateOnChange, 0, &evaluate), kOfxStatOK);
  EXPECT_EQ(evaluate, 0);
  // The 0 set on the descriptor reached the project: notifications for "Notes" are off.
  EXPECT_FALSE(world.Properties().AreNotificationsEnabled("Notes"));
  int count = 0;
  ASSERT_EQ(world.Get<OFX::PageParameter>("Main").GetDimension(kOfxParamPropPageChild, &count), kOfxStatOK);
  EXPECT_EQ(count, 2);

  // Keys made from the names, defaults as described.
  EXPECT_EQ(project::StaticValueAs<int>(world.Properties(), "Blur_20Amount"), 5);
  EXPECT_EQ(project::StaticValueAs<std::wstring>(world.Properties(), "Notes"), L"none");
  EXPECT_FALSE(project::StaticValueAs<bool>(world.Properties(), "Reset"));
  // The group and the page make no project property, only the value-holding parameters do.
  EXPECT_FALSE(world.Properties().HasProperty("Advanced"));
  EXPECT_FALSE(world.Properties().HasProperty("Main"));
}

TEST_F(ScriptedPlugin, ValuesAndKeysAtOpenFXTimesGoStraightIntoTheProject) {
  auto& amount = world.Get<TestIntParameter>("Blur Amount");
  auto& properties = world.Properties();
  // paramSetValue on a static parameter: its static value.
  ASSERT_EQ(ParamSetValue(&amount, 9), kOfxStatOK);
  // With no keys yet, a plain set changes the static value and the property stays static.
  EXPECT_EQ(project::StaticValueAs<int>(properties, "Blur_20Amount"), 9);
  EXPECT_TRUE(properties.IsStatic("Blur_20Amount"));
  // paramSetValueAtTime on an animatable one: keys at 25 frames per second.
  ASSERT_EQ(ParamSetValueAtTime(&amount, 1.0, 10), kOfxStatOK);
  ASSERT_EQ(ParamSetValueAtTime(&amount, 3.0, 30), kOfxStatOK);
  // OpenFX times count frames; at 25 frames per second one frame lasts 40, so time 1.0 keys at 40
  // and 3.0 keys at 120, in the units the application uses for key locations.
  EXPECT_EQ(properties.KeyFrames("Blur_20Amount")->Locations(), (std::vector<int>{40, 120}));
  int value = 0;
  ASSERT_EQ(ParamGetValueAtTime(&amount, 2.0, &value), kOfxStatOK);
  // Linear between the keys: time 2.0 lies halfway between 10 at 1.0 and 30 at 3.0, giving 20.
  EXPECT_EQ(value, 20) << "halfway between the keys";
  // A plain set on an animated parameter sets the key at the action's time.
  {
    // While this action object is alive, plain sets and gets use its time, 3.0; the block limits
    // that to the two calls inside it.
    auto action = world.instance->BeginPluginAction(world.effect.get(), kOfxActionInstanceChanged, 3.0, false);
    ASSERT_EQ(ParamSetValue(&amount, 33), kOfxStatOK);
    int now = 0;
    ASSERT_EQ(ParamGetValue(&amount, &now), kOfxStatOK);
    EXPECT_EQ(now, 33);
  }
  // The set inside the action replaced the key at 120 instead of adding one, so there are still
  // two keys.
  EXPECT_EQ(properties.KeyFrames("Blur_20Amount")->Locations(), (std::vector<int>{40, 120}));
  unsigned int keys = 0;
  ASSERT_EQ(amount.GetNumKeys(&keys), kOfxStatOK);
  EXPECT_EQ(keys, 2u);
  double time = 0;
  ASSERT_EQ(amount.GetKeyTime(1, &time), kOfxStatOK);
  // Key times come back in OpenFX time: the second key, at 120, reads as 3.0.
  EXPECT_EQ(time, 3.0);

  auto& notes = world.Get<OFX::CustomParameter>("Notes");
  ASSERT_EQ(ParamSetValueAtTime(&notes, 2.0, "later"), kOfxStatOK);
  char* text = nullptr;
  ASSERT_EQ(ParamGetValueAtTime(&notes, 2.0, &text), kOfxStatOK);
  EXPECT_STREQ(text, "later");

  // Every edit was a direct one.
  const Changes expected = {{"Blur_20Amount", 0}, {"Blur_20Amount", 0}, {"Blur_20Amount", 0},
                            {"Blur_20Amount", 0}, {"Notes", 0}};
  EXPECT_EQ(ReportedChanges(), expected);
  // With no application link, nothing went through the application's callbacks.
  EXPECT_TRUE(world.callbacks.Calls().empty());
}

TEST_F(ScriptedPlugin, WhileTheApplicationRecordsEditsTheyGoThroughItsCallbacks) {
  world.LinkToApplication();
  auto& amount = world.Get<TestIntParameter>("Blur Amount");
  // The notification runs inside a parameter-edit guard of the instance.
  std::vector<int> editsDuringNotification;
  // Records the instance's plug-in edit count each time a change is reported, to show the report
  // arrives while the edit is still counted as in progress.
  world.effect->SetChangeListener([&](const std::string&, project::ChangeReason) {
    editsDuringNotification.push_back(world.instance->PluginParamEditCount(false));
  });
  ASSERT_EQ(ParamSetValueAtTime(&amount, 1.0, 12), kOfxStatOK);
  ASSERT_EQ(ParamSetValue(&amount, 4), kOfxStatOK);
  const std::string id = world.effect->ID().ToString();
  // The first call sets a key at 40 (time 1.0); the second is the plain set, sent as "nokey" at
  // location 0 because no action supplies a time.
  const std::vector<std::string> calls = {"SetPropertyValue(" + id + ", Blur_20Amount, 40, key, 0)",
                                          "SetPropertyValue(" + id + ", Blur_20Amount, 0, nokey, 0)"};
  EXPECT_EQ(world.callbacks.Calls(), calls);
  // The application applied both: a key at 40 ms, and a plain set on an
  // animated property keys at the action time (0).
  EXPECT_EQ(world.Properties().KeyFrames("Blur_20Amount")->Locations(), (std::vector<int>{0, 40}));
  int value = 0;
  ASSERT_EQ(ParamGetValueAtTime(&amount, 1.0, &value), kOfxStatOK);
  EXPECT_EQ(value, 12);
  // Edits made through the application are reported with reason 3, not the 0 of direct edits.
  const Changes expected = {{"Blur_20Amount", 3}, {"Blur_20Amount", 3}};
  EXPECT_EQ(ReportedChanges(), expected);
  EXPECT_EQ(editsDuringNotification, (std::vector<int>{1, 1}));
  // Both notifications saw a count of 1, and the count is back to 0 once the edits are done.
  EXPECT_EQ(world.instance->PluginParamEditCount(false), 0);

  // An inactive link: straight into the project again.
  world.link.SetActive(false);
  ASSERT_EQ(ParamSetValueAtTime(&amount, 2.0, 20), kOfxStatOK);
  EXPECT_EQ(world.callbacks.Calls().size(), 2u);
  EXPECT_EQ(ReportedChanges().back(), (std::pair<std::string, project::ChangeReason>("Blur_20Amount", 0)));
}

TEST_F(ScriptedPlugin, AWriteWhileTheApplicationAppliesItsOwnChangeIsRefused) {
  auto& amount = world.Get<TestIntParameter>("Blur Amount");
  // While the manager reports any of these reasons, a plug-in write is refused, both directly and,
  // below, through an active application link; the value stays at its default 5 and nothing is
  // reported.
  for (project::ChangeReason reason : {1, 2, 3, 5}) {
    world.manager.changeReason = reason;
    EXPECT_EQ(ParamSetValue(&amount, 50), kOfxStatErrBadHandle) << reason;
  }
  world.LinkToApplication();
  world.manager.changeReason = 2;
  EXPECT_EQ(ParamSetValueAtTime(&amount, 1.0, 50), kOfxStatErrBadHandle);
  EXPECT_TRUE(world.callbacks.Calls().empty());
  EXPECT_TRUE(ReportedChanges().empty());
  EXPECT_EQ(project::StaticValueAs<int>(world.Properties(), "Blur_20Amount"), 5);
  // Only with reason 0 does the same write succeed.
  world.manager.changeReason = 0;
  EXPECT_EQ(ParamSetValue(&amount, 50), kOfxStatOK);
}

// Context copies are descriptors with no owning effect instance, so every value, key and copy call
// on them fails with kOfxStatErrUnknown, which differs from the kOfxStatErrBadHandle that
// value-less kinds give on an instance.
TEST_F(ScriptedPlugin, DescriptorsHaveNoEffectInstance) {
  auto& amount = world.ContextParameter<TestIntParameter>("Blur Amount");
  int value = 0;
  EXPECT_EQ(ParamGetValue(&amount, &value), kOfxStatErrUnknown);
  EXPECT_EQ(ParamSetValue(&amount, 1), kOfxStatErrUnknown);
  EXPECT_EQ(ParamSetValueAtTime(&amount, 1.0, 1), kOfxStatErrUnknown);
  unsigned int keys = 0;
  EXPECT_EQ(amount.GetNumKeys(&keys), kOfxStatErrUnknown);
  EXPECT_EQ(amount.DeleteKey(0.0), kOfxStatErrUnknown);
  EXPECT_EQ(amount.DeleteAllKeys(), kOfxStatErrUnknown);
  EXPECT_EQ(amount.CopyFrom(&world.Get<TestIntParameter>("Blur Amount"), 0, nullptr), kOfxStatErrUnknown);
  char* text = nullptr;
  EXPECT_EQ(ParamGetValue(&world.ContextParameter<OFX::CustomParameter>("Notes"), &text), kOfxStatErrUnknown);
  EXPECT_EQ(amount.GetOwnerInstance(), nullptr);
  // Both the owner instance and the effect instance are null on the descriptor, which is what the
  // refusals above come from.
  EXPECT_EQ(amount.GetEffectInstance(), nullptr);
}

}  // namespace
