/*
 * Tests ReadLightData, which turns a LightLayer's properties at a given time into a LightData
 * record, and the equality and lookup of LightData and LightDataMap. SpotLayer builds a spot light
 * with static property values, and Sample builds a fixed record to compare against or mutate. The
 * tests check the converted units and values, animated reads with the colour flag, the exceptions
 * for wrong or missing properties (and that a failed read leaves its output untouched), the fuzzy
 * matrix-only equality, and map comparison as sets keyed by id.
 */
#include <gtest/gtest.h>

#include <boost/variant/get.hpp>
#include <cmath>
#include <limits>

#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/properties/PropertyReaders.h"

using kavo::lumo::lib::LightData;
using kavo::lumo::lib::LightDataMap;
using kavo::lumo::lib::ReadLightData;
using kavo::project::KavoColor;
using kavo::project::LightLayer;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

namespace {

// Only the first field varies, so ids made from different n compare unequal.
zytl::ZyID MakeID(uint32_t n) { return zytl::ZyID(n, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}); }

std::shared_ptr<LightLayer> SpotLayer() {
  auto layer = std::make_shared<LightLayer>(MakeID(77), L"Spot", 0, 100, kavo::project::LightSpot);
  auto& p = *layer->Properties();
  p.SetStaticValue("spotlightAngle", 60.0f);
  p.SetStaticValue("intensity", 100.0f);
  p.SetStaticValue("reach", 250.5f);
  p.SetStaticValue("spotlightFeather", 25.0f);
  p.SetStaticValue("shadowOpacity", 80.0f);
  p.SetStaticValue("shadowDiffusion", 150.0f);
  p.SetStaticValue("castShadows", true);
  p.SetStaticValue("falloff", int(kavo::project::LightFalloffQuadratic));
  p.SetStaticValue("shadowColor", KavoColor(0.25f, 0.5f, 0.75f));
  return layer;
}

// Field values chosen to be easy to tell apart. spotHalfAngle is pi / 6, the half-angle of a 60
// degree cone.
LightData Sample(uint32_t id = 1) {
  LightData d;
  d.id = MakeID(id);
  d.visible = true;
  d.kind = 3;
  d.matrix.Translate(1, 2, 3);
  d.color = KavoColor(1, 0.5f, 0.25f);
  d.shadowColor = KavoColor(0, 0, 0);
  d.intensity = 1.0f;
  d.castShadows = true;
  d.falloff = 2;
  d.reach = 500.0f;
  d.spotHalfAngle = 0.5235988f;
  d.spotFeather = 0.5f;
  d.shadowOpacity = 0.5f;
  d.shadowDiffusion = 0.1f;
  return d;
}

}  // namespace

TEST(ReadLightData, ConvertsTheLayersProperties) {
  const auto layer = SpotLayer();
  layer->SetVisible(false);
  Matrix placement;
  placement.Translate(10, 20, 30);
  // Visibility comes from the layer and the matrix is the placement as given. The checks below
  // show the conversions: a 60 degree angle becomes a pi / 6 half-angle, the 100 intensity becomes
  // 1, the percentages 25, 80 and 150 become 0.25, 0.8 and 1.5, and reach is copied unchanged.
  const auto light = ReadLightData(layer, placement, false, 40);
  ASSERT_TRUE(light);
  EXPECT_EQ(light->id, MakeID(77));
  EXPECT_FALSE(light->visible);
  EXPECT_EQ(light->kind, 3);
  EXPECT_TRUE(light->matrix == placement);
  EXPECT_FLOAT_EQ(light->spotHalfAngle, 0.5235988f);
  EXPECT_FLOAT_EQ(light->intensity, 1.0f);
  EXPECT_EQ(light->reach, 250.5f);
  EXPECT_FLOAT_EQ(light->spotFeather, 0.25f);
  EXPECT_FLOAT_EQ(light->shadowOpacity, 0.8f);
  EXPECT_FLOAT_EQ(light->shadowDiffusion, 1.5f);
  EXPECT_TRUE(light->castShadows);
  EXPECT_EQ(light->falloff, 3);
  EXPECT_TRUE(light->color == KavoColor(1, 1, 1));
  EXPECT_TRUE(light->shadowColor == KavoColor(0.25f, 0.5f, 0.75f));
}

