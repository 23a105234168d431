// A scripted plug-in from description to instance through the parameter
// set alone: it defines one parameter of every type while it describes
// itself and in a context, the host adds its controls, an instance writes
// values at OpenFX times, the project size changes from (1, 1) to
// (1920, 1080), and every value reads back as the plug-in set it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofx/params/NumericSupport.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ofx/support/ControlTree.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ScriptedHost.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;

namespace {

// Each test starts from a live instance. SetUp runs the plug-in description, then the
// general-context description, then instantiation, and P looks up the instance's parameter of a
// given name.
class EveryType : public ::testing::Test {
 protected:
  // Order matters here. Plug-in-level definitions come before BeginContext, and Instantiate comes
  // last, after clips, camera and host parameters, so the instance takes every definition. A
  // failing ASSERT_EQ ends SetUp early.
  void SetUp() override {
    // Describe.
    auto& page = host.Define(host.plugin, kOfxParamTypePage, "Main");
    // The page names its children before either of them is defined. The tree test shows the page
    // itself builds no control.
    const char* children[] = {"Look", "Count"};
    ASSERT_EQ(page.SetStringN(kOfxParamPropPageChild, 2, children), kOfxStatOK);
    host.Define(host.plugin, kOfxParamTypeGroup, "Look");
    auto& x = host.Define(host.plugin, kOfxParamTypeDouble, "Center X");
    // As a normalised absolute X position, its stored value follows the project size. The second
    // test reads 0.25 at frame 0 back as (0.25 - 0.5) * 1920 = -480 pixels.
    ASSERT_EQ(x.SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXAbsolute), kOfxStatOK);
    // Parent Look nests this slider under the group in the control tree, and Center below does the
    // same.
    ASSERT_EQ(x.SetString(kOfxParamPropParent, 0, "Look"), kOfxStatOK);
    auto& center = host.Define(host.plugin, kOfxParamTypeDouble2D, "Center");
    ASSERT_EQ(center.SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXYAbsolute), kOfxStatOK);
    ASSERT_EQ(center.SetString(kOfxParamPropParent, 0, "Look"), kOfxStatOK);
    // A three-part double appears in the tree as a group named after it, holding x, y and z
    // sliders. The integer vectors below follow the same pattern.
    host.Define(host.plugin, kOfxParamTypeDouble3D, "Offset");
    host.Define(host.plugin, kOfxParamTypeInteger, "Count");
    host.Define(host.plugin, kOfxParamTypeInteger2D, "Grid");
    host.Define(host.plugin, kOfxParamTypeInteger3D, "Cells");
    host.Define(host.plugin, kOfxParamTypeBoolean, "Invert");
    auto& mode = host.Define(host.plugin, kOfxParamTypeChoice, "Mode");
    // The third option carries a pipe character; the tests only write and read choice indices.
    const char* options[] = {"Over", "Under", "In|Out"};
    ASSERT_EQ(mode.SetStringN(kOfxParamPropChoiceOption, 3, options), kOfxStatOK);
    host.Define(host.plugin, kOfxParamTypeRGBA, "Tint");
    host.Define(host.plugin, kOfxParamTypeRGB, "Fill");
    host.Define(host.plugin, kOfxParamTypeString, "Title");
    host.Define(host.plugin, kOfxParamTypeCustom, "Data");
    host.Define(host.plugin, kOfxParamTypePushButton, "Reset");

    // Describe in the general context.
    host.BeginContext();
    // Defined on the context rather than the plug-in, so it follows every plug-in-level control in
    // the tree.
    auto& notes = host.Define(host.context, kOfxParamTypeString, "Notes");
    ASSERT_EQ(notes.SetString(kOfxParamPropStringMode, 0, kOfxParamStringIsMultiLine), kOfxStatOK);
    // Source is the general context's main input and gets no picker. The optional Matte gets a
    // layer picker plus an ignore-invisible check box, and Output adds nothing to the tree.
    host.Clip("Source");
    host.Clip("Matte").SetInt(kOfxImageClipPropOptional, 0, 1);
    host.Clip("Output");
    host.Camera("Eye");
    // Adds the Info, Warning and Error labels that head the tree. They are not counted among the
    // instance's parameters.
    host.AddHostParameters(P::ContextGeneral);
    host.Instantiate();
  }

  // Only valid after Instantiate has run in SetUp. The raw pointer is what the ParamSetValue and
  // ParamGetValue helpers take.
  OFX::AbstractParameter* P(const char* name) { return &host.Get(host.Instance(), name); }

  ScriptedHost host;
};

