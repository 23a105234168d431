/*
 * Checks how MaterialProperties is read from each layer kind's properties and how its parts
 * compare. FillMaterialKeys writes every material key onto a layer with a non-default value, lets
 * a test put a value of another type in any key, and animates matAmbient; WithKeys applies it to a
 * new layer. The Reader lambdas call each kind's reader, and ReadPhong and ReadOcclusion build the
 * records those readers are expected to return; ExpectSameRecord compares them field by field. A
 * wrong type makes a reader throw boost::bad_get, and a missing key throws
 * PropertyNotFoundException.
 */
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"

namespace {

using kavo::lumo::lib::AmbientOcclusionSettings;
using kavo::lumo::lib::MaterialProperties;
using kavo::project::AbstractLayer;
using kavo::project::KavoColor;
using kavo::project::PropertyManager;
using kavo::project::PropertyValue;

// This is both the value written to environmentMapLayerID and the one the text and model readers
// are expected to hand back unchanged.
const zytl::ZyID kEnvironmentLayer = zytl::ZyID::FromString("0e3f1a52-7c1d-4b8e-9a1f-2d3c4b5a6f70");

// Every material key with a value that differs from its default; `overrides`
// replaces values (of any alternative).
void FillMaterialKeys(PropertyManager& p, const std::map<std::string, PropertyValue>& overrides = {}) {
  // The expected records show the percentage keys divided by 100 (diffuse 40 gives 0.4,
  // aoIntensity 25 gives 0.25), while aoSamples, aoSampleRadius, aoBlurRadius and aoBias come
  // through as written.
  const std::pair<const char*, PropertyValue> values[] = {
      {"matAmbient", 20.0f},
      {"matDiffuse", 40.0f},
      {"matSpecular", 60.0f},
      {"matShininess", 80.0f},
      {"matEmissiveColor", KavoColor(0.5f, 0.25f, 0.125f, 1.0f)},
      {"specularReflectivity", 30.0f},
      {"diffuseReflectivity", 70.0f},
      {"illuminated", true},
      {"receiveShadows", true},
      {"castShadows", true},
      {"selfShadowBias", 1000.0f},
      {"billboardedShadows", true},
      {"billboardedLights", true},
      {"castReflections", true},
      {"receiveReflections", true},
      {"environmentMapType", 1002},
      {"environmentMapLayerID", kEnvironmentLayer},
      {"castAmbientOcclusion", true},
      {"receiveAmbientOcclusion", true},
      {"aoSamples", 16},
      {"aoSampleRadius", 30},
      {"aoIntensity", 25.0f},
      {"aoDepthScale", 20.0f},
      {"aoBias", 0.02f},
      {"aoBlurRadius", 7},
      {"aoDepthFallOff", 30.0f},
      {"includeSemiTransparentTriangles", true},
  };
  // Only the keys in this table are created, so an override for any other key is ignored.
  for (const auto& [key, value] : values) {
    const auto found = overrides.find(key);
    // An override may hold any PropertyValue alternative; this is how the wrong-type test plants
    // an int or a double where a reader expects something else.
    p.CreateProperty(key, found != overrides.end() ? found->second : value);
  }
  // Animated: 0 at the start, 100 at one second; the readers read at 500 ms.
  if (!overrides.count("matAmbient")) {
    // ReadPhong's ambient of 0.5 is the midpoint of these keyframes, 50, over 100, not the static
    // 20 over 100. When matAmbient is overridden, no keyframes are added.
    p.KeyFrames("matAmbient")->Set(0, 0.0f);
    p.KeyFrames("matAmbient")->Set(1000, 100.0f);
  }
}

// The first argument is the record that was read and the second the expected one. Every field is
// checked so that one run reports all mismatches: floats within EXPECT_FLOAT_EQ's four-ULP
// tolerance, the colour, ID, integers and flags exactly.
void ExpectSameRecord(const MaterialProperties& a, const MaterialProperties& e) {
  EXPECT_FLOAT_EQ(a.ambient, e.ambient);
  EXPECT_FLOAT_EQ(a.diffuse, e.diffuse);
  EXPECT_FLOAT_EQ(a.specular, e.specular);
  EXPECT_FLOAT_EQ(a.shininess, e.shininess);
  EXPECT_EQ(a.emissiveColor, e.emissiveColor);
  EXPECT_FLOAT_EQ(a.specularReflectivity, e.specularReflectivity);
  EXPECT_FLOAT_EQ(a.diffuseReflectivity, e.diffuseReflectivity);
  EXPECT_EQ(a.illuminated, e.illuminated);
  EXPECT_EQ(a.receiveShadows, e.receiveShadows);
  EXPECT_EQ(a.castShadows, e.castShadows);
  EXPECT_FLOAT_EQ(a.selfShadowBias, e.selfShadowBias);
  EXPECT_EQ(a.billboardedShadows, e.billboardedShadows);
  EXPECT_EQ(a.billboardedLights, e.billboardedLights);
  EXPECT_EQ(a.castReflections, e.castReflections);
  EXPECT_EQ(a.receiveReflections, e.receiveReflections);
  EXPECT_EQ(a.environmentMapType, e.environmentMapType);
  EXPECT_EQ(a.environmentMapLayer, e.environmentMapLayer);
  const AmbientOcclusionSettings& x = a.ambientOcclusion;
  const AmbientOcclusionSettings& y = e.ambientOcclusion;
  EXPECT_EQ(x.cast, y.cast);
  EXPECT_EQ(x.receive, y.receive);
  EXPECT_EQ(x.samples, y.samples);
  EXPECT_EQ(x.sampleRadius, y.sampleRadius);
  EXPECT_FLOAT_EQ(x.intensity, y.intensity);
  EXPECT_FLOAT_EQ(x.depthScale, y.depthScale);
  EXPECT_FLOAT_EQ(x.bias, y.bias);
  EXPECT_EQ(x.blurRadius, y.blurRadius);
  EXPECT_FLOAT_EQ(x.depthFallOff, y.depthFallOff);
  EXPECT_EQ(x.includeSemiTransparentTriangles, y.includeSemiTransparentTriangles);
}

// What every reader takes from the keys above.
MaterialProperties ReadPhong() {
  // This is the part the asset, text and 3D-effect readers share. Fields left unset keep their
  // default-constructed values, for example selfShadowBias, which only the model reader takes from
  // the layer.
  MaterialProperties m;
  m.ambient = 0.5f;
  m.diffuse = 0.4f;
  m.specular = 0.6f;
  m.shininess = 0.8f;
  m.emissiveColor = KavoColor(0.5f, 0.25f, 0.125f, 1.0f);
  m.illuminated = m.receiveShadows = m.castShadows = true;
  m.billboardedShadows = m.billboardedLights = true;
  m.castReflections = true;
  // Only occlusion's cast flag is shared; the kinds that read receive and the tuning values add
  // them through ReadOcclusion.
  m.ambientOcclusion.cast = true;
  return m;
}

// The percentage keys arrive divided by 100: aoIntensity 25, aoDepthScale 20 and aoDepthFallOff 30
// become 0.25, 0.2 and 0.3. Cast is left to the caller.
void ReadOcclusion(AmbientOcclusionSettings& ao) {
  ao.receive = true;
  ao.samples = 16;
  ao.sampleRadius = 30;
  ao.intensity = 0.25f;
  ao.depthScale = 0.2f;
  ao.bias = 0.02f;  // unscaled
  ao.blurRadius = 7;
  ao.depthFallOff = 0.3f;
}

// Fills the layer's own PropertyManager and returns the same pointer, so a layer can be created
// and filled inside an initializer.
template <class Layer>
std::shared_ptr<Layer> WithKeys(std::shared_ptr<Layer> layer, const std::map<std::string, PropertyValue>& overrides = {}) {
  FillMaterialKeys(*layer->Properties(), overrides);
  return layer;
}

using Reader = std::function<MaterialProperties(const AbstractLayer&)>;
// Every time-taking reader gets the same false and 500, so ambient is always read halfway through
// its animation; the model reader takes only the layer.
const Reader kAsset = [](const AbstractLayer& l) { return MaterialProperties::ReadAssetLayer(l, false, 500); };
const Reader kText = [](const AbstractLayer& l) { return MaterialProperties::ReadTextLayer(l, false, 500); };
const Reader kEffect3D = [](const AbstractLayer& l) { return MaterialProperties::ReadEffect3DLayer(l, false, 500); };
const Reader kModel3D = [](const AbstractLayer& l) { return MaterialProperties::ReadModel3DLayer(l); };

// The occlusion defaults asserted here differ from what FillMaterialKeys writes (4 samples against
// 16, radius 15 against 30, blur 5 against 7), so a reader that skips a key shows up as a
// mismatch.
TEST(MaterialPropertiesTest, CreateGivesTheDefaults) {
  const std::shared_ptr<MaterialProperties> m = MaterialProperties::Create();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ambient, 0.0f);
  EXPECT_EQ(m->emissiveColor, KavoColor(0, 0, 0, 0, false));
  EXPECT_FALSE(m->emissiveColor.IsLinear());
  EXPECT_FLOAT_EQ(m->selfShadowBias, 0.0001f);
  EXPECT_EQ(m->environmentMapType, 1000);
  EXPECT_TRUE(m->environmentMapLayer.IsNull());
  EXPECT_FALSE(m->NeedsLighting());
  const AmbientOcclusionSettings& ao = m->AmbientOcclusion();
  EXPECT_EQ(ao.samples, 4);
  EXPECT_EQ(ao.sampleRadius, 15);
  EXPECT_FLOAT_EQ(ao.intensity, 0.5f);
  EXPECT_FLOAT_EQ(ao.depthScale, 0.1f);
  EXPECT_FLOAT_EQ(ao.bias, 0.01f);
  EXPECT_EQ(ao.blurRadius, 5);
  EXPECT_FLOAT_EQ(ao.depthFallOff, 0.1f);
  EXPECT_FALSE(ao.cast || ao.receive || ao.includeSemiTransparentTriangles);
}

