// Double and integer parameters: conversion of every double type against
// the project size and pixel aspect ratio, property times, the controls and
// their limits, and what they answer without an effect instance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ofx/params/DoubleParameter.h"
#include "ofx/params/IntegerParameter.h"
#include "ofx/params/NumericSupport.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUISliders.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ParamWorld.h"
#include "tests/ofx/support/PixelAspectProject.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;

namespace {

// The float limit at which controls and stored values saturate when a double is out of float
// range.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Gives the spelling the descriptor's DoubleType property takes, so the cases can name types by
// enum.
const char* TypeString(P::ParamDoubleTypeEnum type) { return P::EnumToString(type); }

// A world with one double "Value" of `type`, instantiated.
void MakeDouble(ParamWorld& world, P::ParamDoubleTypeEnum type, const char* coordinates = nullptr) {
  // The default coordinate system is set only when given. Instantiate comes last so the instance
  // is built after every descriptor property is in place.
  auto value = world.Define<OFX::DoubleParameter>("Value");
  ASSERT_EQ(value->SetString(kOfxParamPropDoubleType, 0, TypeString(type)), kOfxStatOK);
  if (coordinates != nullptr) {
    ASSERT_EQ(value->SetString(kOfxParamPropDefaultCoordinateSystem, 0, coordinates), kOfxStatOK);
  }
  world.Instantiate();
}

TEST(DoubleParameter, ReadsAndWritesOfEveryTypeAgainstSizeAndPixelAspect) {
  // Each case stores one float and lists what the plug-in reads at pixel aspect 1 and 2 in a 1920
  // × 1080 project. Normalised types divide by the side, and the absolute ones add half the side
  // first: 480 reads (480 + 960) / 1920 = 0.75. X multiplies by the ratio, and XAbsolute then adds
  // 960 (100 reads 1160 at ratio 2).
  const struct {
    P::ParamDoubleTypeEnum type;
    float stored;
    double par1, par2;  // what the plug-in reads with PAR 1 and 2
  } cases[] = {
      {P::DoubleTypePlain, 100, 100, 100},
      {P::DoubleTypeAngle, -45, -45, -45},
      {P::DoubleTypeScale, 2, 2, 2},
      {P::DoubleTypeTime, 12, 12, 12},
      {P::DoubleTypeAbsoluteTime, 12, 12, 12},
      {P::DoubleTypeNormalisedX, 480, 0.25, 0.25},
      {P::DoubleTypeNormalisedXAbsolute, 480, 0.75, 0.75},
      {P::DoubleTypeNormalisedY, 540, 0.5, 0.5},
      {P::DoubleTypeNormalisedYAbsolute, -270, 0.25, 0.25},
      {P::DoubleTypeX, 100, 100, 200},
      {P::DoubleTypeXAbsolute, 0, 960, 960},
      {P::DoubleTypeXAbsolute, 100, 1060, 1160},
      {P::DoubleTypeY, 100, 100, 100},
      {P::DoubleTypeYAbsolute, 0, 540, 540},
      {P::DoubleTypeNormalisedXY, 100, 100, 100},
      {P::DoubleTypeXYAbsolute, 100, 100, 100},
  };
  // 16 cases × 2 ratios × 2 settings give 64 fresh worlds, so no state carries between cases.
  for (const auto& c : cases) {
    for (double par : {1.0, 2.0}) {
      // The expected reading does not depend on applies, so both settings must convert the same
      // way.
      for (bool applies : {false, true}) {
        SCOPED_TRACE(std::string(TypeString(c.type)) + " PAR " + std::to_string(par) +
                     (applies ? " applied" : " not applied"));
        ParamWorld world;
        MakeDouble(world, c.type);
        UsePixelAspect(world, par, applies);
        world.SetProjectSize(1920, 1080);
        auto& value = world.Get<OFX::DoubleParameter>("Value");
        const double expected = par == 1.0 ? c.par1 : c.par2;
        world.Properties().SetStaticValue("Value", c.stored);
        double read = -1;
        ASSERT_EQ(ParamGetValue(&value, &read), kOfxStatOK);
        EXPECT_DOUBLE_EQ(read, expected);
        // Overwriting first proves that the write below really stores something. Writing the
        // expected reading back must give the original float.
        world.Properties().SetStaticValue("Value", 12345.0f);
        ASSERT_EQ(ParamSetValue(&value, expected), kOfxStatOK);
        EXPECT_FLOAT_EQ(project::StaticValueAs<float>(world.Properties(), "Value"), c.stored);
      }
    }
  }
}

TEST(DoubleParameter, ZeroProjectSidesReadAsOneAndWriteAsStored) {
  ParamWorld world;
  MakeDouble(world, P::DoubleTypeNormalisedX);
  auto& value = world.Get<OFX::DoubleParameter>("Value");
  // With width 0, a normalised X reads the stored 480 unchanged, while writing 0.25 stores 0.
  world.SetProjectSize(0, 1080);
  world.Properties().SetStaticValue("Value", 480.0f);
  double read = 0;
  ASSERT_EQ(ParamGetValue(&value, &read), kOfxStatOK);
  EXPECT_EQ(read, 480);
  ASSERT_EQ(ParamSetValue(&value, 0.25), kOfxStatOK);
  EXPECT_EQ(project::StaticValueAs<float>(world.Properties(), "Value"), 0.0f);
}

TEST(DoubleParameter, UnusablePixelAspectRatiosCountAsOne) {
  // A zero, NaN or infinite ratio counts as 1. Writing 1000 to an XAbsolute in a 1920-wide project
  // therefore stores 1000 - 960 = 40.
  for (double ratio : {0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    ParamWorld world;
    MakeDouble(world, P::DoubleTypeXAbsolute);
    UsePixelAspect(world, ratio, false);
    world.SetProjectSize(1920, 1080);
    auto& value = world.Get<OFX::DoubleParameter>("Value");
    EXPECT_EQ(value.PixelAspectRatio(), 1.0);
    ASSERT_EQ(ParamSetValue(&value, 1000.0), kOfxStatOK);
    EXPECT_EQ(project::StaticValueAs<float>(world.Properties(), "Value"), 40.0f);
  }
}

TEST(DoubleParameter, PropertyTimes) {
  ParamWorld world;
  MakeDouble(world, P::DoubleTypePlain);
  auto& value = world.Get<OFX::DoubleParameter>("Value");
  auto keys = world.Properties().KeyFrames("Value");
  // The keys hold values equal to their milliseconds, so each read shows the millisecond a time
  // converted to.
  keys->Set(0, 0.0f);
  keys->Set(100, 100.0f);
  world.instance->SetFrameRate(30);
  double read = 0;
  ASSERT_EQ(ParamGetValueAtTime(&value, 1.5, &read), kOfxStatOK);
  EXPECT_EQ(read, 50) << "1.5 frames at 30 per second is 50 ms";
  // A frame rate of 0 maps every time to 0 ms, where the first key reads 0.
  world.instance->SetFrameRate(0);
  ASSERT_EQ(ParamGetValueAtTime(&value, 99.0, &read), kOfxStatOK);
  EXPECT_EQ(read, 0) << "every time reads 0 ms";
  world.instance->SetFrameRate(25);
  // Writing at a time with no key adds one. At 25 frames per second, -0.7 frames lands at -27 ms,
  // listed before the existing keys.
  ASSERT_EQ(ParamSetValueAtTime(&value, -0.7, 7.0), kOfxStatOK);
  EXPECT_EQ(keys->Locations(), (std::vector<int>{-27, 0, 100}));
}

TEST(DoubleParameter, WithoutEffectInstanceOrOutputPointer) {
  ParamWorld world;
  MakeDouble(world, P::DoubleTypeNormalisedX);
  // The context parameter is a descriptor with no effect instance. Reads, writes, integrals and
  // property-time reads all answer kOfxStatErrUnknown.
  auto& descriptor = world.ContextParameter<OFX::DoubleParameter>("Value");
  double read = 0;
  EXPECT_EQ(ParamGetValue(&descriptor, &read), kOfxStatErrUnknown);
  EXPECT_EQ(ParamSetValue(&descriptor, 0.5), kOfxStatErrUnknown);
  EXPECT_EQ(ParamGetIntegral(&descriptor, 0.0, 1.0, &read), kOfxStatErrUnknown);
  EXPECT_EQ(descriptor.GetValueAtPropertyTime(0, &read), kOfxStatErrUnknown);
  auto& value = world.Get<OFX::DoubleParameter>("Value");
  // On an instance, a null output for a plain read is an error. A double answers
  // kOfxStatErrBadHandle for derivatives.
  EXPECT_EQ(ParamGetValue(&value, static_cast<double*>(nullptr)), kOfxStatErrUnknown);
  EXPECT_EQ(ParamGetDerivative(&value, 0.0, &read), kOfxStatErrBadHandle);
  // A project size of another kind is the host's fault, not the plug-in's.
  world.Properties().Clear();
  // Stored as a float, the project size is not the kind the conversion expects. The resulting
  // boost::bad_get leaves both Get and Set and reaches the caller.
  world.Properties().CreateProperty(OFX::kProjectSizeKey, 1.0f);
  world.Properties().CreateProperty("Value", 1.0f);
  EXPECT_THROW(ParamGetValue(&value, &read), boost::bad_get);
  EXPECT_THROW(ParamSetValue(&value, 1.0), boost::bad_get);
}

TEST(IntegerParameter, ValuesKeysAndWhatItDoesNotDo) {
  ParamWorld world;
  // Count has default 3, range -5 to 50, and a display minimum but no display maximum.
  auto count = world.Define<OFX::IntegerParameter>("Count");
  ASSERT_EQ(count->SetInt(kOfxParamPropDefault, 0, 3), kOfxStatOK);
  ASSERT_EQ(count->SetInt(kOfxParamPropMin, 0, -5), kOfxStatOK);
  ASSERT_EQ(count->SetInt(kOfxParamPropMax, 0, 50), kOfxStatOK);
  ASSERT_EQ(count->SetInt(kOfxParamPropDisplayMin, 0, 0), kOfxStatOK);
  world.Instantiate();
  auto& instance = world.Get<OFX::IntegerParameter>("Count");
  int value = 0;
  ASSERT_EQ(ParamGetValue(&instance, &value), kOfxStatOK);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(ParamSetValueAtTime(&instance, 1.0, 10), kOfxStatOK);
  ASSERT_EQ(ParamSetValueAtTime(&instance, 3.0, 20), kOfxStatOK);
  // Keys at frames 1 and 3 hold 10 and 20, and frame 2 reads the linear midpoint 15.
  ASSERT_EQ(ParamGetValueAtTime(&instance, 2.0, &value), kOfxStatOK);
  EXPECT_EQ(value, 15);
  EXPECT_EQ(ParamGetValue(&instance, static_cast<int*>(nullptr)), kOfxStatErrUnknown);
  double out = 0;
  // Integers answer kOfxStatErrBadHandle for integrals and derivatives. RescalePosition on an
  // integer answers true.
  EXPECT_EQ(ParamGetIntegral(&instance, 0.0, 1.0, &out), kOfxStatErrBadHandle);
  EXPECT_EQ(ParamGetDerivative(&instance, 0.0, &out), kOfxStatErrBadHandle);
  EXPECT_TRUE(instance.RescalePosition(world.effect.get(), 1, 1, 1920, 1080, false));
  EXPECT_EQ(ParamGetValue(&world.ContextParameter<OFX::IntegerParameter>("Count"), &value), kOfxStatErrUnknown);

  const auto& properties = *world.context.GetPropertyManager();
  // Min and max become both the property range and the slider limits. The display maximum stays at
  // the int maximum because none was set.
  EXPECT_EQ(properties.Range("Count"), project::PropertyValueRange(-5, 50));
  const auto& children = world.context.GetTreeRoot()->Children();
  ASSERT_EQ(children.size(), 1u);
  const auto* slider = dynamic_cast<const project::PluginUISliderInt*>(children[0].get());
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->Units(), L"");
  EXPECT_EQ(slider->Minimum(), -5);
  EXPECT_EQ(slider->Maximum(), 50);
  EXPECT_EQ(slider->DisplayMinimum(), 0);
  EXPECT_EQ(slider->DisplayMaximum(), std::numeric_limits<int>::max());
  EXPECT_EQ(slider->Flags(), 0x01);
}

// The controls a double builds: dial or slider, digits, units, display
// range narrowed to the range, and float limits.
TEST(DoubleParameter, Controls) {
  // Setup holds what the plug-in sets on the descriptor before Instantiate.
  struct Setup {
    const char* what;
    P::ParamDoubleTypeEnum type;
    double defaultValue, min, max, displayMin, displayMax;
    int digits;
  };
  constexpr double lo = std::numeric_limits<double>::lowest();
  constexpr double hi = std::numeric_limits<double>::max();
  // Each case pairs a Setup with the control kind, float limits, digits, unit and multi-turn flag
  // expected afterwards. Examples: digits 5 becomes 3 and -1 becomes 0; ±1e300 defaults saturate
  // at the float max; a display minimum of -100 narrows to the minimum of -10; position defaults
  // are stored converted, 960 as 959.5.
  const struct {
    Setup setup;
    project::AbstractPluginUITreeNode::NodeKind kind;
    float propertyDefault, min, max, displayMin, displayMax;
    int digits;
    const wchar_t* unit;
    bool multiTurn;
  } cases[] = {
      {{"open angle", P::DoubleTypeAngle, 10, lo, hi, lo, hi, 2}, project::AbstractPluginUITreeNode::KindAngle, 10,
       -360000.0f, 360000.0f, 0, 0, 0, L"", true},
      {{"turn angle", P::DoubleTypeAngle, 0, 0, 360, 0, 360, 2}, project::AbstractPluginUITreeNode::KindAngle, 0,
       0.0f, 359.9f, 0, 0, 0, L"", false},
      {{"angle min above a turn", P::DoubleTypeAngle, 0, 400, 800, 0, 360, 2},
       project::AbstractPluginUITreeNode::KindAngle, 0, -360000.0f, 360000.0f, 0, 0, 0, L"", true},
      {{"half-turn display", P::DoubleTypeAngle, 0, 0, 360, 0, 180, 1},
       project::AbstractPluginUITreeNode::KindSliderFloat, 0, 0, 360, 0, 180, 1, L"", false},
      {{"narrowed display", P::DoubleTypePlain, 1, -10, 10, -100, 5, 2},
       project::AbstractPluginUITreeNode::KindSliderFloat, 1, -10, 10, -10, 5, 2, L"", false},
      {{"digits 5", P::DoubleTypeScale, 1, lo, hi, lo, hi, 5}, project::AbstractPluginUITreeNode::KindSliderFloat,
       1, -kFloatMax, kFloatMax, -kFloatMax, kFloatMax, 3, L"", false},
      {{"digits -1", P::DoubleTypeTime, 1, lo, hi, lo, hi, -1}, project::AbstractPluginUITreeNode::KindSliderFloat,
       1, -kFloatMax, kFloatMax, -kFloatMax, kFloatMax, 0, L"ms", false},
      {{"huge default", P::DoubleTypePlain, 1e300, lo, hi, lo, hi, 2},
       project::AbstractPluginUITreeNode::KindSliderFloat, kFloatMax, -kFloatMax, kFloatMax, -kFloatMax, kFloatMax,
       2, L"", false},
      {{"huge negative default", P::DoubleTypeAbsoluteTime, -1e300, lo, hi, lo, hi, 2},
       project::AbstractPluginUITreeNode::KindSliderFloat, -kFloatMax, -kFloatMax, kFloatMax, -kFloatMax, kFloatMax,
       2, L"ms", false},
      {{"absolute position", P::DoubleTypeXAbsolute, 960, 0, 1920, 0, 1920, 0},
       project::AbstractPluginUITreeNode::KindSliderFloat, 959.5f, 0, 1920, 0, 1920, 0, L"px", false},
      {{"normalised position", P::DoubleTypeNormalisedYAbsolute, 0.25, lo, hi, lo, hi, 2},
       project::AbstractPluginUITreeNode::KindSliderFloat, -0.25f, -kFloatMax, kFloatMax, -kFloatMax, kFloatMax, 2,
       L"px", false},
      {{"2D type on a 1D double", P::DoubleTypeXY, 0, lo, hi, lo, hi, 2},
       project::AbstractPluginUITreeNode::KindSliderFloat, 0, -kFloatMax, kFloatMax, -kFloatMax, kFloatMax, 2, L"",
       false},
  };
  // Angles: an unbounded range or a minimum of 400 gives a multi-turn dial limited to ±360000, and
  // 0 to 360 gives a single-turn dial ending at 359.9. A 0-to-180 display on an angle becomes a
  // float slider instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup.what);
    ParamWorld world;
    auto value = world.Define<OFX::DoubleParameter>("Value");
    ASSERT_EQ(value->SetString(kOfxParamPropDoubleType, 0, TypeString(c.setup.type)), kOfxStatOK);
    ASSERT_EQ(value->SetDouble(kOfxParamPropDefault, 0, c.setup.defaultValue), kOfxStatOK);
    ASSERT_EQ(value->SetDouble(kOfxParamPropMin, 0, c.setup.min), kOfxStatOK);
    ASSERT_EQ(value->SetDouble(kOfxParamPropMax, 0, c.setup.max), kOfxStatOK);
    ASSERT_EQ(value->SetDouble(kOfxParamPropDisplayMin, 0, c.setup.displayMin), kOfxStatOK);
    ASSERT_EQ(value->SetDouble(kOfxParamPropDisplayMax, 0, c.setup.displayMax), kOfxStatOK);
    ASSERT_EQ(value->SetInt(kOfxParamPropDigits, 0, c.setup.digits), kOfxStatOK);
    world.Instantiate();
    const auto& properties = *world.context.GetPropertyManager();
    EXPECT_EQ(project::DefaultValueAs<float>(properties, "Value"), c.propertyDefault);
    const auto& children = world.context.GetTreeRoot()->Children();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(children[0]->NodeType(), c.kind);
    // Dials are checked only for limits and the multi-turn flag. Display range, digits and units
    // are checked on sliders.
    if (c.kind == project::AbstractPluginUITreeNode::KindAngle) {
      const auto& dial = dynamic_cast<const project::PluginUIAngle&>(*children[0]);
      EXPECT_EQ(dial.Minimum(), c.min);
      EXPECT_EQ(dial.Maximum(), c.max);
      EXPECT_EQ(dial.IsMultiTurn(), c.multiTurn);
    } else {
      const auto& slider = dynamic_cast<const project::PluginUISliderFloat&>(*children[0]);
      EXPECT_EQ(slider.Minimum(), c.min);
      EXPECT_EQ(slider.Maximum(), c.max);
      EXPECT_EQ(slider.DisplayMinimum(), c.displayMin);
      EXPECT_EQ(slider.DisplayMaximum(), c.displayMax);
      EXPECT_EQ(slider.Decimals(), c.digits);
      EXPECT_EQ(slider.Units(), c.unit);
    }
    // The property range matches the control's limits for dials and sliders alike, including
    // ±360000 for a multi-turn dial.
    EXPECT_EQ(properties.Range("Value"), project::PropertyValueRange(c.min, c.max));
  }
}

