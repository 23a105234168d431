/*
 * Reads a layer's lighting material settings into a MaterialProperties value, with one reader for
 * each layer kind that takes the subset that kind uses. Animated Phong values are sampled at a
 * time, and percentage values are divided by 100; flags and occlusion settings are read as static
 * values. Text layers read what asset layers read plus diffuse reflectivity and the environment
 * map. Effect-3D layers read less, and model-3D layers fix the Phong terms at 1 and add a
 * self-shadow bias. Fields that a reader does not set keep the default values of
 * MaterialProperties.
 */
#include "modules/lumo/lumolib/materials/MaterialProperties.h"

#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::lumo::lib {

using kavo::project::KavoColor;
using kavo::project::PropertyManager;
using kavo::project::StaticValueAs;
using kavo::project::StaticValueBool;
using kavo::project::StaticValueInt;
using kavo::project::ValueAtTimeAs;

namespace {

// The value is sampled at the given time, so keyframes apply, and is then scaled: a stored 75
// becomes 0.75.
float PercentAtTime(const PropertyManager& p, const char* key, int32_t time) {
  return ValueAtTimeAs<float>(p, key, time) / 100.0f;
}

float StaticFloat(const PropertyManager& p, const char* key) { return StaticValueAs<float>(p, key); }

// All four Phong terms are time-sampled percentages. Only the emissive colour takes the linear
// flag, which is passed on to the colour reader.
void ReadPhong(MaterialProperties& m, const PropertyManager& p, bool linear, int32_t time) {
  m.ambient = PercentAtTime(p, "matAmbient", time);
  m.diffuse = PercentAtTime(p, "matDiffuse", time);
  m.specular = PercentAtTime(p, "matSpecular", time);
  m.shininess = PercentAtTime(p, "matShininess", time);
  m.emissiveColor = ValueAtTimeAs<KavoColor>(p, "matEmissiveColor", linear, time);
}

void ReadLightFlags(MaterialProperties& m, const PropertyManager& p) {
  m.illuminated = StaticValueBool(p, "illuminated");
  m.receiveShadows = StaticValueBool(p, "receiveShadows");
  m.castShadows = StaticValueBool(p, "castShadows");
}

void ReadBillboarding(MaterialProperties& m, const PropertyManager& p) {
  m.billboardedShadows = StaticValueBool(p, "billboardedShadows");
  m.billboardedLights = StaticValueBool(p, "billboardedLights");
}

void ReadEnvironmentMap(MaterialProperties& m, const PropertyManager& p) {
  m.environmentMapType = StaticValueInt(p, "environmentMapType");
  m.environmentMapLayer = ReadEnvironmentMapLayerID(p);
}

// Samples to depth fall-off; the cast and receive flags are read apart.
void ReadOcclusionSettings(AmbientOcclusionSettings& ao, const PropertyManager& p) {
  // Sample counts and radii stay integers. Intensity, depth scale and fall-off are divided by 100,
  // while bias is used as stored.
  ao.samples = StaticValueInt(p, "aoSamples");
  ao.sampleRadius = StaticValueInt(p, "aoSampleRadius");
  ao.intensity = StaticFloat(p, "aoIntensity") / 100.0f;
  ao.depthScale = StaticFloat(p, "aoDepthScale") / 100.0f;
  ao.bias = StaticFloat(p, "aoBias");
  ao.blurRadius = StaticValueInt(p, "aoBlurRadius");
  ao.depthFallOff = StaticFloat(p, "aoDepthFallOff") / 100.0f;
}

}  // namespace

std::shared_ptr<MaterialProperties> MaterialProperties::Create() { return std::make_shared<MaterialProperties>(); }

// Maps the setting linearly: 1 gives 0.00001 and 1000 gives 0.01, the step being the setting's
// distance from 1 over 999.
float SelfShadowBiasFromSetting(float value) {
  const float step = (value - 1.0f) / 999.0f;
  return static_cast<float>(static_cast<double>(step) * 0.00999 + 0.00001);
}

zytl::ZyID ReadEnvironmentMapLayerID(const PropertyManager& properties) {
  return StaticValueAs<zytl::ZyID>(properties, "environmentMapLayerID");
}