TEST_F(EveryType, TheControlTreeHoldsEveryControlInOrder) {
  using Node = project::AbstractPluginUITreeNode;
  const std::vector<std::string> expected = {
      ControlLine("Info:", "OFX_Persistant_Message_Info", Node::KindLabel, 0x62),
      ControlLine("Warning:", "OFX_Persistant_Message_Warning", Node::KindLabel, 0x62),
      ControlLine("Error:", "OFX_Persistant_Message_Error", Node::KindLabel, 0x62),
      // The general context's main input is Source: only Matte is picked.
      ControlLine("Matte", "Matte", Node::KindLayerPicker, 0),
      ControlLine("Ignore Invisible Layers", "Matte:IgnoreInvisible", Node::KindCheckBox, 0x02),
      ControlLine("Eye", "Eye", Node::KindLayerPicker, 0),
      // The page builds nothing; the group holds its children.
      ControlLine("Look", "", Node::KindGroup, 0),
      ControlLine("Center X", "Center_20X", Node::KindSliderFloat, 0x01, 1),
      ControlLine("Center", "Center", Node::KindPoint, 0x01, 1),
      ControlLine("Offset", "", Node::KindGroup, 0),
      ControlLine("x", "Offset:_x", Node::KindSliderFloat, 0x01, 1),
      ControlLine("y", "Offset:_y", Node::KindSliderFloat, 0x01, 1),
      ControlLine("z", "Offset:_z", Node::KindSliderFloat, 0x01, 1),
      ControlLine("Count", "Count", Node::KindSliderInt, 0x01),
      ControlLine("Grid", "", Node::KindGroup, 0),
      ControlLine("x", "Grid:_x", Node::KindSliderInt, 0x01, 1),
      ControlLine("y", "Grid:_y", Node::KindSliderInt, 0x01, 1),
      ControlLine("Cells", "", Node::KindGroup, 0),
      ControlLine("x", "Cells:_x", Node::KindSliderInt, 0x01, 1),
      ControlLine("y", "Cells:_y", Node::KindSliderInt, 0x01, 1),
      ControlLine("z", "Cells:_z", Node::KindSliderInt, 0x01, 1),
      ControlLine("Invert", "Invert", Node::KindCheckBox, 0x01),
      ControlLine("Mode", "Mode", Node::KindComboBox, 0x01),
      ControlLine("Tint", "Tint", Node::KindColorPicker, 0x01),
      ControlLine("Fill", "Fill", Node::KindColorPicker, 0x01),
      ControlLine("Title", "Title", Node::KindString, 0x01),
      ControlLine("Data", "Data", Node::KindString, 0x03),
      ControlLine("Reset", "Reset", Node::KindButton, 0),
      // Defined in the context, after the plug-in's own.
      ControlLine("Notes", "Notes", Node::KindMultiLineString, 0x01),
  };
  // The tree is read from the context's set, where the controls were built.
  EXPECT_EQ(ControlTree(*host.context.GetTreeRoot()), expected);
  // Fifteen plug-in-level parameters, the page, group and button included, plus Notes from the
  // context.
  EXPECT_EQ(host.Instance().Parameters().size(), 16u);
}

