// Positions follow a new project size: ratios, the canonical-pixel shift,
// defaults only, the redraw request, zero sides; and every positional type
// reads the values a plug-in set once the size has gone out and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofx/params/Double2DParameter.h"
#include "ofx/params/Double3DParameter.h"
#include "ofx/params/DoubleParameter.h"
#include "ofx/params/Integer2DParameter.h"
#include "ofx/params/Integer3DParameter.h"
#include "ofx/params/IntegerParameter.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ofx/support/ParamCalls.h"
#include "tests/ofx/support/ParamWorld.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;
namespace project = kavo::project;
using namespace kavo::pendrel::ofxtest;
using project::Point2D;

namespace {

// Snapshot of one float property: its keyframe values in the order KeyFrames() lists them, its
// static value and its default value.
struct Values {
  std::vector<float> keys;
  float stored;
  float byDefault;
};

// Keys at 0 and 40 ms, a static value and a default, all as stored.
Values Seed(project::PropertyManager& properties, const std::string& key, float a, float b, float s, float d) {
  // The default is written before the static value and the two keys; the returned Values mirrors
  // what was written, so callers can compare it with Read afterwards.
  properties.SetDefaultValue(key, d);
  properties.SetStaticValue(key, s);
  properties.KeyFrames(key)->Set(0, a);
  properties.KeyFrames(key)->Set(40, b);
  return {{a, b}, s, d};
}

Values Read(const project::PropertyManager& properties, const std::string& key) {
  Values v;
  // boost::get<float> throws boost::bad_get if any key holds a value of another type, so Read only
  // suits float-valued properties.
  for (const auto& k : properties.KeyFrames(key)->KeyFrames()) v.keys.push_back(boost::get<float>(k->Value()));
  v.stored = project::StaticValueAs<float>(properties, key);
  v.byDefault = project::DefaultValueAs<float>(properties, key);
  return v;
}

// Each case seeds keys (100, 200), static 300 and default 400, then rescales once. Normalised
// types and normalised-coordinate X/Y scale by the side ratio: 1080 to 2160 doubles Y, and 1920 to
// 960 halves X. Canonical absolute types shift by half the size change: (1080 - 2160) / 2 = -540
// turns 100 into -440, and (1 - 1920) / 2 = -959.5 turns 100 into -859.5. Canonical non-absolute
// and plain types stay put.
TEST(Rescale, OneDimensionalDoubles) {
  const struct {
    const char* what;
    P::ParamDoubleTypeEnum type;
    const char* coordinates;
    double oldW, oldH, newW, newH;
    // When set, only the default moves; keys and static value are left alone and no redraw is
    // requested.
    bool defaultsOnly;
    // Expected return of RescalePosition. Every row here expects true, even rows where nothing
    // changes.
    bool answer;
    Values after;  // from keys (100, 200), static 300, default 400
    // Whether exactly one RedrawCustomUI call for the parameter is expected. It is false when
    // nothing moved: defaults only, a zero new side on the parameter's own axis, or a plain type.
    bool redraw;
  } cases[] = {
      {"normalised Y doubles", P::DoubleTypeNormalisedY, kOfxParamCoordinatesCanonical, 1920, 1080, 1920, 2160,
       false, true, {{200, 400}, 600, 800}, true},
      {"normalised X absolute", P::DoubleTypeNormalisedXAbsolute, kOfxParamCoordinatesCanonical, 1920, 1080, 960,
       1080, false, true, {{50, 100}, 150, 200}, true},
      {"canonical Y stays", P::DoubleTypeY, kOfxParamCoordinatesCanonical, 1920, 1080, 1920, 2160, false, true,
       {{100, 200}, 300, 400}, true},
      {"canonical Y absolute shifts", P::DoubleTypeYAbsolute, kOfxParamCoordinatesCanonical, 1920, 1080, 1920,
       2160, false, true, {{-440, -340}, -240, -140}, true},
      {"canonical X absolute shifts", P::DoubleTypeXAbsolute, kOfxParamCoordinatesCanonical, 1, 1, 1920, 1080,
       false, true, {{-859.5f, -759.5f}, -659.5f, -559.5f}, true},
      {"normalised-coordinate Y scales", P::DoubleTypeY, kOfxParamCoordinatesNormalised, 1920, 1080, 1920, 2160,
       false, true, {{200, 400}, 600, 800}, true},
      {"defaults only", P::DoubleTypeNormalisedY, kOfxParamCoordinatesCanonical, 1920, 1080, 1920, 2160, true, true,
       {{100, 200}, 300, 800}, false},
      {"old zero side taken as 1", P::DoubleTypeX, kOfxParamCoordinatesNormalised, 0, 0, 2, 2, false, true,
       {{200, 400}, 600, 800}, true},
      {"zero new side leaves the axis", P::DoubleTypeNormalisedY, kOfxParamCoordinatesCanonical, 1920, 1080, 1920,
       0, false, true, {{100, 200}, 300, 400}, false},
      {"zero new side on the other axis", P::DoubleTypeNormalisedY, kOfxParamCoordinatesCanonical, 1920, 1080, 0,
       2160, false, true, {{200, 400}, 600, 800}, true},
      {"plain", P::DoubleTypePlain, kOfxParamCoordinatesCanonical, 1920, 1080, 3840, 2160, false, true,
       {{100, 200}, 300, 400}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ParamWorld world;
    auto value = world.Define<OFX::DoubleParameter>("Value");
    // Type and coordinate system are set on the descriptor before Instantiate, so the instance
    // fetched below carries them.
    ASSERT_EQ(value->SetString(kOfxParamPropDoubleType, 0, P::EnumToString(c.type)), kOfxStatOK);
    ASSERT_EQ(value->SetString(kOfxParamPropDefaultCoordinateSystem, 0, c.coordinates), kOfxStatOK);
    world.Instantiate();
    world.LinkToApplication();
    // The four values differ (100, 200, 300, 400), so each expected row shows exactly which of
    // keys, static and default were rescaled.
    Seed(world.Properties(), "Value", 100, 200, 300, 400);
    auto& instance = world.Get<OFX::DoubleParameter>("Value");
    // The old and new sides are passed as given. In "old zero side taken as 1" the 0 x 0 old size
    // acts as 1 x 1, so a new size of 2 doubles X.
    EXPECT_EQ(instance.RescalePosition(world.effect.get(), c.oldW, c.oldH, c.newW, c.newH, c.defaultsOnly),
              c.answer);
    const Values after = Read(world.Properties(), "Value");
    EXPECT_EQ(after.keys, c.after.keys);
    EXPECT_EQ(after.stored, c.after.stored);
    EXPECT_EQ(after.byDefault, c.after.byDefault);
    const std::vector<std::string> redraw = {"RedrawCustomUI(Value)"};
    // Callbacks are recorded per world, so the list holds only what this one RescalePosition call
    // requested.
    EXPECT_EQ(world.callbacks.Calls(), c.redraw ? redraw : std::vector<std::string>{});
  }
}

// Each of the three storage shapes answers false both when there is no effect instance and when
// the effect instance holds none of the parameter's properties. The shapes are a single 1D value,
// an absolute 2D point and a normalised component pair.
TEST(Rescale, MissingPropertyOrEffectInstanceAnswersFalse) {
  ParamWorld world;
  auto value = world.Define<OFX::DoubleParameter>("Value");
  ASSERT_EQ(value->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedX), kOfxStatOK);
  auto point = world.Define<OFX::Double2DParameter>("Point");
  ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute), kOfxStatOK);
  auto pair = world.Define<OFX::Double2DParameter>("Pair");
  ASSERT_EQ(pair->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXY), kOfxStatOK);
  world.Instantiate();
  for (const char* name : {"Value", "Point", "Pair"}) {
    SCOPED_TRACE(name);
    auto& parameter = world.Get<OFX::Parameter>(name);
    // A null effect instance is refused with false rather than dereferenced.
    EXPECT_FALSE(parameter.RescalePosition(nullptr, 1, 1, 2, 2, false));
    // A freshly built EffectInstance has its own property manager, which holds neither "Value",
    // "Point" nor "Pair:_x"/"Pair:_y".
    project::EffectInstance bare(project::AbstractPluginInstance::KindEffect, project::NewObjectID(), nullptr,
                                 &world.manager, zytl::ZyID(), zytl::ZyID());
    EXPECT_FALSE(parameter.RescalePosition(&bare, 1, 1, 2, 2, false));
  }
  // A component pair needs both of its properties.
  project::EffectInstance half(project::AbstractPluginInstance::KindEffect, project::NewObjectID(), nullptr,
                               &world.manager, zytl::ZyID(), zytl::ZyID());
  // Only "Pair:_x" exists; the missing "Pair:_y" is enough for the pair to answer false.
  half.Properties()->CreateProperty("Pair:_x", 1.0f);
  EXPECT_FALSE(world.Get<OFX::Double2DParameter>("Pair").RescalePosition(&half, 1, 1, 2, 2, false));
}

