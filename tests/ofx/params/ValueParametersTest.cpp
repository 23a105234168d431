// String, choice, boolean and colour parameters: their controls, the values
// they store and read back, the project's linear-light setting, colour
// integrals over frames, and what they answer without an effect instance.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ofx/params/BooleanParameter.h"
#include "ofx/params/ChoiceParameter.h"
#include "ofx/params/ColourRGBAParameter.h"
#include "ofx/params/ColourRGBParameter.h"
#include "ofx/params/CustomParameter.h"
#include "ofx/params/StringParameter.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "tests/ofx/support/ControlTree.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ScriptedHost.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;
using Node = project::AbstractPluginUITreeNode;

namespace {

// The control a parameter built under the context's root.
std::shared_ptr<Node> ControlOf(ScriptedHost& host, const std::string& key) {
  // Only the direct children of the tree root are searched, and null comes back when none matches.
  // A name is compared as the control stores it, which need not be the parameter's key: "Blend
  // Mode" is found as "Blend_20Mode" below.
  for (const auto& child : host.context.GetTreeRoot()->Children())
    if (child->Name() == key) return child;
  return nullptr;
}

TEST(StringParameter, TheControlFollowsTheMode) {
  // A null mode means the mode property is never set, so the row checks the default.
  const struct {
    const char* mode;
    bool control;
    Node::NodeKind kind;
  } cases[] = {
      {nullptr, true, Node::KindString},
      {kOfxParamStringIsSingleLine, true, Node::KindString},
      {kOfxParamStringIsMultiLine, true, Node::KindMultiLineString},
      {kOfxParamStringIsFilePath, true, Node::KindFilePicker},
      {kOfxParamStringIsDirectoryPath, true, Node::KindDirectoryPicker},
      {kOfxParamStringIsLabel, true, Node::KindLabel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode == nullptr ? "default" : c.mode);
    // A fresh host for each row, so the mode set in one row cannot carry into the next.
    ScriptedHost host;
    auto& text = host.Define<OFX::StringParameter>(host.plugin, kOfxParamTypeString, "Text");
    if (c.mode != nullptr) {
      ASSERT_EQ(text.SetString(kOfxParamPropStringMode, 0, c.mode), kOfxStatOK);
    }
    // The UTF-8 default is set here and checked later in the property manager as the matching wide
    // string.
    ASSERT_EQ(text.SetString(kOfxParamPropDefault, 0, "h\xC3\xA9llo"), kOfxStatOK);
    host.BeginContext();
    host.AddHostParameters(P::ContextFilter);
    // The control is built by AddHostParameters alone; no instance is needed for it to exist.
    const auto control = ControlOf(host, "Text");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->NodeType(), c.kind);
    EXPECT_EQ(control->Flags(), 0x01);
    EXPECT_EQ(project::StaticValueAs<std::wstring>(*host.context.GetPropertyManager(), "Text"), L"h\u00e9llo");
  }
  // A mode the host does not know is refused by the property itself.
  ScriptedHost host;
  auto& text = host.Define<OFX::StringParameter>(host.plugin, kOfxParamTypeString, "Text");
  // The refused mode leaves the property at its single-line default.
  EXPECT_EQ(text.SetString(kOfxParamPropStringMode, 0, "OfxParamStringIsRichText"), kOfxStatErrValue);
  EXPECT_EQ(text.StringMode(), P::StringIsSingleLine);
}

TEST(StringParameter, AFilePickerOpensWhenThePathMustExist) {
  for (int mustExist : {1, 0}) {
    SCOPED_TRACE(mustExist);
    ScriptedHost host;
    auto& path = host.Define(host.plugin, kOfxParamTypeString, "Path");
    ASSERT_EQ(path.SetString(kOfxParamPropStringMode, 0, kOfxParamStringIsFilePath), kOfxStatOK);
    // Set to -1 so an untouched out value would fail the check. After a file-path mode is set, the
    // must-exist flag reads as 1.
    int initial = -1;
    ASSERT_EQ(path.GetInt(kOfxParamPropStringFilePathExists, 0, &initial), kOfxStatOK);
    EXPECT_EQ(initial, 1);
    ASSERT_EQ(path.SetInt(kOfxParamPropStringFilePathExists, 0, mustExist), kOfxStatOK);
    host.BeginContext();
    host.AddHostParameters(P::ContextFilter);
    auto picker = std::dynamic_pointer_cast<project::PluginUIFilePicker>(ControlOf(host, "Path"));
    ASSERT_NE(picker, nullptr);
    // A path that must exist gets an Open picker; a path that may be new gets a Save picker.
    EXPECT_EQ(picker->PickerMode(), mustExist ? project::PluginUIFilePicker::Open : project::PluginUIFilePicker::Save);
    EXPECT_EQ(picker->Filter(), L"All (*.*)");
  }
}