TEST(ReadLightData, ReadsAnimatedValuesAtTheTimeWithTheColourFlag) {
  const auto layer = SpotLayer();
  auto& p = *layer->Properties();
  // Intensity keys of 0 and 300 at times 0 and 100. Halfway, at time 50, the value is 150, which
  // reads as 1.5 after the division by 100.
  p.KeyFrames("intensity")->Set(0, 0.0f);
  p.KeyFrames("intensity")->Set(100, 300.0f);
  p.KeyFrames("color")->Set(0, KavoColor(0, 0, 0));
  p.KeyFrames("color")->Set(100, KavoColor(1, 1, 1));
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    const auto light = ReadLightData(layer, Matrix(), linear, 50);
    EXPECT_FLOAT_EQ(light->intensity, 1.5f);
    EXPECT_TRUE(light->color == kavo::project::ValueAtTimeAs<KavoColor>(p, "color", linear, 50));
  }
  const auto display = ReadLightData(layer, Matrix(), false, 50);
  const auto linear = ReadLightData(layer, Matrix(), true, 50);
  // The two flag values yield different colours, so the flag is not ignored on the colour read.
  EXPECT_FALSE(display->color == linear->color);  // the flag reaches the colour read
}

TEST(ReadLightData, WrongOrMissingPropertiesMakeNoRecord) {
  struct Case {
    const char* name;
    const char* wrongName;  // made an int
    const char* missingName;
    bool badGet;
  } cases[] = {
      {"float read from an int", "reach", nullptr, true},
      {"colour read from an int", "shadowColor", nullptr, true},
      {"bool read from an int", "castShadows", nullptr, true},
      {"missing property", nullptr, "spotlightFeather", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = std::make_shared<LightLayer>(MakeID(5), L"Odd", 0, 10);
    auto& p = *layer->Properties();
    // Names and values are captured before Clear, so the properties can be rebuilt with one
    // dropped or one replaced by an int.
    const auto names = p.PropertyNames();
    auto copy = p.Copy();
    p.Clear();
    for (const auto& name : names) {
      if (c.missingName && name == c.missingName) continue;
      if (c.wrongName && name == c.wrongName)
        p.CreateProperty(name, 7);
      else
        p.CreateProperty(name, copy->StaticValue(name));
    }
    // `out` is filled from Sample(9) and compared afterwards: a throwing read must leave it
    // exactly as it was.
    LightData out = Sample(9);
    const LightData before = out;
    if (c.badGet) {
      // A property of the wrong type throws boost::bad_get from both overloads. A missing one
      // throws PropertyNotFoundException.
      EXPECT_THROW(ReadLightData(out, layer, Matrix(), false, 0), boost::bad_get);
      EXPECT_THROW(ReadLightData(layer, Matrix(), false, 0), boost::bad_get);
    } else {
      EXPECT_THROW(ReadLightData(out, layer, Matrix(), false, 0), kavo::project::PropertyNotFoundException);
    }
    EXPECT_TRUE(out == before);
  }
  // A null layer is rejected with std::invalid_argument.
  EXPECT_THROW(ReadLightData(nullptr, Matrix(), false, 0), std::invalid_argument);
}

TEST(LightData, EqualityIsFuzzyForTheMatrixOnly) {
  const LightData base = Sample();
  EXPECT_TRUE(base == Sample());
  struct Case {
    const char* name;
    void (*change)(LightData&);
    bool equal;
  } cases[] = {
      {"matrix within tolerance", [](LightData& d) { d.matrix[12] += 1e-6f; }, true},
      {"matrix beyond tolerance", [](LightData& d) { d.matrix[12] += 1e-3f; }, false},
      {"intensity by one ulp", [](LightData& d) { d.intensity = std::nextafter(d.intensity, 2.0f); }, false},
      {"reach by one ulp", [](LightData& d) { d.reach = std::nextafter(d.reach, 0.0f); }, false},
      {"id", [](LightData& d) { d.id.Data4[7] ^= 1; }, false},
      {"visible", [](LightData& d) { d.visible = false; }, false},
      {"kind", [](LightData& d) { d.kind = 2; }, false},
      {"colour", [](LightData& d) { d.color = KavoColor(1, 0.5f, 0.3f); }, false},
      {"shadow colour", [](LightData& d) { d.shadowColor = KavoColor(0, 0, 0, 0.5f); }, false},
      {"castShadows", [](LightData& d) { d.castShadows = false; }, false},
      {"falloff", [](LightData& d) { d.falloff = 1; }, false},
      {"spot angle", [](LightData& d) { d.spotHalfAngle += 1e-7f; }, false},
      {"feather", [](LightData& d) { d.spotFeather = 0.25f; }, false},
      {"shadow opacity", [](LightData& d) { d.shadowOpacity = 0.0f; }, false},
      {"shadow diffusion", [](LightData& d) { d.shadowDiffusion = 0.0f; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LightData changed = Sample();
    c.change(changed);
    // Both operand orders are checked, so equality must be symmetric for each change.
    EXPECT_EQ(base == changed, c.equal);
    EXPECT_EQ(changed == base, c.equal);
  }
  // NaN never equals, not even itself.
  for (void (*poison)(LightData&) : {+[](LightData& d) { d.reach = std::numeric_limits<float>::quiet_NaN(); },
                                     +[](LightData& d) { d.matrix[5] = std::numeric_limits<float>::quiet_NaN(); },
                                     +[](LightData& d) { d.shadowDiffusion = std::numeric_limits<float>::quiet_NaN(); }}) {
    LightData a = Sample();
    poison(a);
    // A NaN in reach, in a matrix element or in shadowDiffusion makes a record unequal to itself.
    EXPECT_FALSE(a == a);
  }
}

TEST(LightDataMap, SetEqualityAndLookup) {
  const auto light = [](uint32_t id) { return std::make_shared<LightData>(Sample(id)); };
  LightDataMap a, b;
  EXPECT_TRUE(LightDataMap::Equals(a, b));  // both empty
  for (uint32_t id : {1, 2, 3}) a.Add(light(id));
  // The same lights added in a different order still compare equal, so Equals matches by id rather
  // than by position.
  for (uint32_t id : {3, 1, 2}) b.Add(light(id));
  EXPECT_TRUE(LightDataMap::Equals(a, b));
  EXPECT_TRUE(b.Equals(a));

  LightDataMap shorter;
  for (uint32_t id : {1, 2}) shorter.Add(light(id));
  EXPECT_FALSE(LightDataMap::Equals(a, shorter));
  EXPECT_FALSE(LightDataMap::Equals(shorter, a));

  LightDataMap other;
  for (uint32_t id : {1, 2, 4}) other.Add(light(id));
  // Same count but a different set of ids: Equals must return false rather than let a failed
  // lookup throw.
  EXPECT_NO_THROW(EXPECT_FALSE(LightDataMap::Equals(a, other)));

  LightDataMap changed;
  for (uint32_t id : {1, 2}) changed.Add(light(id));
  auto dimmer = light(3);
  dimmer->intensity = 0.5f;
  changed.Add(dimmer);
  EXPECT_FALSE(LightDataMap::Equals(a, changed));

  // Get returns the stored pointer. Lights stay in Add order, so id 2 is lights[1].
  EXPECT_EQ(a.Get(MakeID(2)), a.lights[1]);
  try {
    a.Get(MakeID(42));
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "ID not found");
  }
}