// Each case goes from 1920 x 1080 to 3840 x 2160, a ratio of 2 on both axes and a shift of (-960,
// -540). So canonical XY absolute turns (100, 50) into (100 - 960, 50 - 540) = (-860, -490), and
// scaling types give (200, 100).
TEST(Rescale, TwoDimensionalPositionsAndPairs) {
  struct Case {
    const char* what;
    P::ParamDoubleTypeEnum type;
    const char* coordinates;
    Point2D after;
  };
  const Case cases[] = {
      {"canonical XY absolute", P::DoubleTypeXYAbsolute, kOfxParamCoordinatesCanonical, Point2D(-860, -490)},
      {"normalised-coordinate XY absolute", P::DoubleTypeXYAbsolute, kOfxParamCoordinatesNormalised,
       Point2D(200, 100)},
      {"normalised XY absolute", P::DoubleTypeNormalisedXYAbsolute, kOfxParamCoordinatesCanonical,
       Point2D(200, 100)},
      {"normalised XY pair", P::DoubleTypeNormalisedXY, kOfxParamCoordinatesCanonical, Point2D(200, 100)},
      {"canonical XY pair stays", P::DoubleTypeXY, kOfxParamCoordinatesCanonical, Point2D(100, 50)},
      {"normalised-coordinate XY pair", P::DoubleTypeXY, kOfxParamCoordinatesNormalised, Point2D(200, 100)},
      {"plain pair", P::DoubleTypePlain, kOfxParamCoordinatesCanonical, Point2D(100, 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ParamWorld world;
    auto point = world.Define<OFX::Double2DParameter>("Point");
    ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, P::EnumToString(c.type)), kOfxStatOK);
    ASSERT_EQ(point->SetString(kOfxParamPropDefaultCoordinateSystem, 0, c.coordinates), kOfxStatOK);
    world.Instantiate();
    world.LinkToApplication();
    auto& instance = world.Get<OFX::Double2DParameter>("Point");
    auto& properties = world.Properties();
    // IsPositional decides the storage: a single Point2D property under the parameter's name, or
    // two float properties "Point:_x" and "Point:_y".
    if (instance.IsPositional()) {
      properties.SetStaticValue("Point", Point2D(100, 50));
      properties.SetDefaultValue("Point", Point2D(100, 50));
      properties.KeyFrames("Point")->Set(0, Point2D(100, 50));
      // 1920 x 1080 to 3840 x 2160 doubles both sides; each of key, static and default must land
      // on c.after.
      ASSERT_TRUE(instance.RescalePosition(world.effect.get(), 1920, 1080, 3840, 2160, false));
      const Point2D key = boost::get<Point2D>(properties.KeyFrames("Point")->Get(0)->Value());
      const Point2D stored = project::StaticValueAs<Point2D>(properties, "Point");
      const Point2D byDefault = project::DefaultValueAs<Point2D>(properties, "Point");
      // The key, the static value and the default were all seeded with (100, 50), so each must
      // land on the same expected point.
      for (const Point2D& p : {key, stored, byDefault}) {
        EXPECT_EQ(p.x, c.after.x);
        EXPECT_EQ(p.y, c.after.y);
      }
      EXPECT_EQ(world.callbacks.Calls(), std::vector<std::string>{"RedrawCustomUI(Point)"});
    } else {
      // Each component is seeded with one value everywhere (keys, static and default), so every
      // read must equal the single expected coordinate.
      Seed(properties, "Point:_x", 100, 100, 100, 100);
      Seed(properties, "Point:_y", 50, 50, 50, 50);
      ASSERT_TRUE(instance.RescalePosition(world.effect.get(), 1920, 1080, 3840, 2160, false));
      const Values x = Read(properties, "Point:_x"), y = Read(properties, "Point:_y");
      EXPECT_EQ(x.keys, (std::vector<float>{c.after.x, c.after.x}));
      EXPECT_EQ(y.keys, (std::vector<float>{c.after.y, c.after.y}));
      EXPECT_EQ(x.stored, c.after.x);
      EXPECT_EQ(y.byDefault, c.after.y);
      // DoubleTypeXY redraws in either coordinate system, even canonical where its values stay,
      // while the plain pair requests no redraw. Each redraw is one call per component key, x
      // first.
      const bool rescales = c.type == P::DoubleTypeNormalisedXY || c.type == P::DoubleTypeXY;
      const std::vector<std::string> redraws = {"RedrawCustomUI(Point:_x)", "RedrawCustomUI(Point:_y)"};
      EXPECT_EQ(world.callbacks.Calls(), rescales ? redraws : std::vector<std::string>{});
    }
  }
}