TEST(ChoiceParameter, ItemsValuesAndNoInterpolation) {
  ScriptedHost host;
  auto& choice = host.Define(host.plugin, kOfxParamTypeChoice, "Blend Mode");
  // The first option holds a "|", which the combo box's item list uses as its separator. It
  // therefore appears as "a/b" in Items.
  const char* options[] = {"a|b", "c", "d\xC3\xA9"};
  ASSERT_EQ(choice.SetStringN(kOfxParamPropChoiceOption, 3, options), kOfxStatOK);
  // The default index 1 is checked on the instance below.
  ASSERT_EQ(choice.SetInt(kOfxParamPropDefault, 0, 1), kOfxStatOK);
  host.Define(host.plugin, kOfxParamTypeChoice, "Empty");
  host.BeginContext();
  host.AddHostParameters(P::ContextFilter);

  auto combo = std::dynamic_pointer_cast<project::PluginUIComboBox>(ControlOf(host, "Blend_20Mode"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->Items(), L"a/b|c|d\u00e9");
  ASSERT_NE(combo->Values(), nullptr);
  // One value per option, each the option's index.
  EXPECT_EQ(std::vector<int>(combo->Values(), combo->Values() + 3), (std::vector<int>{0, 1, 2}));
  // Options of the descriptor reach the instance; the plug-in's list stays "a|b".
  const char* first = nullptr;
  // The context's descriptor still holds the plug-in's own text; only the combo box's copy has the
  // separator replaced.
  ASSERT_EQ(host.Get(host.context, "Blend Mode").GetString(kOfxParamPropChoiceOption, 0, &first), kOfxStatOK);
  EXPECT_STREQ(first, "a|b");
  // Without options nothing is built at all.
  EXPECT_FALSE(host.context.GetPropertyManager()->HasProperty("Empty"));
  EXPECT_EQ(ControlOf(host, "Empty"), nullptr);

  host.Instantiate();
  auto& mode = host.Get(host.Instance(), "Blend Mode");
  int value = -1;
  ASSERT_EQ(ParamGetValue(&mode, &value), kOfxStatOK);
  EXPECT_EQ(value, 1) << "the default";
  // Keys are set to 0 at time 0 and to 2 at time 25. A choice does not interpolate, so at time 12
  // it reads the earlier key's 0, and at 25 it reads 2.
  ASSERT_EQ(ParamSetValueAtTime(&mode, 0.0, 0), kOfxStatOK);
  ASSERT_EQ(ParamSetValueAtTime(&mode, 25.0, 2), kOfxStatOK);
  ASSERT_EQ(ParamGetValueAtTime(&mode, 12.0, &value), kOfxStatOK);
  EXPECT_EQ(value, 0) << "held until the next key";
  ASSERT_EQ(ParamGetValueAtTime(&mode, 25.0, &value), kOfxStatOK);
  EXPECT_EQ(value, 2);
  // A null out pointer is refused with kOfxStatErrUnknown instead of being written through.
  EXPECT_EQ(ParamGetValue(&mode, nullptr), kOfxStatErrUnknown);
}

TEST(BooleanParameter, AnyNonZeroIsTrueAndReadsAsOne) {
  ScriptedHost host;
  auto& flag = host.Define(host.plugin, kOfxParamTypeBoolean, "Invert");
  ASSERT_EQ(flag.SetInt(kOfxParamPropDefault, 0, 1), kOfxStatOK);
  host.BeginContext();
  host.AddHostParameters(P::ContextFilter);
  EXPECT_EQ(ControlOf(host, "Invert")->NodeType(), Node::KindCheckBox);
  host.Instantiate();
  auto& invert = host.Get(host.Instance(), "Invert");
  int value = -1;
  ASSERT_EQ(ParamGetValue(&invert, &value), kOfxStatOK);
  EXPECT_EQ(value, 1) << "the default";
  // The negative and the other non-zero values store true and read back as exactly 1. The loop
  // ends on 1, so the last value set is also a true one.
  for (int set : {0, 5, -1, 1}) {
    SCOPED_TRACE(set);
    ASSERT_EQ(ParamSetValue(&invert, set), kOfxStatOK);
    EXPECT_EQ(project::StaticValueAs<bool>(host.Properties(), "Invert"), set != 0);
    ASSERT_EQ(ParamGetValue(&invert, &value), kOfxStatOK);
    EXPECT_EQ(value, set != 0 ? 1 : 0);
  }
  EXPECT_EQ(ParamGetValue(&invert, nullptr), kOfxStatErrUnknown);
}

class Colours : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& rgba = host.Define(host.plugin, kOfxParamTypeRGBA, "Tint");
    const double tint[] = {0.5, 0.25, 1.0, 0.75};
    ASSERT_EQ(rgba.SetDoubleN(kOfxParamPropDefault, 4, tint), kOfxStatOK);
    auto& rgb = host.Define(host.plugin, kOfxParamTypeRGB, "Fill");
    const double fill[] = {0.2, 0.4, 0.6};
    ASSERT_EQ(rgb.SetDoubleN(kOfxParamPropDefault, 3, fill), kOfxStatOK);
    host.BeginContext();
    host.AddHostParameters(P::ContextFilter);
    // The project must be current before Instantiate. It is also kept here so the tests can change
    // its linear-colour setting later.
    project_ = std::make_shared<project::Project>();
    host.manager.currentProject = project_;
    host.Instantiate();
  }

  // Looked up on each call; both helpers return the instance's parameter, not the context's
  // descriptor.
  OFX::AbstractParameter& Tint() { return host.Get(host.Instance(), "Tint"); }
  OFX::AbstractParameter& Fill() { return host.Get(host.Instance(), "Fill"); }
  project::KavoColor Stored(const char* key) {
    return project::StaticValueAs<project::KavoColor>(host.Properties(), key);
  }

  ScriptedHost host;
  std::shared_ptr<project::Project> project_;
};