TEST_F(EveryType, ValuesWrittenAtOpenFXTimesReadBackAfterTheProjectSizeChanges) {
  // Keys at frames 0 and 10 where values animate, plain sets elsewhere.
  for (double t : {0.0, 10.0}) {
    // k is the interpolation weight. At read-back time 5 it is 0.5, so animated numbers should
    // land halfway between their two keys.
    const double k = t / 10.0;  // 0, then 1
    // Center X keys 0.25 at frame 0 and 0.75 at frame 10, so frame 5 reads 0.5.
    ASSERT_EQ(ParamSetValueAtTime(P("Center X"), t, 0.25 + 0.5 * k), kOfxStatOK);
    ASSERT_EQ(ParamSetValueAtTime(P("Center"), t, 0.1 + k * 0.5, 0.9 - k * 0.5), kOfxStatOK);
    ASSERT_EQ(ParamSetValueAtTime(P("Offset"), t, 1.5 + k, -2.5, 3.25), kOfxStatOK);
    // Count keys 3 and 7. At frame 5 the read-back expects 3 + int(0.5 * 4) = 5.
    ASSERT_EQ(ParamSetValueAtTime(P("Count"), t, 3 + static_cast<int>(k) * 4), kOfxStatOK);
    ASSERT_EQ(ParamSetValueAtTime(P("Tint"), t, 0.5, 0.25 + k * 0.5, 1.0, 0.75), kOfxStatOK);
    // Mode keys index 0 and then 2. Unlike the numbers, frame 5 reads 0, the earlier key.
    ASSERT_EQ(ParamSetValueAtTime(P("Mode"), t, static_cast<int>(k) * 2), kOfxStatOK);
  }
  // Plain sets store static values, so every read time below returns the same value.
  ASSERT_EQ(ParamSetValue(P("Grid"), 4, -6), kOfxStatOK);
  ASSERT_EQ(ParamSetValue(P("Cells"), 1, 2, 3), kOfxStatOK);
  ASSERT_EQ(ParamSetValue(P("Invert"), 1), kOfxStatOK);
  ASSERT_EQ(ParamSetValue(P("Fill"), 0.2, 0.4, 0.6), kOfxStatOK);
  ASSERT_EQ(ParamSetValue(P("Title"), "Hello \xE2\x9C\x93"), kOfxStatOK);
  ASSERT_EQ(ParamSetValue(P("Data"), "{\"v\":1}"), kOfxStatOK);
  ASSERT_EQ(ParamSetValue(P("Notes"), "line one\nline two"), kOfxStatOK);

  // Rescales positions from a 1 by 1 project to 1920 by 1080 and records the new size, which the
  // next lines read back.
  host.Instance().RescalePositionControls(host.effect.get(), {1, 1}, {1920, 1080}, false);
  const auto size = project::StaticValueAs<project::Point2D>(host.Properties(), OFX::kProjectSizeKey);
  EXPECT_EQ(size.x, 1920.0f);
  EXPECT_EQ(size.y, 1080.0f);

  // Frame 5 comes last and is the only time lying between the two keys.
  for (double t : {0.0, 10.0, 5.0}) {
    SCOPED_TRACE(t);
    const double k = t / 10.0;
    // These are reset for each time. colour serves Tint first and then Fill.
    double d = 0, d2[2] = {}, d3[3] = {}, colour[4] = {};
    int i = 0, i2[2] = {}, i3[3] = {};
    ASSERT_EQ(ParamGetValueAtTime(P("Center X"), t, &d), kOfxStatOK);
    EXPECT_NEAR(d, 0.25 + 0.5 * k, 1e-6);
    ASSERT_EQ(ParamGetValueAtTime(P("Center"), t, &d2[0], &d2[1]), kOfxStatOK);
    EXPECT_NEAR(d2[0], 0.1 + k * 0.5, 1e-6);
    EXPECT_NEAR(d2[1], 0.9 - k * 0.5, 1e-6);
    ASSERT_EQ(ParamGetValueAtTime(P("Offset"), t, &d3[0], &d3[1], &d3[2]), kOfxStatOK);
    EXPECT_NEAR(d3[0], 1.5 + k, 1e-6);
    EXPECT_NEAR(d3[1], -2.5, 1e-6);
    EXPECT_NEAR(d3[2], 3.25, 1e-6);
    ASSERT_EQ(ParamGetValueAtTime(P("Count"), t, &i), kOfxStatOK);
    EXPECT_EQ(i, 3 + static_cast<int>(k * 4));
    ASSERT_EQ(ParamGetValueAtTime(P("Tint"), t, &colour[0], &colour[1], &colour[2], &colour[3]), kOfxStatOK);
    EXPECT_NEAR(colour[0], 0.5, 1e-6);
    EXPECT_NEAR(colour[1], 0.25 + k * 0.5, 1e-6);
    EXPECT_NEAR(colour[2], 1.0, 1e-6);
    EXPECT_NEAR(colour[3], 0.75, 1e-6);
    ASSERT_EQ(ParamGetValueAtTime(P("Mode"), t, &i), kOfxStatOK);
    EXPECT_EQ(i, t == 10.0 ? 2 : 0) << "a choice holds its key";

    ASSERT_EQ(ParamGetValueAtTime(P("Grid"), t, &i2[0], &i2[1]), kOfxStatOK);
    EXPECT_EQ(i2[0], 4);
    EXPECT_EQ(i2[1], -6);
    ASSERT_EQ(ParamGetValueAtTime(P("Cells"), t, &i3[0], &i3[1], &i3[2]), kOfxStatOK);
    // Folds the three components into one number, so 1, 2 and 3 give 123.
    EXPECT_EQ(i3[0] * 100 + i3[1] * 10 + i3[2], 123);
    ASSERT_EQ(ParamGetValueAtTime(P("Invert"), t, &i), kOfxStatOK);
    EXPECT_EQ(i, 1);
    ASSERT_EQ(ParamGetValueAtTime(P("Fill"), t, &colour[0], &colour[1], &colour[2]), kOfxStatOK);
    EXPECT_NEAR(colour[0], 0.2, 1e-6);
    EXPECT_NEAR(colour[1], 0.4, 1e-6);
    EXPECT_NEAR(colour[2], 0.6, 1e-6);
    // Filled by each string read; the same pointer serves Title, Data and Notes.
    char* text = nullptr;
    ASSERT_EQ(ParamGetValueAtTime(P("Title"), t, &text), kOfxStatOK);
    EXPECT_STREQ(text, "Hello \xE2\x9C\x93");
    ASSERT_EQ(ParamGetValueAtTime(P("Data"), t, &text), kOfxStatOK);
    EXPECT_STREQ(text, "{\"v\":1}");
    ASSERT_EQ(ParamGetValueAtTime(P("Notes"), t, &text), kOfxStatOK);
    EXPECT_STREQ(text, "line one\nline two");
  }
  // Positions are stored in project pixels from the frame's centre.
  EXPECT_NEAR(project::ValueAtTimeAs<float>(host.Properties(), "Center_20X", 0), (0.25 - 0.5) * 1920, 1e-3);
  // Holders of no value answer a bad handle.
  int none = 0;
  // Main is a page, Look a group and Reset a button. None of them holds a value, so a value read
  // fails with a bad handle.
  for (const char* name : {"Main", "Look", "Reset"}) EXPECT_EQ(ParamGetValue(P(name), &none), kOfxStatErrBadHandle);
}

}  // namespace