// With defaults only, the default x goes 10 to 20 (ratio 20/10) while the static x stays 10 and
// nothing is redrawn. The next call, with a zero new height, scales the static x by 30/10 to 30
// and leaves y at 20.
TEST(Rescale, PointDefaultsOnlyAndZeroAxis) {
  ParamWorld world;
  auto point = world.Define<OFX::Double2DParameter>("Point");
  ASSERT_EQ(point->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXYAbsolute), kOfxStatOK);
  world.Instantiate();
  world.LinkToApplication();
  auto& properties = world.Properties();
  properties.SetStaticValue("Point", Point2D(10, 20));
  properties.SetDefaultValue("Point", Point2D(10, 20));
  auto& instance = world.Get<OFX::Double2DParameter>("Point");
  // defaultsOnly is true here; the second call below passes false.
  ASSERT_TRUE(instance.RescalePosition(world.effect.get(), 10, 10, 20, 20, true));
  EXPECT_EQ(project::StaticValueAs<Point2D>(properties, "Point").x, 10);
  EXPECT_EQ(project::DefaultValueAs<Point2D>(properties, "Point").x, 20);
  EXPECT_TRUE(world.callbacks.Calls().empty()) << "no redraw for defaults only";
  // A zero new height keeps y; x follows.
  ASSERT_TRUE(instance.RescalePosition(world.effect.get(), 10, 10, 30, 0, false));
  EXPECT_EQ(project::StaticValueAs<Point2D>(properties, "Point").x, 30);
  EXPECT_EQ(project::StaticValueAs<Point2D>(properties, "Point").y, 20);
}

