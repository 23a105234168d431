// Two- and three-dimensional parameters: the positional point and the
// component layouts, their conversions, key operations on x, copies, state
// hand-over per property, and the controls they build.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ofx/params/Double2DParameter.h"
#include "ofx/params/Double3DParameter.h"
#include "ofx/params/Integer2DParameter.h"
#include "ofx/params/Integer3DParameter.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISliders.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ParamWorld.h"
#include "tests/ofx/support/PixelAspectProject.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;
using project::Point2D;
using Node = project::AbstractPluginUITreeNode;

namespace {

// Sets the double type on the descriptor before Instantiate, then returns the instance. The type
// decides between one positional "Point" property and separate "Point:_x" and "Point:_y"
// components, as the tests below check.
OFX::Double2DParameter& Make2D(ParamWorld& world, const char* type, const char* name = "Point") {
  auto point = world.Define<OFX::Double2DParameter>(name);
  EXPECT_EQ(point->SetString(kOfxParamPropDoubleType, 0, type), kOfxStatOK);
  world.Instantiate();
  return world.Get<OFX::Double2DParameter>(name);
}

// Each row stores a value, reads it through the plug-in API, then writes the read value back and
// expects the same stored value. With PAR 1, XY absolute reads stored plus half the size: (0, 0)
// reads (960, 540). Normalised reads (480 + 960) / 1920 = 0.75 and (-270 + 540) / 1080 = 0.25.
// With PAR 2 not applied, stored x 100 reads 960 + 100 × 2 = 1160. With PAR 2 applied it reads 960
// + 100 = 1060.
TEST(Double2D, PositionsAgainstSizeAndPixelAspect) {
  const struct {
    const char* what;
    const char* type;
    double par;
    bool applies;
    Point2D stored;
    double x, y;  // what the plug-in reads
  } cases[] = {
      {"XY absolute", kOfxParamDoubleTypeXYAbsolute, 1, false, Point2D(0, 0), 960, 540},
      {"XY absolute, PAR 2 not applied", kOfxParamDoubleTypeXYAbsolute, 2, false, Point2D(100, 0), 1160, 540},
      {"XY absolute, PAR 2 applied", kOfxParamDoubleTypeXYAbsolute, 2, true, Point2D(100, 0), 1060, 540},
      {"normalised XY absolute", kOfxParamDoubleTypeNormalisedXYAbsolute, 1, false, Point2D(480, -270), 0.75, 0.25},
      {"normalised XY absolute, PAR 2 applied", kOfxParamDoubleTypeNormalisedXYAbsolute, 2, true,
       Point2D(960, -270), 0.75, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ParamWorld world;
    auto& point = Make2D(world, c.type);
    UsePixelAspect(world, c.par, c.applies);
    world.SetProjectSize(1920, 1080);
    EXPECT_TRUE(point.IsPositional());
    EXPECT_EQ(point.AppliesPixelAspect(), c.applies);
    world.Properties().SetStaticValue("Point", c.stored);
    double x = 0, y = 0;
    ASSERT_EQ(ParamGetValue(&point, &x, &y), kOfxStatOK);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
    // Overwrites the stored point first, so the round-trip check below fails if the write stores
    // nothing.
    world.Properties().SetStaticValue("Point", Point2D(12345, 12345));
    ASSERT_EQ(ParamSetValue(&point, c.x, c.y), kOfxStatOK);
    const Point2D stored = project::StaticValueAs<Point2D>(world.Properties(), "Point");
    EXPECT_FLOAT_EQ(stored.x, c.stored.x);
    EXPECT_FLOAT_EQ(stored.y, c.stored.y);
  }
  // Writing the centre of a 1920 x 1080 project stores the origin; writing
  // the origin stores minus half the size.
  ParamWorld world;
  auto& point = Make2D(world, kOfxParamDoubleTypeXYAbsolute);
  world.SetProjectSize(1920, 1080);
  ASSERT_EQ(ParamSetValue(&point, 0.0, 0.0), kOfxStatOK);
  const Point2D stored = project::StaticValueAs<Point2D>(world.Properties(), "Point");
  EXPECT_EQ(stored.x, -960);
  EXPECT_EQ(stored.y, -540);
}

// Non-positional types keep two float components and never create a "Point" property. With PAR 2
// not applied, XY doubles x only: 10 reads 20, while y stays 10. Normalised XY divides by the
// size: 960 / 1920 = 0.5 and 270 / 1080 = 0.25. Plain, normalised X and angle pass values through
// unchanged, and the angle is not wrapped: -90 and 450 stay as they are.
TEST(Double2D, ComponentsByType) {
  const struct {
    const char* type;
    float storedX, storedY;
    double x, y;
  } cases[] = {
      {kOfxParamDoubleTypeXY, 10, 10, 20, 10},
      {kOfxParamDoubleTypeNormalisedXY, 960, 270, 0.5, 0.25},
      {kOfxParamDoubleTypePlain, 10, 10, 10, 10},
      {kOfxParamDoubleTypeNormalisedX, 10, 10, 10, 10},
      {kOfxParamDoubleTypeAngle, -90, 450, -90, 450},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ParamWorld world;
    auto& pair = Make2D(world, c.type);
    UsePixelAspect(world, 2, false);
    world.SetProjectSize(1920, 1080);
    EXPECT_FALSE(pair.IsPositional());
    EXPECT_FALSE(world.Properties().HasProperty("Point"));
    world.Properties().SetStaticValue("Point:_x", c.storedX);
    world.Properties().SetStaticValue("Point:_y", c.storedY);
    double x = 0, y = 0;
    ASSERT_EQ(ParamGetValue(&pair, &x, &y), kOfxStatOK);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
    ASSERT_EQ(ParamSetValue(&pair, c.x, c.y), kOfxStatOK);
    EXPECT_FLOAT_EQ(project::StaticValueAs<float>(world.Properties(), "Point:_x"), c.storedX);
    EXPECT_FLOAT_EQ(project::StaticValueAs<float>(world.Properties(), "Point:_y"), c.storedY);
  }
}

// A null output pointer is allowed on a Double2D read, and the other component is still filled.
// Reads and writes on the descriptor return kOfxStatErrUnknown. Asking for the derivative returns
// kOfxStatErrBadHandle.
TEST(Double2D, NullPointersAndNoInstance) {
  ParamWorld world;
  auto& point = Make2D(world, kOfxParamDoubleTypeXYAbsolute);
  EXPECT_EQ(ParamGetValue(&point, static_cast<double*>(nullptr), static_cast<double*>(nullptr)), kOfxStatOK);
  double y = 0;
  ASSERT_EQ(ParamGetValue(&point, static_cast<double*>(nullptr), &y), kOfxStatOK);
  EXPECT_EQ(y, 0.0) << "default (0, 0) stored as (-0.5, -0.5), read against (1, 1)";
  auto& descriptor = world.ContextParameter<OFX::Double2DParameter>("Point");
  EXPECT_EQ(ParamGetValue(&descriptor, &y, &y), kOfxStatErrUnknown);
  EXPECT_EQ(ParamSetValue(&descriptor, 1.0, 2.0), kOfxStatErrUnknown);
  EXPECT_EQ(ParamGetDerivative(&point, 0.0, &y, &y), kOfxStatErrBadHandle);
}

// A 3D double never converts its components, even with a positional type and PAR 2 applied. Time
// 1.0 lands at key location 40 on each component, the same scale under which location 120 reads
// back as time 3.0 in the key test below.
TEST(Double3D, ComponentsPassUnchangedWhateverTheType) {
  for (const char* type : {kOfxParamDoubleTypePlain, kOfxParamDoubleTypeXYAbsolute, kOfxParamDoubleTypeNormalisedX}) {
    SCOPED_TRACE(type);
    ParamWorld world;
    auto vector = world.Define<OFX::Double3DParameter>("Vector");
    ASSERT_EQ(vector->SetString(kOfxParamPropDoubleType, 0, type), kOfxStatOK);
    world.Instantiate();
    UsePixelAspect(world, 2, true);
    world.SetProjectSize(1920, 1080);
    auto& instance = world.Get<OFX::Double3DParameter>("Vector");
    ASSERT_EQ(ParamSetValueAtTime(&instance, 1.0, 1.5, -2.5, 3.25), kOfxStatOK);
    EXPECT_EQ(world.Properties().KeyFrames("Vector:_z")->Locations(), std::vector<int>{40});
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(ParamGetValueAtTime(&instance, 1.0, &x, &y, &z), kOfxStatOK);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.5);
    EXPECT_EQ(z, 3.25);
    // Null outputs are accepted for any component here, unlike the integer read below.
    ASSERT_EQ(ParamGetValueAtTime(&instance, 1.0, nullptr, &y, nullptr), kOfxStatOK);
    double out = 0;
    EXPECT_EQ(ParamGetDerivative(&instance, 1.0, &out, &out, &out), kOfxStatErrBadHandle);
  }
}

// Integer components return their per-component defaults, here 3 and 4. A null pointer part-way
// through a read returns kOfxStatErrUnknown, yet the components before it have already been
// written. Integrals are refused with kOfxStatErrBadHandle, and the descriptor cannot be read.
TEST(Integer2DAnd3D, ValuesAndNullPointers) {
  ParamWorld world;
  auto pair = world.Define<OFX::Integer2DParameter>("Pair");
  const int defaults[] = {3, 4};
  ASSERT_EQ(pair->SetIntN(kOfxParamPropDefault, 2, defaults), kOfxStatOK);
  world.Define<OFX::Integer3DParameter>("Triple");
  world.Instantiate();
  auto& pairInstance = world.Get<OFX::Integer2DParameter>("Pair");
  auto& triple = world.Get<OFX::Integer3DParameter>("Triple");
  int x = 0, y = 0, z = 0;
  ASSERT_EQ(ParamGetValue(&pairInstance, &x, &y), kOfxStatOK);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  ASSERT_EQ(ParamSetValue(&pairInstance, 7, 8), kOfxStatOK);
  x = y = -1;
  EXPECT_EQ(ParamGetValue(&pairInstance, &x, static_cast<int*>(nullptr)), kOfxStatErrUnknown);
  EXPECT_EQ(x, 7) << "written before the null pointer";
  ASSERT_EQ(ParamSetValueAtTime(&triple, 2.0, 1, 2, 3), kOfxStatOK);
  ASSERT_EQ(ParamGetValueAtTime(&triple, 2.0, &x, &y, &z), kOfxStatOK);
  // Packs the three components into one check: 1, 2, 3 gives 123.
  EXPECT_EQ(x * 100 + y * 10 + z, 123);
  x = y = z = -1;
  EXPECT_EQ(ParamGetValue(&triple, &x, &y, static_cast<int*>(nullptr)), kOfxStatErrUnknown);
  EXPECT_EQ(y, 2);
  double out = 0;
  EXPECT_EQ(ParamGetIntegral(&triple, 0.0, 1.0, &out, &out, &out), kOfxStatErrBadHandle);
  EXPECT_EQ(ParamGetIntegral(&pairInstance, 0.0, 1.0, &out, &out), kOfxStatErrBadHandle);
  EXPECT_EQ(ParamGetValue(&world.ContextParameter<OFX::Integer2DParameter>("Pair"), &x, &y), kOfxStatErrUnknown);
  // A refused write stops at the first component.
  world.manager.changeReason = 1;
  // With changeReason set to 1 the write is refused, and the read after the reset still gives x =
  // 1.
  EXPECT_EQ(ParamSetValue(&triple, 9, 9, 9), kOfxStatErrBadHandle);
  world.manager.changeReason = 0;
  ASSERT_EQ(ParamGetValueAtTime(&triple, 2.0, &x, &y, &z), kOfxStatOK);
  EXPECT_EQ(x, 1);
}

// Key queries and deletions of a component parameter use only the x component. Pair:_x holds keys
// at locations 0 and 40, so the count is 2 and key 1 is at time 40 / 40 = 1.0. Searching back from
// time 2.0 (location 80) finds index 1. After all x keys are deleted, x is static again while y
// keeps its key. The triple has keys only on y, so it reports none. A positional point counts the
// keys of its single property.
TEST(MultiDimensional, KeyOperationsLookAtXOnly) {
  ParamWorld world;
  auto pair = world.Define<OFX::Double2DParameter>("Pair");
  world.Define<OFX::Integer3DParameter>("Triple");
  auto point = world.Define<OFX::Double2DParameter>("Point");
  ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute), kOfxStatOK);
  world.Instantiate();
  auto& properties = world.Properties();
  properties.KeyFrames("Pair:_x")->Set(0, 1.0f);
  properties.KeyFrames("Pair:_x")->Set(40, 2.0f);
  properties.KeyFrames("Pair:_y")->Set(80, 2.0f);
  properties.KeyFrames("Triple:_y")->Set(80, 2);
  properties.KeyFrames("Point")->Set(120, Point2D(1, 1));

  auto& pairInstance = world.Get<OFX::Double2DParameter>("Pair");
  unsigned int count = 0;
  ASSERT_EQ(pairInstance.GetNumKeys(&count), kOfxStatOK);
  EXPECT_EQ(count, 2u) << "the x component's keys";
  double time = 0;
  ASSERT_EQ(pairInstance.GetKeyTime(1, &time), kOfxStatOK);
  EXPECT_EQ(time, 1.0);
  int index = -1;
  ASSERT_EQ(pairInstance.GetKeyIndex(2.0, -1, &index), kOfxStatOK);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(pairInstance.DeleteKey(0.0), kOfxStatOK);
  EXPECT_EQ(properties.KeyFrames("Pair:_x")->Count(), 1);
  ASSERT_EQ(pairInstance.DeleteAllKeys(), kOfxStatOK);
  EXPECT_TRUE(properties.IsStatic("Pair:_x"));
  EXPECT_EQ(properties.KeyFrames("Pair:_y")->Count(), 1) << "y is the application's business";

  auto& triple = world.Get<OFX::Integer3DParameter>("Triple");
  ASSERT_EQ(triple.GetNumKeys(&count), kOfxStatOK);
  EXPECT_EQ(count, 0u) << "x is static";
  EXPECT_EQ(triple.GetKeyTime(0, &time), kOfxStatErrBadIndex);

  auto& pointInstance = world.Get<OFX::Double2DParameter>("Point");
  ASSERT_EQ(pointInstance.GetNumKeys(&count), kOfxStatOK);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(pointInstance.GetKeyTime(0, &time), kOfxStatOK);
  EXPECT_EQ(time, 3.0);
  int animating = -1;
  ASSERT_EQ(pointInstance.GetInt(kOfxParamPropIsAnimating, 0, &animating), kOfxStatOK);
  EXPECT_EQ(animating, 1);
}

