// What a context's parameter set builds once the plug-in has described
// itself in the context: the host's own properties and controls, the clip
// and camera pickers by context, the transition's host-driven parameter and
// every parameter's control in order; then instance copies and the rescale
// guards.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ofx/params/DoubleParameter.h"
#include "ofx/params/NumericSupport.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ofx/support/ControlTree.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ScriptedHost.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;
using Node = project::AbstractPluginUITreeNode;

namespace {

// The three persistent-message labels that head every control tree built by AddHostParameters in
// these tests.
const std::vector<std::string> kMessageLabels = {
    ControlLine("Info:", "OFX_Persistant_Message_Info", Node::KindLabel, 0x62),
    ControlLine("Warning:", "OFX_Persistant_Message_Warning", Node::KindLabel, 0x62),
    ControlLine("Error:", "OFX_Persistant_Message_Error", Node::KindLabel, 0x62),
};

// Builds an expected tree: the three message labels come first, then the given lines in order.
std::vector<std::string> WithMessages(const std::vector<std::string>& rest) {
  std::vector<std::string> all = kMessageLabels;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// An expected picker for a clip: the layer picker itself, then its checkbox under the key with
// ":IgnoreInvisible" appended.
std::vector<std::string> Pickers(const std::string& label, const std::string& key) {
  return {ControlLine(label, key, Node::KindLayerPicker, 0),
          ControlLine("Ignore Invisible Layers", key + ":IgnoreInvisible", Node::KindCheckBox, 0x02)};
}

// The control tree lists, in order: the message labels, pickers for clips other than Output and
// the filter's Source, camera pickers, then the parameters. Parameters follow definition order,
// plug-in descriptors before the context's, with each child placed under its group; pages get no
// control.
TEST(AddHostParameters, HostPropertiesThenPickersThenTheParametersInDefinitionOrder) {
  ScriptedHost host;
  // Described with the plug-in.
  auto& group = host.Define(host.plugin, kOfxParamTypeGroup, "Advanced");
  ASSERT_EQ(group.SetString(kOfxPropLabel, 0, "Advanced settings"), kOfxStatOK);
  auto& blend = host.Define(host.plugin, kOfxParamTypeDouble, "Blend");
  ASSERT_EQ(blend.SetString(kOfxParamPropParent, 0, "Advanced"), kOfxStatOK);
  host.Define(host.plugin, kOfxParamTypePage, "Main");
  host.BeginContext();
  // Described in the context.
  host.Define(host.context, kOfxParamTypeBoolean, "Invert");
  auto& mode = host.Define(host.context, kOfxParamTypeChoice, "Mode");
  const char* options[] = {"Add", "Multiply"};
  ASSERT_EQ(mode.SetStringN(kOfxParamPropChoiceOption, 2, options), kOfxStatOK);
  auto& late = host.Define(host.context, kOfxParamTypeInteger, "Late");
  ASSERT_EQ(late.SetString(kOfxParamPropParent, 0, "Advanced"), kOfxStatOK);
  host.Clip("Output");
  host.Clip("Source");
  ASSERT_EQ(host.Clip("Matte").SetInt(kOfxImageClipPropOptional, 0, 1), kOfxStatOK);
  host.Clip("Depth").SetString(kOfxPropLongLabel, 0, "Depth map");
  // The camera named OfxKelvroDefaultCamera gets no picker in the expected tree, while "Eye" does.
  host.Camera("OfxKelvroDefaultCamera");
  ASSERT_EQ(host.Camera("Eye").SetInt(kOfxKelvroCameraPropOptional, 0, 0), kOfxStatOK);

  // Builds the context's host properties, clip and camera pickers, and one control per parameter.
  host.AddHostParameters(P::ContextFilter);

  std::vector<std::string> expected = WithMessages({});
  for (const auto& line : Pickers("Matte", "Matte")) expected.push_back(line);
  // A label of its own wins over the long label; a clip that must be
  // connected is starred.
  for (const auto& line : Pickers("Depth *", "Depth")) expected.push_back(line);
  // A camera picker has no IgnoreInvisible checkbox. Eye is starred because it was set as not
  // optional.
  expected.push_back(ControlLine("Eye *", "Eye", Node::KindLayerPicker, 0));
  // The group takes its kOfxPropLabel and has an empty key; it has no property of its own.
  expected.push_back(ControlLine("Advanced settings", "", Node::KindGroup, 0));
  expected.push_back(ControlLine("Blend", "Blend", Node::KindSliderFloat, 0x01, 1));
  // Late was described in the context but is parented to Advanced, so it sits under the group
  // right after Blend. Both children of Advanced carry the trailing 1 in ControlLine.
  expected.push_back(ControlLine("Late", "Late", Node::KindSliderInt, 0x01, 1));
  expected.push_back(ControlLine("Invert", "Invert", Node::KindCheckBox, 0x01));
  expected.push_back(ControlLine("Mode", "Mode", Node::KindComboBox, 0x01));
  EXPECT_EQ(ControlTree(*host.context.GetTreeRoot()), expected);

  project::PropertyManager& properties = *host.context.GetPropertyManager();
  // Property order differs from control order. The host's own keys come first, then the picker
  // keys, then the parameters' keys in definition order, so Late follows Mode. The group and the
  // page have no property.
  const std::vector<std::string> names = {"OFX_Properties_Current_ProjectSize",
                                          "OFX_Persistant_Message_Info",
                                          "OFX_Persistant_Message_Warning",
                                          "OFX_Persistant_Message_Error",
                                          "Matte",
                                          "Matte:IgnoreInvisible",
                                          "Depth",
                                          "Depth:IgnoreInvisible",
                                          "Eye",
                                          "Blend",
                                          "Invert",
                                          "Mode",
                                          "Late"};
  EXPECT_EQ(properties.PropertyNames(), names);
  // The stored project size starts at 1 x 1 and is not animatable.
  const auto size = project::StaticValueAs<project::Point2D>(properties, OFX::kProjectSizeKey);
  EXPECT_EQ(size.x, 1.0f);
  EXPECT_EQ(size.y, 1.0f);
  EXPECT_EQ(properties.PropertyType(OFX::kProjectSizeKey), project::PropertyManager::NotAnimatable);
  for (const char* key : {OFX::kPersistentMessageInfoKey, OFX::kPersistentMessageWarningKey,
                          OFX::kPersistentMessageErrorKey}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(project::StaticValueAs<std::wstring>(properties, key), L"");
    EXPECT_EQ(properties.PropertyType(key), project::PropertyManager::NotAnimatable);
    // The message keys start empty, are not animatable and have notifications turned off.
    EXPECT_FALSE(properties.AreNotificationsEnabled(key));
  }
  // A new picker holds a null ZyID, and its IgnoreInvisible checkbox starts off.
  EXPECT_TRUE(project::StaticValueAs<zytl::ZyID>(properties, "Matte").IsNull());
  EXPECT_FALSE(project::StaticValueAs<bool>(properties, "Matte:IgnoreInvisible"));
  EXPECT_EQ(properties.PropertyType("Eye"), project::PropertyManager::NotAnimatable);
  // clips is in Clip() call order: Output, Source, Matte, Depth.
  EXPECT_TRUE(host.clips[2]->HasSourcePicker());
  EXPECT_FALSE(host.clips[1]->HasSourcePicker()) << "a filter's Source feeds the effect itself";
  EXPECT_FALSE(host.clips[0]->HasSourcePicker());
}

// Every clip is made optional, so only each context's choice of main input and the Output rule
// decide who gets a picker. General takes Source as the main input, else SourceFrom, else the
// first clip that is not Output; a generator has no main input; Output never gets a picker.
TEST(AddHostParameters, WhichClipsGetPickersInEachContext) {
  const struct {
    const char* what;
    P::ContextType context;
    std::vector<std::string> clips;
    std::vector<std::string> picked;
  } cases[] = {
      {"general: Source is the main input", P::ContextGeneral, {"Source", "Mask", "Output"}, {"Mask"}},
      {"general: without Source, SourceFrom is", P::ContextGeneral, {"Mask", "SourceFrom", "Source2"},
       {"Mask", "Source2"}},
      {"general: else the first clip but Output", P::ContextGeneral, {"Output", "Input", "Extra"}, {"Extra"}},
      {"general: only Output", P::ContextGeneral, {"Output"}, {}},
      {"filter", P::ContextFilter, {"Source", "Mask", "Output"}, {"Mask"}},
      {"transition", P::ContextTransition, {"SourceFrom", "SourceTo", "Output", "Matte"}, {"Matte"}},
      {"generator", P::ContextGenerator, {"Source", "Output"}, {"Source"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedHost host;
    host.BeginContext();
    for (const auto& name : c.clips) host.Clip(name).SetInt(kOfxImageClipPropOptional, 0, 1);
    host.AddHostParameters(c.context);
    std::vector<std::string> picked;
    for (const auto& clip : host.clips) {
      // A clip reports a picker exactly when the property manager holds a property under the
      // clip's name.
      EXPECT_EQ(clip->HasSourcePicker(), host.context.GetPropertyManager()->HasProperty(clip->Name()));
      if (clip->HasSourcePicker()) picked.push_back(clip->Name());
    }
    EXPECT_EQ(picked, c.picked);
    std::vector<std::string> expected;
    for (const auto& name : c.picked)
      for (const auto& line : Pickers(name, name)) expected.push_back(line);
    // Only a transition adds the Transition slider, placed after the pickers.
    if (c.context == P::ContextTransition)
      expected.push_back(ControlLine("Transition", "Transition", Node::KindSliderFloat, 0x03));
    EXPECT_EQ(ControlTree(*host.context.GetTreeRoot()), WithMessages(expected));
  }
}

// A transition adds a Transition double that is secret and disabled and that the host owns. Writes
// to those two properties fail with kOfxStatErrBadHandle and change nothing; other properties stay
// writable.
TEST(AddHostParameters, ATransitionGetsAHiddenHostDrivenTransitionParameter) {
  ScriptedHost host;
  host.BeginContext();
  host.Define(host.context, kOfxParamTypeDouble, "Softness");
  host.AddHostParameters(P::ContextTransition);

  // The set now holds Softness plus the added Transition.
  ASSERT_EQ(host.context.Parameters().size(), 2u);
  auto& transition = host.Get<OFX::DoubleParameter>(host.context, "Transition");
  EXPECT_TRUE(transition.IsHostControlled());
  int secret = -1, enabled = -1;
  ASSERT_EQ(transition.GetInt(kOfxParamPropSecret, 0, &secret), kOfxStatOK);
  ASSERT_EQ(transition.GetInt(kOfxParamPropEnabled, 0, &enabled), kOfxStatOK);
  EXPECT_EQ(secret, 1);
  EXPECT_EQ(enabled, 0);
  // The plug-in may not show it again.
  EXPECT_EQ(transition.SetInt(kOfxParamPropSecret, 0, 0), kOfxStatErrBadHandle);
  EXPECT_EQ(transition.SetInt(kOfxParamPropEnabled, 0, 1), kOfxStatErrBadHandle);
  ASSERT_EQ(transition.GetInt(kOfxParamPropSecret, 0, &secret), kOfxStatOK);
  EXPECT_EQ(secret, 1);
  EXPECT_EQ(transition.SetString(kOfxPropLabel, 0, "Progress"), kOfxStatOK) << "its other properties stay its own";

  const std::vector<std::string> expected = WithMessages({
      ControlLine("Softness", "Softness", Node::KindSliderFloat, 0x01),
      ControlLine("Transition", "Transition", Node::KindSliderFloat, 0x03),
  });
  EXPECT_EQ(ControlTree(*host.context.GetTreeRoot()), expected);

  // Instances inherit the host's hold on it.
  host.Instantiate();
  auto& copy = host.Get<OFX::DoubleParameter>(host.Instance(), "Transition");
  EXPECT_TRUE(copy.IsHostControlled());
  EXPECT_EQ(copy.SetInt(kOfxParamPropSecret, 0, 0), kOfxStatErrBadHandle);
}

// A plug-in's own "Transition" double is taken over instead of being duplicated, and it keeps its
// own label "Mix" under the key "Transition". In a filter context the same parameter stays the
// plug-in's.
TEST(AddHostParameters, APluginsOwnTransitionParameterIsTakenOver) {
  ScriptedHost host;
  host.BeginContext();
  auto& own = host.Define(host.context, kOfxParamTypeDouble, "Transition");
  ASSERT_EQ(own.SetString(kOfxPropLabel, 0, "Mix"), kOfxStatOK);
  host.AddHostParameters(P::ContextTransition);
  ASSERT_EQ(host.context.Parameters().size(), 1u);
  EXPECT_TRUE(own.IsHostControlled());
  EXPECT_EQ(ControlTree(*host.context.GetTreeRoot()),
            WithMessages({ControlLine("Mix", "Transition", Node::KindSliderFloat, 0x03)}));

  // Other contexts leave such a parameter alone.
  ScriptedHost filter;
  filter.BeginContext();
  auto& plain = filter.Define(filter.context, kOfxParamTypeDouble, "Transition");
  filter.AddHostParameters(P::ContextFilter);
  EXPECT_FALSE(plain.IsHostControlled());
}

// A second AddHostParameters rebuilds the tree and the properties from scratch. A property added
// in between disappears, and a changed value returns to its default. The parameter count is
// unchanged.
TEST(AddHostParameters, ASecondCallStartsAfreshAndKeepsTheParameters) {
  ScriptedHost host;
  host.BeginContext();
  host.Define(host.context, kOfxParamTypeBoolean, "Invert");
  host.Clip("Mask").SetInt(kOfxImageClipPropOptional, 0, 1);
  host.AddHostParameters(P::ContextFilter);
  const auto firstRoot = host.context.GetTreeRoot();
  const auto firstTree = ControlTree(*firstRoot);
  host.context.GetPropertyManager()->CreateProperty("Stale", 1);
  host.context.GetPropertyManager()->SetStaticValue("Invert", true);

  host.AddHostParameters(P::ContextFilter);
  // A new root is made, while the earlier root still reads as it did.
  EXPECT_NE(host.context.GetTreeRoot(), firstRoot);
  EXPECT_EQ(ControlTree(*host.context.GetTreeRoot()), firstTree);
  EXPECT_EQ(ControlTree(*firstRoot), firstTree) << "a tree handed out before is left as it was";
  EXPECT_FALSE(host.context.GetPropertyManager()->HasProperty("Stale"));
  EXPECT_FALSE(project::StaticValueAs<bool>(*host.context.GetPropertyManager(), "Invert"));
  EXPECT_EQ(host.context.Parameters().size(), 1u);
}

// CreateInstanceParameters gives the instance set one copy per context parameter, in the same
// order, class and name. Each copy is owned by the instance, typed as a parameter instance and
// holds its own properties. The descriptors stay owner-less.
TEST(CreateInstanceParameters, CopiesEveryParameterWithItsOwnProperties) {
  ScriptedHost host;
  auto& gain = host.Define(host.plugin, kOfxParamTypeDouble, "gain");
  ASSERT_EQ(gain.SetString(kOfxPropLabel, 0, "Gain"), kOfxStatOK);
  host.Define(host.plugin, kOfxParamTypeString, "title");
  host.Define(host.plugin, kOfxParamTypePage, "Main");
  host.BeginContext();
  host.AddHostParameters(P::ContextFilter);
  host.Instantiate();

  OFX::ParamSet& instanceSet = host.Instance();
  EXPECT_EQ(instanceSet.GetOwnerInstance(), host.instance.get());
  ASSERT_EQ(instanceSet.Parameters().size(), host.context.Parameters().size());
  for (size_t i = 0; i < instanceSet.Parameters().size(); ++i) {
    auto& copy = dynamic_cast<OFX::Parameter&>(*instanceSet.Parameters()[i]);
    auto& descriptor = dynamic_cast<OFX::Parameter&>(*host.context.Parameters()[i]);
    SCOPED_TRACE(copy.Name());
    EXPECT_NE(&copy, &descriptor);
    EXPECT_EQ(copy.Name(), descriptor.Name());
    EXPECT_EQ(copy.GetType(), descriptor.GetType());
    EXPECT_EQ(typeid(copy), typeid(descriptor));
    EXPECT_EQ(copy.GetParamSet(), &instanceSet);
    EXPECT_EQ(copy.GetOwnerInstance(), host.instance.get());
    const char* type = nullptr;
    ASSERT_EQ(copy.GetString(kOfxPropType, 0, &type), kOfxStatOK);
    EXPECT_STREQ(type, kOfxTypeParameterInstance);
    ASSERT_EQ(descriptor.GetString(kOfxPropType, 0, &type), kOfxStatOK);
    EXPECT_STREQ(type, kOfxTypeParameter);
    EXPECT_EQ(descriptor.GetOwnerInstance(), nullptr);
  }
  // Own properties: a change to the copy leaves the descriptor alone.
  auto& copy = host.Get(instanceSet, "gain");
  ASSERT_EQ(copy.SetString(kOfxPropLabel, 0, "Level"), kOfxStatOK);
  const char* label = nullptr;
  // The label change on the instance copy reaches neither the context descriptor nor the plug-in
  // descriptor it came from.
  ASSERT_EQ(host.Get(host.context, "gain").GetString(kOfxPropLabel, 0, &label), kOfxStatOK);
  EXPECT_STREQ(label, "Gain");
  ASSERT_EQ(host.Get(host.plugin, "gain").GetString(kOfxPropLabel, 0, &label), kOfxStatOK);
  EXPECT_STREQ(label, "Gain");

  // A second copy replaces the first instead of adding to it; copying a set
  // onto itself keeps its parameters.
  instanceSet.CreateInstanceParameters(host.context, host.instance.get());
  EXPECT_EQ(instanceSet.Parameters().size(), host.context.Parameters().size());
  // Copying the set onto itself also keeps the count and the owner instance.
  instanceSet.CreateInstanceParameters(instanceSet, host.instance.get());
  EXPECT_EQ(instanceSet.Parameters().size(), host.context.Parameters().size());
  EXPECT_EQ(host.Get(instanceSet, "gain").GetOwnerInstance(), host.instance.get());
}

class RescaleGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& x = host.Define(host.plugin, kOfxParamTypeDouble, "x");
    ASSERT_EQ(x.SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedX), kOfxStatOK);
    auto& y = host.Define(host.plugin, kOfxParamTypeDouble, "y");
    ASSERT_EQ(y.SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedY), kOfxStatOK);
    host.BeginContext();
    host.AddHostParameters(P::ContextFilter);
    host.Instantiate();
    ASSERT_EQ(ParamSetValue(&host.Get(host.Instance(), "x"), 0.25), kOfxStatOK);
    ASSERT_EQ(ParamSetValue(&host.Get(host.Instance(), "y"), 0.5), kOfxStatOK);
  }