TEST_F(Colours, DefaultsControlsAndAlpha) {
  EXPECT_EQ(ControlOf(host, "Tint")->NodeType(), Node::KindColorPicker);
  EXPECT_EQ(ControlOf(host, "Fill")->NodeType(), Node::KindColorPicker);
  EXPECT_EQ(Stored("Tint"), project::KavoColor(0.5f, 0.25f, 1.0f, 0.75f, false));
  // An RGB default is stored with alpha 1.0, since the plug-in gives only three components.
  EXPECT_EQ(Stored("Fill"), project::KavoColor(0.2f, 0.4f, 0.6f, 1.0f, false));

  ASSERT_EQ(ParamSetValue(&Fill(), 0.5, 0.25, 1.0), kOfxStatOK);
  EXPECT_EQ(Stored("Fill").A(), 1.0f);
  double r = 0, g = 0, b = 0, a = 0;
  ASSERT_EQ(ParamGetValue(&Fill(), &r, &g, &b), kOfxStatOK);
  EXPECT_EQ(r, 0.5);
  EXPECT_EQ(g, 0.25);
  EXPECT_EQ(b, 1.0);
  ASSERT_EQ(ParamSetValue(&Tint(), 0.1, 0.2, 0.3, 0.4), kOfxStatOK);
  ASSERT_EQ(ParamGetValue(&Tint(), &r, &g, &b, &a), kOfxStatOK);
  // The colour is stored as float, so 0.1 reads back as the float nearest 0.1. The expectation
  // compares against 0.1f for that reason, not against the double 0.1.
  EXPECT_DOUBLE_EQ(r, 0.1f);
  EXPECT_DOUBLE_EQ(a, 0.4f);
  // Any out pointer may be null.
  double onlyAlpha = 0;
  // Red, green and blue are left null; only alpha is written.
  ASSERT_EQ(ParamGetValue(&Tint(), nullptr, nullptr, nullptr, &onlyAlpha), kOfxStatOK);
  EXPECT_DOUBLE_EQ(onlyAlpha, 0.4f);
}