TEST(DoubleParameter, FloatClamp) {
  // Out-of-range values and infinities saturate at the float maximum with their sign, and NaN
  // passes through. 3.4028234663852886e38 is the float maximum written as a double, so it maps to
  // itself.
  EXPECT_EQ(OFX::FloatClamp(1e300), kFloatMax);
  EXPECT_EQ(OFX::FloatClamp(-1e300), -kFloatMax);
  EXPECT_EQ(OFX::FloatClamp(std::numeric_limits<double>::infinity()), kFloatMax);
  EXPECT_EQ(OFX::FloatClamp(3.4028234663852886e38), kFloatMax);
  EXPECT_EQ(OFX::FloatClamp(0.1), 0.1f);
  EXPECT_TRUE(std::isnan(OFX::FloatClamp(std::nan(""))));
  // A write saturates the same way rather than storing an infinity.
  ParamWorld world;
  MakeDouble(world, P::DoubleTypePlain);
  // -1e300 is far below the float range, so the stored static value must read exactly -kFloatMax.
  ASSERT_EQ(ParamSetValue(&world.Get<OFX::DoubleParameter>("Value"), -1e300), kOfxStatOK);
  EXPECT_EQ(project::StaticValueAs<float>(world.Properties(), "Value"), -kFloatMax);
}