// Each expected record is built by difference. Text is asset plus diffuse reflectivity and the
// environment map. A 3D effect gets only the shared part, and unrolled also drops receiveShadows.
// The model ignores the Phong percentages and reads 1.0 for each, but it reads the environment
// map, the full occlusion settings and the self-shadow bias.
TEST(MaterialPropertiesTest, EachLayerKindReadsItsOwnFields) {
  MaterialProperties asset = ReadPhong();
  // The asset reader adds specular reflectivity (30 / 100), reflection receiving and the full
  // occlusion settings to the shared part.
  asset.specularReflectivity = 0.3f;
  asset.receiveReflections = true;
  ReadOcclusion(asset.ambientOcclusion);

  MaterialProperties text = asset;
  text.diffuseReflectivity = 0.7f;
  text.environmentMapType = 1002;
  text.environmentMapLayer = kEnvironmentLayer;

  const MaterialProperties effect = ReadPhong();  // no reflections received, occlusion only cast
  // Flat and in-a-plane layers expect the same record, so only the unrolled mode changes what the
  // 3D-effect reader returns.
  MaterialProperties unrolled = effect;
  unrolled.receiveShadows = false;

  MaterialProperties model;
  model.ambient = model.diffuse = model.specular = model.shininess = 1.0f;
  // The model reader does not take the emissive key, so the default transparent black stays.
  model.emissiveColor = KavoColor(0, 0, 0, 0, false);
  model.illuminated = model.receiveShadows = model.castShadows = true;
  // This is the setting 1000 mapped onto the bias range, as the next test spells out.
  model.selfShadowBias = 0.01f;
  model.castReflections = model.receiveReflections = true;
  model.environmentMapType = 1002;
  model.environmentMapLayer = kEnvironmentLayer;
  model.ambientOcclusion.cast = true;
  ReadOcclusion(model.ambientOcclusion);
  model.ambientOcclusion.includeSemiTransparentTriangles = true;

  // The dimension mode is set after WithKeys, which fills only properties, so the mode is the only
  // difference from the plain layer.
  auto unrolledLayer = WithKeys(kavo::project::Effect3DLayer::Create(L"e", 0, 100));
  unrolledLayer->SetDimensionMode(kavo::project::DimensionUnrolled);
  auto flatLayer = WithKeys(kavo::project::Effect3DLayer::Create(L"e", 0, 100));
  flatLayer->SetDimensionMode(kavo::project::DimensionFlat);

  struct Case {
    const char* name;
    std::shared_ptr<AbstractLayer> layer;
    Reader read;
    MaterialProperties expected;
  } cases[] = {
      {"asset", WithKeys(kavo::project::AssetLayer::Create(L"a", nullptr, 0, 100)), kAsset, asset},
      {"text", WithKeys(kavo::project::TextLayer::Create(L"t", 0, 100, nullptr)), kText, text},
      {"effect 3D in a plane", WithKeys(kavo::project::Effect3DLayer::Create(L"e", 0, 100)), kEffect3D, effect},
      {"effect 3D flat", flatLayer, kEffect3D, effect},
      {"effect 3D unrolled", unrolledLayer, kEffect3D, unrolled},
      {"model 3D", WithKeys(kavo::project::Model3DLayer::Create(L"m", 0, 100)), kModel3D, model},
  };
  // SCOPED_TRACE adds the case name to any failure ExpectSameRecord reports.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameRecord(c.read(*c.layer), c.expected);
  }
}