// A copy is refused with kOfxStatErrBadHandle, and the target stays static, unless both parameters
// have the same class and the same layout. That rules out positional to components, 2D integer to
// 3D integer and 2D double to 3D double. A name with a space is stored under a key with "_20" in
// place of the space, as "Other_20Positional" shows.
TEST(MultiDimensional, CopiesNeedTheSameClassAndLayout) {
  ParamWorld world;
  auto positional = world.Define<OFX::Double2DParameter>("Positional");
  ASSERT_EQ(positional->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute), kOfxStatOK);
  auto other = world.Define<OFX::Double2DParameter>("Other Positional");
  ASSERT_EQ(other->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXYAbsolute), kOfxStatOK);
  world.Define<OFX::Double2DParameter>("Pair");
  world.Define<OFX::Double2DParameter>("Other Pair");
  world.Define<OFX::Integer2DParameter>("Ints");
  world.Define<OFX::Integer2DParameter>("Other Ints");
  world.Define<OFX::Integer3DParameter>("Triple");
  world.Define<OFX::Double3DParameter>("Vector");
  world.Define<OFX::Double3DParameter>("Other Vector");
  world.Instantiate();
  auto& properties = world.Properties();
  properties.KeyFrames("Other_20Positional")->Set(40, Point2D(1, 2));
  properties.KeyFrames("Other_20Pair:_x")->Set(40, 1.0f);
  properties.KeyFrames("Other_20Pair:_y")->Set(80, 2.0f);
  properties.KeyFrames("Other_20Ints:_y")->Set(80, 2);
  properties.KeyFrames("Other_20Vector:_z")->Set(0, 3.0f);

  const auto copy = [&](const char* to, const char* from) {
    // Copies with a time offset of 1.0. The successful copies below shift every key by 40
    // locations: 40 to 80, 80 to 120 and 0 to 40.
    return world.Get<OFX::Parameter>(to).CopyFrom(&world.Get<OFX::Parameter>(from), 1.0, nullptr);
  };
  EXPECT_EQ(copy("Positional", "Pair"), kOfxStatErrBadHandle) << "positional from components";
  EXPECT_EQ(copy("Pair", "Positional"), kOfxStatErrBadHandle);
  EXPECT_EQ(copy("Ints", "Triple"), kOfxStatErrBadHandle);
  EXPECT_EQ(copy("Vector", "Pair"), kOfxStatErrBadHandle);
  EXPECT_TRUE(properties.IsStatic("Positional"));
  EXPECT_TRUE(properties.IsStatic("Pair:_x"));

  ASSERT_EQ(copy("Positional", "Other Positional"), kOfxStatOK);
  EXPECT_EQ(properties.KeyFrames("Positional")->Locations(), std::vector<int>{80});
  ASSERT_EQ(copy("Pair", "Other Pair"), kOfxStatOK);
  EXPECT_EQ(properties.KeyFrames("Pair:_x")->Locations(), std::vector<int>{80});
  EXPECT_EQ(properties.KeyFrames("Pair:_y")->Locations(), std::vector<int>{120});
  ASSERT_EQ(copy("Ints", "Other Ints"), kOfxStatOK);
  EXPECT_EQ(properties.KeyFrames("Ints:_y")->Locations(), std::vector<int>{120});
  ASSERT_EQ(copy("Vector", "Other Vector"), kOfxStatOK);
  EXPECT_EQ(properties.KeyFrames("Vector:_z")->Locations(), std::vector<int>{40});
}