TEST(DoubleParameter, InstancesCarryEveryProperty) {
  ParamWorld world;
  // Descriptor properties set before Instantiate read back on the instance. Unset ones answer
  // defaults: a minimum at the double lowest, 2 digits, the plain type and no host overlay handle.
  auto value = world.Define<OFX::DoubleParameter>("Value");
  ASSERT_EQ(value->SetDouble(kOfxParamPropIncrement, 0, 0.25), kOfxStatOK);
  ASSERT_EQ(value->SetInt(kOfxParamPropShowTimeMarker, 0, 1), kOfxStatOK);
  ASSERT_EQ(value->SetString(kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised), kOfxStatOK);
  ASSERT_EQ(value->SetDouble(kOfxParamPropDisplayMax, 0, 7.5), kOfxStatOK);
  world.Instantiate();
  auto& instance = world.Get<OFX::DoubleParameter>("Value");
  double number = 0;
  int flag = 0;
  const char* text = nullptr;
  ASSERT_EQ(instance.GetDouble(kOfxParamPropIncrement, 0, &number), kOfxStatOK);
  EXPECT_EQ(number, 0.25);
  ASSERT_EQ(instance.GetDouble(kOfxParamPropDisplayMax, 0, &number), kOfxStatOK);
  EXPECT_EQ(number, 7.5);
  ASSERT_EQ(instance.GetDouble(kOfxParamPropMin, 0, &number), kOfxStatOK);
  EXPECT_EQ(number, std::numeric_limits<double>::lowest());
  ASSERT_EQ(instance.GetInt(kOfxParamPropShowTimeMarker, 0, &flag), kOfxStatOK);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(instance.GetInt(kOfxParamPropDigits, 0, &flag), kOfxStatOK);
  EXPECT_EQ(flag, 2);
  ASSERT_EQ(instance.GetString(kOfxParamPropDefaultCoordinateSystem, 0, &text), kOfxStatOK);
  EXPECT_STREQ(text, kOfxParamCoordinatesNormalised);
  ASSERT_EQ(instance.GetString(kOfxParamPropDoubleType, 0, &text), kOfxStatOK);
  EXPECT_STREQ(text, kOfxParamDoubleTypePlain);
  ASSERT_EQ(instance.GetInt(kOfxParamPropHasHostOverlayHandle, 0, &flag), kOfxStatOK);
  EXPECT_EQ(flag, 0);
}

}  // namespace