// All three cases fit bias = setting x 0.00001: 1 gives 0.00001, 1000 gives 0.01 and 500.5 gives
// 0.005005.
TEST(MaterialPropertiesTest, SelfShadowBiasMapsTheModelSettingOntoItsRange) {
  struct Case {
    float setting;
    float bias;
  } cases[] = {{1.0f, 0.00001f}, {1000.0f, 0.01f}, {500.5f, 0.005005f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    auto layer = WithKeys(kavo::project::Model3DLayer::Create(L"m", 0, 100), {{"selfShadowBias", c.setting}});
    EXPECT_NEAR(MaterialProperties::ReadModel3DLayer(*layer).selfShadowBias, c.bias, 1e-9);
    // The model reader and the free mapping function must agree on every setting.
    EXPECT_FLOAT_EQ(kavo::lumo::lib::SelfShadowBiasFromSetting(c.setting), c.bias);
    // Other kinds never read the setting.
    auto text = WithKeys(kavo::project::TextLayer::Create(L"t", 0, 100, nullptr), {{"selfShadowBias", c.setting}});
    // The readers accept any AbstractLayer, so the asset and 3D-effect readers run on a text layer
    // here. Each one ignores the setting and keeps the default bias.
    EXPECT_FLOAT_EQ(kText(*text).selfShadowBias, 0.0001f);
    EXPECT_FLOAT_EQ(kAsset(*text).selfShadowBias, 0.0001f);
    EXPECT_FLOAT_EQ(kEffect3D(*text).selfShadowBias, 0.0001f);
  }
}

// Every case uses a model layer whatever the reader, because each reader accepts any layer; the
// wrong value replaces one key and all other keys keep good values.
TEST(MaterialPropertiesTest, AWrongTypeThrowsAndYieldsNoRecord) {
  struct Case {
    const char* key;
    PropertyValue wrong;
    Reader read;
  } cases[] = {
      {"aoBias", 1, kAsset},                                 // int where a float must be
      {"aoIntensity", 50.0, kText},                          // double
      {"illuminated", 1, kEffect3D},                         // int where a bool must be
      {"aoSamples", 4.0f, kModel3D},                         // float where an int must be
      {"matAmbient", 20.0, kAsset},                          // animated double
      {"environmentMapLayerID", std::wstring(L"layer"), kModel3D},
      {"environmentMapLayerID", 7, kText},
      {"selfShadowBias", 1, kModel3D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto layer = WithKeys(kavo::project::Model3DLayer::Create(L"m", 0, 100), {{c.key, c.wrong}});
    std::optional<MaterialProperties> record;
    // The throw happens inside the read, before the assignment, so the optional must stay empty
    // and no partly filled record escapes.
    EXPECT_THROW(record = c.read(*layer), boost::bad_get);
    EXPECT_FALSE(record.has_value());
  }
  // A key a reader does not read may hold anything.
  auto layer = WithKeys(kavo::project::Model3DLayer::Create(L"m", 0, 100),
                        {{"environmentMapLayerID", std::wstring(L"layer")}, {"aoBias", 1}});
  // The 3D-effect reader reads neither the environment map nor aoBias, which matches its expected
  // record, so wrong types in those keys do not throw.
  EXPECT_NO_THROW(kEffect3D(*layer));
}

// The ID must be stored as an ID. Its text form is rejected with bad_get rather than parsed, and
// an absent key throws PropertyNotFoundException rather than giving a null ID.
TEST(MaterialPropertiesTest, EnvironmentMapLayerIDMustBeAnID) {
  PropertyManager good;
  good.CreateProperty("environmentMapLayerID", kEnvironmentLayer);
  EXPECT_EQ(kavo::lumo::lib::ReadEnvironmentMapLayerID(good), kEnvironmentLayer);
  PropertyManager text;
  text.CreateProperty("environmentMapLayerID", std::wstring(kEnvironmentLayer.ToWString()));
  EXPECT_THROW(kavo::lumo::lib::ReadEnvironmentMapLayerID(text), boost::bad_get);
  PropertyManager none;
  EXPECT_THROW(kavo::lumo::lib::ReadEnvironmentMapLayerID(none), kavo::project::PropertyNotFoundException);
}

// Float fields count as equal within a small tolerance, checked both ways round and through !=.
// Adding 5e-6 to intensity 0.75, or 1e-7 to the bias, stays equal; adding 1e-3, or a depth
// fall-off of 0.2 against the default, does not. Integer and flag fields must match exactly.
TEST(MaterialPropertiesTest, OcclusionSettingsCompareFloatsWithinTolerance) {
  AmbientOcclusionSettings base;
  base.intensity = 0.75f;
  struct Case {
    const char* name;
    std::function<void(AmbientOcclusionSettings&)> change;
    bool equal;
  } cases[] = {
      {"same", [](AmbientOcclusionSettings&) {}, true},
      {"intensity within tolerance", [](AmbientOcclusionSettings& s) { s.intensity += 5e-6f; }, true},
      {"bias within tolerance", [](AmbientOcclusionSettings& s) { s.bias += 1e-7f; }, true},
      {"intensity beyond", [](AmbientOcclusionSettings& s) { s.intensity += 1e-3f; }, false},
      {"depth fall-off beyond", [](AmbientOcclusionSettings& s) { s.depthFallOff = 0.2f; }, false},
      {"samples", [](AmbientOcclusionSettings& s) { s.samples = 5; }, false},
      {"blur radius", [](AmbientOcclusionSettings& s) { s.blurRadius = 6; }, false},
      {"receive", [](AmbientOcclusionSettings& s) { s.receive = true; }, false},
      {"semi-transparent", [](AmbientOcclusionSettings& s) { s.includeSemiTransparentTriangles = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AmbientOcclusionSettings other = base;
    c.change(other);
    EXPECT_EQ(base == other, c.equal);
    EXPECT_EQ(other == base, c.equal);
    EXPECT_EQ(base != other, !c.equal);
  }
  // The setters store what the getters return: the occlusion settings compare equal, and the layer
  // ID and map type come back unchanged.
  MaterialProperties m;
  m.SetAmbientOcclusion(base);
  EXPECT_TRUE(m.AmbientOcclusion() == base);
  m.SetEnvironmentMapLayer(kEnvironmentLayer);
  m.SetEnvironmentMapType(1001);
  EXPECT_EQ(m.EnvironmentMapLayer(), kEnvironmentLayer);
  EXPECT_EQ(m.environmentMapType, 1001);
}

}  // namespace