// 3D doubles and all integer kinds are not positional: RescalePosition answers true for each and
// changes none of their values.
TEST(Rescale, ThreeDimensionalAndIntegerParametersStay) {
  ParamWorld world;
  world.Define<OFX::Double3DParameter>("Vector");
  world.Define<OFX::Integer2DParameter>("Pair");
  world.Define<OFX::Integer3DParameter>("Triple");
  world.Define<OFX::IntegerParameter>("Count");
  world.Instantiate();
  // One component of each of two parameters is seeded, so an unwanted rescale would show up in the
  // two reads at the end.
  world.Properties().SetStaticValue("Vector:_x", 5.0f);
  world.Properties().SetStaticValue("Pair:_y", 5);
  // AsParameter turns each stored entry into a Parameter so that all four types can be driven the
  // same way.
  for (const auto& p : world.instance->GetParamSet().Parameters())
    EXPECT_TRUE(ParamWorld::AsParameter(p).RescalePosition(world.effect.get(), 1, 1, 1920, 1080, false));
  EXPECT_EQ(project::StaticValueAs<float>(world.Properties(), "Vector:_x"), 5.0f);
  EXPECT_EQ(project::StaticValueAs<int>(world.Properties(), "Pair:_y"), 5);
}

TEST(Rescale, KeysOfAnotherKindRaiseBadGet) {
  ParamWorld world;
  auto value = world.Define<OFX::DoubleParameter>("Value");
  ASSERT_EQ(value->SetString(kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedX), kOfxStatOK);
  // An int-valued property under the parameter's name is created on the context before
  // Instantiate. The float read inside RescalePosition then throws boost::bad_get instead of
  // answering false.
  world.context.GetPropertyManager()->CreateProperty("Value", 1);
  world.Instantiate();
  EXPECT_THROW(world.Get<OFX::DoubleParameter>("Value").RescalePosition(world.effect.get(), 1, 1, 2, 2, false),
               boost::bad_get);
}