TEST_F(Colours, LinearLightFollowsTheProject) {
  // A colour stored in display space reads in linear light in a linear
  // project; alpha never changes.
  host.Properties().SetStaticValue("Tint", project::KavoColor(0.5f, 0.5f, 0.5f, 0.5f, false));
  // The expected red value in a linear project is the project's own conversion of the stored 0.5,
  // not a hard-coded number.
  const float linearHalf = project::KavoColor::SrgbToLinear(0.5f);
  double r = 0, a = 0;
  ASSERT_EQ(ParamGetValue(&Tint(), &r, nullptr, nullptr, &a), kOfxStatOK);
  EXPECT_FLOAT_EQ(r, 0.5f);
  project_->Settings().SetUseLinearColor(true);
  ASSERT_EQ(ParamGetValue(&Tint(), &r, nullptr, nullptr, &a), kOfxStatOK);
  EXPECT_FLOAT_EQ(r, linearHalf);
  EXPECT_FLOAT_EQ(a, 0.5f);

  // What a plug-in writes in a linear project it reads back unchanged, and
  // a display-space reader sees it converted.
  ASSERT_EQ(ParamSetValue(&Fill(), 0.25, 0.5, 0.75), kOfxStatOK);
  double rgb[3] = {};
  ASSERT_EQ(ParamGetValue(&Fill(), &rgb[0], &rgb[1], &rgb[2]), kOfxStatOK);
  EXPECT_FLOAT_EQ(rgb[0], 0.25f);
  EXPECT_FLOAT_EQ(rgb[2], 0.75f);
  // The stored colour holds the display-space value LinearToSrgb(0.25). The plug-in's read
  // converts it back, which gives the 0.25 checked above.
  EXPECT_FLOAT_EQ(Stored("Fill").R(false), project::KavoColor::LinearToSrgb(0.25f));
  EXPECT_EQ(Stored("Fill").A(), 1.0f);
  project_->Settings().SetUseLinearColor(false);
  ASSERT_EQ(ParamGetValue(&Fill(), &rgb[0], &rgb[1], &rgb[2]), kOfxStatOK);
  EXPECT_FLOAT_EQ(rgb[0], project::KavoColor::LinearToSrgb(0.25f));
  // Without a current project colours are in display space.
  host.manager.currentProject = nullptr;
  ASSERT_EQ(ParamGetValue(&Fill(), &rgb[0], &rgb[1], &rgb[2]), kOfxStatOK);
  EXPECT_FLOAT_EQ(rgb[0], project::KavoColor::LinearToSrgb(0.25f));
}

TEST_F(Colours, IntegralsOverFramesBetweenTheTwoTimes) {
  // Static (1, 0.5, 0, 1) over 25 frames: 25 times the colour.
  host.Properties().SetStaticValue("Tint", project::KavoColor(1.0f, 0.5f, 0.0f, 1.0f));
  double r = 0, g = 0, b = 0, a = 0;
  // 25 frames of a constant red 1 and green 0.5 give 25 and 12.5; blue 0 gives 0, and alpha 1
  // gives 25.
  ASSERT_EQ(ParamGetIntegral(&Tint(), 0.0, 25.0, &r, &g, &b, &a), kOfxStatOK);
  EXPECT_DOUBLE_EQ(r, 25.0);
  EXPECT_DOUBLE_EQ(g, 12.5);
  EXPECT_DOUBLE_EQ(b, 0.0);
  EXPECT_DOUBLE_EQ(a, 25.0);
  // Swapping the limits negates the result: -25 for red. Pointers that are null are skipped.
  ASSERT_EQ(ParamGetIntegral(&Tint(), 25.0, 0.0, &r, nullptr, nullptr, nullptr), kOfxStatOK);
  EXPECT_DOUBLE_EQ(r, -25.0) << "reversed limits";

  // Keys at 0 ms (red 0) and 1000 ms (red 1): red rises by 1/25 a frame.
  ASSERT_EQ(ParamSetValueAtTime(&Fill(), 0.0, 0.0, 1.0, 0.0), kOfxStatOK);
  ASSERT_EQ(ParamSetValueAtTime(&Fill(), 25.0, 1.0, 1.0, 0.0), kOfxStatOK);
  const struct {
    double t1, t2, red, green;
  } cases[] = {
      {0, 25, 12.5, 25},       // over the keys
      {0, 12.5, 3.125, 12.5},  // up to halfway only
      {25, 50, 25, 25},        // held after the last key
      {-25, 0, 0, 25},         // held before the first
      {10, 10, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.t1) + " to " + std::to_string(c.t2));
    double red = -1, green = -1;
    // An RGB parameter takes three out pointers; blue is left null and is not written.
    ASSERT_EQ(ParamGetIntegral(&Fill(), c.t1, c.t2, &red, &green, nullptr), kOfxStatOK);
    EXPECT_NEAR(red, c.red, 1e-9);
    EXPECT_NEAR(green, c.green, 1e-9);
  }
}