// Secret and evaluate-on-change are applied to each component property of a component parameter.
// For a positional parameter, enabled is applied to its single property. The recorded callbacks
// list one SetPropertyState per property, in component order.
TEST(MultiDimensional, StatesAndNotificationsPerProperty) {
  ParamWorld world;
  world.Define<OFX::Double3DParameter>("Vector");
  auto point = world.Define<OFX::Double2DParameter>("Point");
  ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute), kOfxStatOK);
  world.Instantiate();
  world.LinkToApplication();
  auto& vector = world.Get<OFX::Double3DParameter>("Vector");
  ASSERT_EQ(vector.SetInt(kOfxParamPropSecret, 0, 1), kOfxStatOK);
  for (const char* key : {"Vector:_x", "Vector:_y", "Vector:_z"}) EXPECT_EQ(world.effect->PropertyState(key), 0);
  ASSERT_EQ(vector.SetInt(kOfxParamPropEvaluateOnChange, 0, 0), kOfxStatOK);
  for (const char* key : {"Vector:_x", "Vector:_y", "Vector:_z"})
    EXPECT_FALSE(world.Properties().AreNotificationsEnabled(key));
  auto& pointInstance = world.Get<OFX::Double2DParameter>("Point");
  ASSERT_EQ(pointInstance.SetInt(kOfxParamPropEnabled, 0, 0), kOfxStatOK);
  EXPECT_EQ(world.effect->PropertyState("Point"), 0);
  const std::vector<std::string> calls = {"SetPropertyState(Vector:_x, 0)", "SetPropertyState(Vector:_y, 0)",
                                          "SetPropertyState(Vector:_z, 0)", "SetPropertyState(Point, 0)"};
  EXPECT_EQ(world.callbacks.Calls(), calls);
  // Other names change nothing.
  ASSERT_EQ(pointInstance.SetString(kOfxPropLabel, 0, "Centre"), kOfxStatOK);
  EXPECT_EQ(world.callbacks.Calls().size(), calls.size());
}