  // Reads the stored static float under the key from the host's properties, bypassing any
  // conversion a parameter read would do.
  float Stored(const char* key) { return project::StaticValueAs<float>(host.Properties(), key); }
  project::Point2D Size() { return project::StaticValueAs<project::Point2D>(host.Properties(), OFX::kProjectSizeKey); }

  ScriptedHost host;
};

// Zero, negative-zero, NaN or infinite sides, and sizes equal within float tolerance, leave both
// the stored size and the stored positions unchanged, on the context set and on the instance set
// alike.
TEST_F(RescaleGuards, SizesThatWouldLoseValuesOrChangeNothingAreIgnored) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    project::Point2D from, to;
  } cases[] = {
      {"old size zero", {0, 0}, {1920, 1080}},
      {"old width zero", {0, 1}, {1920, 1080}},
      {"new height zero", {1, 1}, {1920, 0}},
      {"new width zero", {1, 1}, {0, 1080}},
      {"new size zero", {1, 1}, {0, -0.0f}},
      {"new width not a number", {1, 1}, {nan, 1080}},
      {"new height infinite", {1, 1}, {1920, inf}},
      {"old height infinite", {1, inf}, {1920, 1080}},
      {"equal sizes", {1, 1}, {1, 1}},
      {"sizes equal within float tolerance", {1, 1}, {1.000001f, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.context.RescalePositionControls(host.effect.get(), c.from, c.to, false);
    host.Instance().RescalePositionControls(host.effect.get(), c.from, c.to, false);
    EXPECT_EQ(Size().x, 1.0f);
    EXPECT_EQ(Size().y, 1.0f);
    EXPECT_EQ(Stored("x"), 0.25f);
    EXPECT_EQ(Stored("y"), 0.5f);
  }
  // After the twenty ignored calls, the effect holds exactly two reported changes.
  EXPECT_TRUE(host.effect->ReportedChanges().size() == 2u) << "only the two sets";
}

TEST_F(RescaleGuards, ANewSizeIsStoredAndPositionsFollowIt) {
  // From 1 x 1 to 1920 x 1080 the stored values scale to 0.25 * 1920 = 480 and 0.5 * 1080 = 540.
  // Reading them through the parameter against the new size still gives 0.25 and 0.5.
  host.Instance().RescalePositionControls(host.effect.get(), {1, 1}, {1920, 1080}, false);
  EXPECT_EQ(Size().x, 1920.0f);
  EXPECT_EQ(Size().y, 1080.0f);
  EXPECT_EQ(Stored("x"), 480.0f);
  EXPECT_EQ(Stored("y"), 540.0f);
  double x = 0, y = 0;
  ASSERT_EQ(ParamGetValue(&host.Get(host.Instance(), "x"), &x), kOfxStatOK);
  ASSERT_EQ(ParamGetValue(&host.Get(host.Instance(), "y"), &y), kOfxStatOK);
  EXPECT_DOUBLE_EQ(x, 0.25);
  EXPECT_DOUBLE_EQ(y, 0.5);
  // Without an effect instance there is nowhere to store it.
  host.Instance().RescalePositionControls(nullptr, {1920, 1080}, {960, 540}, false);
  EXPECT_EQ(Size().x, 1920.0f);
}

}  // namespace