TEST_F(Colours, DescriptorsAndMissingPointersAnswerThree) {
  // Taken from the context, so this is the descriptor, not the instance.
  auto& descriptor = host.Get(host.context, "Tint");
  double r = 0, g = 0, b = 0, a = 0;
  EXPECT_EQ(ParamGetValue(&descriptor, &r, &g, &b, &a), kOfxStatErrUnknown);
  EXPECT_EQ(ParamGetIntegral(&descriptor, 0.0, 1.0, &r, &g, &b, &a), kOfxStatErrUnknown);
  EXPECT_EQ(ParamSetValue(&descriptor, 1.0, 1.0, 1.0, 1.0), kOfxStatErrUnknown);
  // A colour has no derivative, so even the instance's handle answers kOfxStatErrBadHandle.
  EXPECT_EQ(ParamGetDerivative(&Tint(), 0.0, &r, &g, &b, &a), kOfxStatErrBadHandle);
}

TEST(ColourRanges, SetOnThePlugInsDescriptorAndCarriedToContextsAndInstances) {
  ScriptedHost host;
  auto& rgba = host.Define(host.plugin, kOfxParamTypeRGBA, "Tint");
  auto& rgb = host.Define(host.plugin, kOfxParamTypeRGB, "Fill");
  const double low[] = {-1, -2, -3, -4};
  const double high[] = {0.5, 0.75, 1, 1.25};
  ASSERT_EQ(rgba.SetDoubleN(kOfxParamPropMin, 4, low), kOfxStatOK);
  ASSERT_EQ(rgba.SetDoubleN(kOfxParamPropDisplayMax, 4, high), kOfxStatOK);
  ASSERT_EQ(rgba.SetString(kOfxParamPropDimensionLabel, 3, "opacity"), kOfxStatOK);
  // Only the third component of the RGB maximum is set; the other components keep their defaults.
  ASSERT_EQ(rgb.SetDouble(kOfxParamPropMax, 2, 8.0), kOfxStatOK);
  // Three components for RGB, four for RGBA, as for any numeric parameter.
  EXPECT_EQ(rgb.SetDoubleN(kOfxParamPropMin, 4, low), kOfxStatErrBadIndex);
  EXPECT_EQ(rgb.SetString(kOfxParamPropDimensionLabel, 3, "a"), kOfxStatErrBadIndex);
  host.BeginContext();
  host.AddHostParameters(P::ContextFilter);
  host.Instantiate();

  // The same checks run on the context's descriptor and on the instance, so both must carry what
  // the plug-in set.
  for (OFX::AbstractParameter* tint : {&host.Get(host.context, "Tint"), &host.Get(host.Instance(), "Tint")}) {
    double values[4] = {};
    ASSERT_EQ(tint->GetDoubleN(kOfxParamPropMin, 4, values), kOfxStatOK);
    EXPECT_EQ(values[3], -4);
    ASSERT_EQ(tint->GetDoubleN(kOfxParamPropDisplayMax, 4, values), kOfxStatOK);
    EXPECT_EQ(values[0], 0.5);
    ASSERT_EQ(tint->GetDoubleN(kOfxParamPropMax, 4, values), kOfxStatOK);
    // The maximum was never set, so it holds the largest double.
    EXPECT_EQ(values[1], std::numeric_limits<double>::max()) << "untouched: the default";
    ASSERT_EQ(tint->GetDoubleN(kOfxParamPropDisplayMin, 4, values), kOfxStatOK);
    EXPECT_EQ(values[2], 0.0);
    const char* labels[4] = {};
    ASSERT_EQ(tint->GetStringN(kOfxParamPropDimensionLabel, 4, labels), kOfxStatOK);
    // Label 0 was never set and keeps its default; only label 3 was replaced.
    EXPECT_STREQ(labels[0], "r");
    EXPECT_STREQ(labels[3], "opacity");
  }
  OFX::AbstractParameter& fill = host.Get(host.Instance(), "Fill");
  double max = 0;
  ASSERT_EQ(fill.GetDouble(kOfxParamPropMax, 2, &max), kOfxStatOK);
  EXPECT_EQ(max, 8.0);
  int count = 0;
  // The dimension label count of 3 matches the three components of an RGB parameter.
  ASSERT_EQ(fill.GetDimension(kOfxParamPropDimensionLabel, &count), kOfxStatOK);
  EXPECT_EQ(count, 3);
  // An instance takes them too.
  ASSERT_EQ(fill.SetDouble(kOfxParamPropDisplayMax, 0, 2.0), kOfxStatOK);
  ASSERT_EQ(fill.GetDouble(kOfxParamPropDisplayMax, 0, &max), kOfxStatOK);
  EXPECT_EQ(max, 2.0);
}