// Values and defaults of every positional type, set through the parameters
// against (1, 1) with square pixels, read the same after the size goes to
// 1920 x 1080 and back.
TEST(Rescale, PositionsSurviveTheSizeGoingOutAndBack) {
  // All eight 1D positional double types, in enum order.
  const P::ParamDoubleTypeEnum oneD[] = {P::DoubleTypeNormalisedX, P::DoubleTypeNormalisedXAbsolute,
                                         P::DoubleTypeNormalisedY, P::DoubleTypeNormalisedYAbsolute,
                                         P::DoubleTypeX,           P::DoubleTypeXAbsolute,
                                         P::DoubleTypeY,           P::DoubleTypeYAbsolute};
  // All four 2D positional double types.
  const P::ParamDoubleTypeEnum twoD[] = {P::DoubleTypeNormalisedXY, P::DoubleTypeNormalisedXYAbsolute,
                                         P::DoubleTypeXY, P::DoubleTypeXYAbsolute};
  // The new project size is stored first and every parameter is then rescaled from (w0, h0) to
  // (w1, h1). Each RescalePosition result is ignored.
  const auto rescale = [](ParamWorld& world, float w0, float h0, float w1, float h1) {
    world.SetProjectSize(w1, h1);
    for (const auto& p : world.instance->GetParamSet().Parameters())
      ParamWorld::AsParameter(p).RescalePosition(world.effect.get(), w0, h0, w1, h1, false);
  };
  for (const char* coordinates : {kOfxParamCoordinatesCanonical, kOfxParamCoordinatesNormalised}) {
    SCOPED_TRACE(coordinates);
    ParamWorld world;
    for (P::ParamDoubleTypeEnum type : oneD) {
      const std::string name = P::EnumToString(type);
      for (const char* suffix : {"", " default"}) {
        // Each type gets two parameters. The plain-named one is given values below, and the "
        // default" one keeps its default, to check that defaults are rescaled too.
        auto p = world.Define<OFX::DoubleParameter>(name + suffix);
        ASSERT_EQ(p->SetString(kOfxParamPropDoubleType, 0, name.c_str()), kOfxStatOK);
        ASSERT_EQ(p->SetString(kOfxParamPropDefaultCoordinateSystem, 0, coordinates), kOfxStatOK);
        // The default is given through the descriptor, so instances start from 0.3.
        ASSERT_EQ(p->SetDouble(kOfxParamPropDefault, 0, 0.3), kOfxStatOK);
      }
    }
    for (P::ParamDoubleTypeEnum type : twoD) {
      const std::string name = P::EnumToString(type);
      for (const char* suffix : {"", " default"}) {
        auto p = world.Define<OFX::Double2DParameter>(name + suffix);
        ASSERT_EQ(p->SetString(kOfxParamPropDoubleType, 0, name.c_str()), kOfxStatOK);
        ASSERT_EQ(p->SetString(kOfxParamPropDefaultCoordinateSystem, 0, coordinates), kOfxStatOK);
        const double defaults[] = {0.3, 0.8};
        // SetDoubleN writes both default components, 0.3 for x and 0.8 for y.
        ASSERT_EQ(p->SetDoubleN(kOfxParamPropDefault, 2, defaults), kOfxStatOK);
      }
    }
    world.Instantiate();
    // The plug-in sets values against (1, 1); the others keep their defaults.
    for (P::ParamDoubleTypeEnum type : oneD) {
      auto& p = world.Get<OFX::DoubleParameter>(P::EnumToString(type));
      // Two keys, 0.7 at time 0 and 0.2 at time 1, set while the project size is still 1 x 1.
      ASSERT_EQ(ParamSetValueAtTime(&p, 0.0, 0.7), kOfxStatOK);
      ASSERT_EQ(ParamSetValueAtTime(&p, 1.0, 0.2), kOfxStatOK);
    }
    for (P::ParamDoubleTypeEnum type : twoD) {
      auto& p = world.Get<OFX::Double2DParameter>(P::EnumToString(type));
      ASSERT_EQ(ParamSetValueAtTime(&p, 0.0, 0.7, 0.1), kOfxStatOK);
      ASSERT_EQ(ParamSetValueAtTime(&p, 1.0, 0.2, 0.9), kOfxStatOK);
    }
    // With all set, every type is checked; without it, only the types whose reads must stay fixed
    // while the size is 1920 x 1080.
    const auto check = [&](const char* when, bool all) {
      SCOPED_TRACE(when);
      for (P::ParamDoubleTypeEnum type : oneD) {
        const std::string name = P::EnumToString(type);
        // Canonical pixels (and normalised-coordinate X, Y) are pixels: only
        // the way back restores what the plug-in set.
        const bool frameRelative = type <= P::DoubleTypeNormalisedYAbsolute ||
                                   (std::string(coordinates) == kOfxParamCoordinatesCanonical &&
                                    (type == P::DoubleTypeXAbsolute || type == P::DoubleTypeYAbsolute));
        if (!all && !frameRelative) continue;
        double v0 = 0, v1 = 0, d = 0;
        ASSERT_EQ(ParamGetValueAtTime(&world.Get<OFX::DoubleParameter>(name), 0.0, &v0), kOfxStatOK);
        ASSERT_EQ(ParamGetValueAtTime(&world.Get<OFX::DoubleParameter>(name), 1.0, &v1), kOfxStatOK);
        ASSERT_EQ(ParamGetValue(&world.Get<OFX::DoubleParameter>(name + " default"), &d), kOfxStatOK);
        EXPECT_NEAR(v0, 0.7, 1e-4) << name;
        EXPECT_NEAR(v1, 0.2, 1e-4) << name;
        EXPECT_NEAR(d, 0.3, 1e-4) << name;
      }
      for (P::ParamDoubleTypeEnum type : twoD) {
        const std::string name = P::EnumToString(type);
        // Same split for 2D: both normalised types, plus XYAbsolute under canonical coordinates
        // only; DoubleTypeXY is never counted here.
        const bool frameRelative = type == P::DoubleTypeNormalisedXY || type == P::DoubleTypeNormalisedXYAbsolute ||
                                   (std::string(coordinates) == kOfxParamCoordinatesCanonical &&
                                    type == P::DoubleTypeXYAbsolute);
        if (!all && !frameRelative) continue;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0, dx = 0, dy = 0;
        ASSERT_EQ(ParamGetValueAtTime(&world.Get<OFX::Double2DParameter>(name), 0.0, &x0, &y0), kOfxStatOK);
        ASSERT_EQ(ParamGetValueAtTime(&world.Get<OFX::Double2DParameter>(name), 1.0, &x1, &y1), kOfxStatOK);
        ASSERT_EQ(ParamGetValue(&world.Get<OFX::Double2DParameter>(name + " default"), &dx, &dy), kOfxStatOK);
        EXPECT_NEAR(x0, 0.7, 1e-4) << name;
        EXPECT_NEAR(y0, 0.1, 1e-4) << name;
        EXPECT_NEAR(x1, 0.2, 1e-4) << name;
        EXPECT_NEAR(y1, 0.9, 1e-4) << name;
        EXPECT_NEAR(dx, 0.3, 1e-4) << name;
        EXPECT_NEAR(dy, 0.8, 1e-4) << name;
      }
    };
    check("against (1, 1)", true);
    // Going out: 1 x 1 to 1920 x 1080.
    rescale(world, 1, 1, 1920, 1080);
    check("at 1920 x 1080", false);
    // Coming back by the inverse ratio and shift restores the pixel types as well, which is why
    // the last check covers every type again.
    rescale(world, 1920, 1080, 1, 1);
    check("back at (1, 1)", true);
  }
}

}  // namespace