// A point reports a host overlay handle only once it has a positional type, here normalised XY
// absolute, and setting that flag is refused. The instance keeps the value. Dimension label 2
// reads "z" even on a 2D parameter.
TEST(MultiDimensional, HostOverlayHandleOfPositions) {
  ParamWorld world;
  auto point = world.Define<OFX::Double2DParameter>("Point");
  int has = -1;
  ASSERT_EQ(point->GetInt(kOfxParamPropHasHostOverlayHandle, 0, &has), kOfxStatOK);
  EXPECT_EQ(has, 0);
  ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXYAbsolute), kOfxStatOK);
  ASSERT_EQ(point->GetInt(kOfxParamPropHasHostOverlayHandle, 0, &has), kOfxStatOK);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(point->SetInt(kOfxParamPropHasHostOverlayHandle, 0, 0), kOfxStatErrBadHandle);
  world.Instantiate();
  ASSERT_EQ(world.Get<OFX::Double2DParameter>("Point").GetInt(kOfxParamPropHasHostOverlayHandle, 0, &has),
            kOfxStatOK);
  EXPECT_EQ(has, 1);
  const char* label = nullptr;
  ASSERT_EQ(world.Get<OFX::Double2DParameter>("Point").GetString(kOfxParamPropDimensionLabel, 2, &label), kOfxStatOK);
  EXPECT_STREQ(label, "z");
}