TEST(ValueParameters, ReadsWithoutAnOutPointerOrEffectInstanceAnswerThree) {
  ScriptedHost host;
  host.Define(host.plugin, kOfxParamTypeString, "Text");
  auto& choice = host.Define(host.plugin, kOfxParamTypeChoice, "Choice");
  ASSERT_EQ(choice.SetString(kOfxParamPropChoiceOption, 0, "only"), kOfxStatOK);
  host.Define(host.plugin, kOfxParamTypeBoolean, "Flag");
  host.Define(host.plugin, kOfxParamTypeCustom, "Data");
  host.BeginContext();
  host.AddHostParameters(P::ContextFilter);
  host.Instantiate();
  for (const char* name : {"Text", "Choice", "Flag"}) {
    SCOPED_TRACE(name);
    // Null out pointers on instances are refused, as are reads through the context's descriptors,
    // which hold no value.
    EXPECT_EQ(ParamGetValue(&host.Get(host.Instance(), name), nullptr), kOfxStatErrUnknown);
    int out = 0;
    EXPECT_EQ(ParamGetValue(&host.Get(host.context, name), &out), kOfxStatErrUnknown);
    double integral = 0;
    // A string, choice or boolean has no integral, which is answered as a bad handle.
    EXPECT_EQ(ParamGetIntegral(&host.Get(host.Instance(), name), 0.0, 1.0, &integral), kOfxStatErrBadHandle);
  }
  auto& text = host.Get(host.Instance(), "Text");
  // The cast selects the string overload, so a null text reaches the string setter and is refused.
  EXPECT_EQ(ParamSetValue(&text, static_cast<const char*>(nullptr)), kOfxStatErrUnknown);
  ASSERT_EQ(ParamSetValue(&text, "caf\xC3\xA9"), kOfxStatOK);
  // The plug-in's UTF-8 is stored as a wide string and read back as the same UTF-8 bytes.
  EXPECT_EQ(project::StaticValueAs<std::wstring>(host.Properties(), "Text"), L"caf\u00e9");
  char* read = nullptr;
  ASSERT_EQ(ParamGetValue(&text, &read), kOfxStatOK);
  EXPECT_STREQ(read, "caf\xC3\xA9");
  // A string takes keys from strings only.
  EXPECT_EQ(text.CopyFrom(&host.Get(host.Instance(), "Data"), 0, nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(text.CopyFrom(&host.Get(host.Instance(), "Flag"), 0, nullptr), kOfxStatErrBadHandle);
}

}  // namespace