MaterialProperties MaterialProperties::ReadAssetLayer(const kavo::project::AbstractLayer& layer, bool linear,
                                                      int32_t time) {
  // The layer must hold a property manager, because it is dereferenced directly.
  const PropertyManager& p = *layer.Properties();
  MaterialProperties m;
  ReadPhong(m, p, linear, time);
  m.specularReflectivity = PercentAtTime(p, "specularReflectivity", time);
  ReadLightFlags(m, p);
  ReadBillboarding(m, p);
  m.castReflections = StaticValueBool(p, "castReflections");
  m.receiveReflections = StaticValueBool(p, "receiveReflections");
  m.ambientOcclusion.cast = StaticValueBool(p, "castAmbientOcclusion");
  m.ambientOcclusion.receive = StaticValueBool(p, "receiveAmbientOcclusion");
  ReadOcclusionSettings(m.ambientOcclusion, p);
  return m;
}

MaterialProperties MaterialProperties::ReadTextLayer(const kavo::project::AbstractLayer& layer, bool linear,
                                                     int32_t time) {
  const PropertyManager& p = *layer.Properties();
  MaterialProperties m;
  ReadPhong(m, p, linear, time);
  m.specularReflectivity = PercentAtTime(p, "specularReflectivity", time);
  // Only the text reader takes diffuse reflectivity.
  m.diffuseReflectivity = PercentAtTime(p, "diffuseReflectivity", time);
  ReadLightFlags(m, p);
  ReadBillboarding(m, p);
  m.castReflections = StaticValueBool(p, "castReflections");
  m.receiveReflections = StaticValueBool(p, "receiveReflections");
  ReadEnvironmentMap(m, p);
  m.ambientOcclusion.cast = StaticValueBool(p, "castAmbientOcclusion");
  m.ambientOcclusion.receive = StaticValueBool(p, "receiveAmbientOcclusion");
  ReadOcclusionSettings(m.ambientOcclusion, p);
  return m;
}

MaterialProperties MaterialProperties::ReadEffect3DLayer(const kavo::project::AbstractLayer& layer, bool linear,
                                                         int32_t time) {
  const PropertyManager& p = *layer.Properties();
  MaterialProperties m;
  // Effect-3D layers skip specular reflectivity, receiving reflections, the environment map,
  // receiving occlusion and the occlusion settings; only the cast flags are read.
  ReadPhong(m, p, linear, time);
  ReadLightFlags(m, p);
  // Unrolled content joins the enclosing scene, whose own shadow passes
  // shade it.
  if (layer.DimensionMode() == kavo::project::DimensionUnrolled) m.receiveShadows = false;
  ReadBillboarding(m, p);
  m.castReflections = StaticValueBool(p, "castReflections");
  m.ambientOcclusion.cast = StaticValueBool(p, "castAmbientOcclusion");
  return m;
}

MaterialProperties MaterialProperties::ReadModel3DLayer(const kavo::project::AbstractLayer& layer) {
  const PropertyManager& p = *layer.Properties();
  MaterialProperties m;
  // The model's Phong factors are fixed at full strength rather than read from properties.
  m.ambient = m.diffuse = m.specular = m.shininess = 1.0f;
  ReadLightFlags(m, p);
  m.selfShadowBias = SelfShadowBiasFromSetting(StaticFloat(p, "selfShadowBias"));
  m.castReflections = StaticValueBool(p, "castReflections");
  m.receiveReflections = StaticValueBool(p, "receiveReflections");
  ReadEnvironmentMap(m, p);
  m.ambientOcclusion.cast = StaticValueBool(p, "castAmbientOcclusion");
  m.ambientOcclusion.receive = StaticValueBool(p, "receiveAmbientOcclusion");
  ReadOcclusionSettings(m.ambientOcclusion, p);
  // This flag is read only for model-3D layers, after the shared occlusion settings.
  m.ambientOcclusion.includeSemiTransparentTriangles = StaticValueBool(p, "includeSemiTransparentTriangles");
  return m;
}

}  // namespace kavo::lumo::lib