// Controls: one point for a position, else a group of one control per
// component, labelled by the dimension labels.
TEST(MultiDimensional, Controls) {
  ParamWorld world;
  auto point = world.Define<OFX::Double2DParameter>("Point");
  ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute), kOfxStatOK);
  const double half[] = {0.5, 0.5};
  // The default (0.5, 0.5) given on an XY-absolute point is read back below as a stored default of
  // (0, 0).
  ASSERT_EQ(point->SetDoubleN(kOfxParamPropDefault, 2, half), kOfxStatOK);
  ASSERT_EQ(point->SetInt(kOfxParamPropUseHostOverlayHandle, 0, 1), kOfxStatOK);
  auto pair = world.Define<OFX::Double2DParameter>("Pair");
  ASSERT_EQ(pair->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXY), kOfxStatOK);
  // Three labels are given to a 2D parameter; only the first two reach controls. The UTF-8 label
  // shows up as the matching wide string.
  const char* labels[] = {"W\xC3\xA4", "h", "unused"};
  ASSERT_EQ(pair->SetStringN(kOfxParamPropDimensionLabel, 3, labels), kOfxStatOK);
  const double pairMin[] = {-10, -20}, pairMax[] = {10, 20}, pairDisplayMax[] = {100, 5};
  ASSERT_EQ(pair->SetDoubleN(kOfxParamPropMin, 2, pairMin), kOfxStatOK);
  ASSERT_EQ(pair->SetDoubleN(kOfxParamPropMax, 2, pairMax), kOfxStatOK);
  ASSERT_EQ(pair->SetDoubleN(kOfxParamPropDisplayMax, 2, pairDisplayMax), kOfxStatOK);
  // Digits 9 still gives the slider 3 decimals, as checked below.
  ASSERT_EQ(pair->SetInt(kOfxParamPropDigits, 0, 9), kOfxStatOK);
  auto turns = world.Define<OFX::Double2DParameter>("Turns");
  ASSERT_EQ(turns->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeAngle), kOfxStatOK);
  const double turnsMin[] = {0, -5};
  // Minimum 0 on x gives a single-turn dial ending at 359.9. Minimum -5 on y gives a multi-turn
  // dial with minimum -360000.
  ASSERT_EQ(turns->SetDoubleN(kOfxParamPropMin, 2, turnsMin), kOfxStatOK);
  auto rotation = world.Define<OFX::Double3DParameter>("Rotation");
  ASSERT_EQ(rotation->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeAngle), kOfxStatOK);
  const double zero[] = {0, 0, 0};
  // A 3D angle with minimum 0 still gets multi-turn dials, unlike the 2D x component above.
  ASSERT_EQ(rotation->SetDoubleN(kOfxParamPropMin, 3, zero), kOfxStatOK);
  auto times = world.Define<OFX::Double3DParameter>("Times");
  ASSERT_EQ(times->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeTime), kOfxStatOK);
  auto ints = world.Define<OFX::Integer3DParameter>("Ints");
  const int intMin[] = {0, 1, 2}, intMax[] = {10, 11, 12};
  ASSERT_EQ(ints->SetIntN(kOfxParamPropMin, 3, intMin), kOfxStatOK);
  ASSERT_EQ(ints->SetIntN(kOfxParamPropMax, 3, intMax), kOfxStatOK);
  ASSERT_EQ(ints->SetInt(kOfxParamPropSecret, 0, 1), kOfxStatOK);
  world.Instantiate();

  const auto& properties = *world.context.GetPropertyManager();
  const Point2D pointDefault = project::DefaultValueAs<Point2D>(properties, "Point");
  EXPECT_EQ(pointDefault.x, 0);
  EXPECT_EQ(pointDefault.y, 0);
  const auto& root = world.context.GetTreeRoot()->Children();
  // One top-level node per parameter, in the order they were defined.
  ASSERT_EQ(root.size(), 6u);

  // A positional parameter gets one point control with no children, and its descriptor holds no UI
  // node. A component parameter's descriptor points at its group.
  const auto& pointNode = dynamic_cast<const project::PluginUIPoint&>(*root[0]);
  EXPECT_EQ(pointNode.Name(), "Point");
  EXPECT_EQ(pointNode.Flags(), 0x401);
  // No minimum was set, so the point's minimum is the lowest finite float.
  EXPECT_EQ(pointNode.Minimum().x, std::numeric_limits<float>::lowest());
  EXPECT_TRUE(pointNode.Children().empty());
  EXPECT_EQ(world.ContextParameter<OFX::Double2DParameter>("Point").UINode(), nullptr);

  ASSERT_EQ(root[1]->NodeType(), Node::KindGroup);
  EXPECT_EQ(root[1]->Label(), L"Pair");
  EXPECT_EQ(world.ContextParameter<OFX::Double2DParameter>("Pair").UINode(), root[1]);
  ASSERT_EQ(root[1]->Children().size(), 2u);
  const auto& pairX = dynamic_cast<const project::PluginUISliderFloat&>(*root[1]->Children()[0]);
  const auto& pairY = dynamic_cast<const project::PluginUISliderFloat&>(*root[1]->Children()[1]);
  EXPECT_EQ(pairX.Label(), L"W\u00E4");
  EXPECT_EQ(pairX.Name(), "Pair:_x");
  EXPECT_EQ(pairX.Units(), L"px");
  EXPECT_EQ(pairX.Decimals(), 3);
  EXPECT_EQ(pairX.Minimum(), -10);
  EXPECT_EQ(pairX.DisplayMaximum(), 100) << "not narrowed to the range";
  EXPECT_EQ(pairY.Label(), L"h");
  EXPECT_EQ(pairY.Maximum(), 20);
  EXPECT_EQ(pairY.DisplayMaximum(), 5);
  // The property's own range follows the component's min and max, not the display range.
  EXPECT_EQ(properties.Range("Pair:_y"), project::PropertyValueRange(-20.0f, 20.0f));

  ASSERT_EQ(root[2]->Children().size(), 2u);
  const auto& turnX = dynamic_cast<const project::PluginUIAngle&>(*root[2]->Children()[0]);
  const auto& turnY = dynamic_cast<const project::PluginUIAngle&>(*root[2]->Children()[1]);
  EXPECT_FALSE(turnX.IsMultiTurn());
  EXPECT_EQ(turnX.Maximum(), 359.9f);
  EXPECT_TRUE(turnY.IsMultiTurn());
  EXPECT_EQ(turnY.Minimum(), -360000.0f);

  ASSERT_EQ(root[3]->Children().size(), 3u);
  for (const auto& dial : root[3]->Children()) {
    const auto& angle = dynamic_cast<const project::PluginUIAngle&>(*dial);
    EXPECT_TRUE(angle.IsMultiTurn()) << "a 3D angle turns freely even with minimum 0";
    EXPECT_EQ(angle.Minimum(), -360000.0f);
  }
  // The multi-turn limits are stored as the property range too.
  EXPECT_EQ(properties.Range("Rotation:_z"), project::PropertyValueRange(-360000.0f, 360000.0f));

  ASSERT_EQ(root[4]->Children().size(), 3u);
  EXPECT_EQ(dynamic_cast<const project::PluginUISliderFloat&>(*root[4]->Children()[2]).Units(), L"ms");
  EXPECT_EQ(root[4]->Children()[2]->Label(), L"z");

  ASSERT_EQ(root[5]->Children().size(), 3u);
  const auto& intZ = dynamic_cast<const project::PluginUISliderInt&>(*root[5]->Children()[2]);
  EXPECT_EQ(intZ.Minimum(), 2);
  EXPECT_EQ(intZ.Maximum(), 12);
  // The flags are compared as raw values.
  EXPECT_EQ(intZ.Flags(), 0x03);
  // Each integer component gets its own range from the matching min and max entries.
  EXPECT_EQ(properties.Range("Ints:_y"), project::PropertyValueRange(1, 11));
}

// Creating Pair:_y ahead of Instantiate keeps the pair from getting its y property. The pair then
// builds no control, yet Pair:_x is still created and the positional point is unaffected.
TEST(MultiDimensional, AComponentPropertyThatCannotBeMadeLeavesNoControl) {
  ParamWorld world;
  auto point = world.Define<OFX::Double2DParameter>("Point");
  ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute), kOfxStatOK);
  world.Define<OFX::Double2DParameter>("Pair");
  world.context.GetPropertyManager()->CreateProperty("Pair:_y", 1);
  world.Instantiate();
  EXPECT_TRUE(world.context.GetPropertyManager()->HasProperty("Point"));
  EXPECT_EQ(world.context.GetTreeRoot()->Children().size(), 1u) << "the pair made no control";
  EXPECT_TRUE(world.context.GetPropertyManager()->HasProperty("Pair:_x"));
}

}  // namespace
