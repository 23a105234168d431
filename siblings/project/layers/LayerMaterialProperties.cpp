/*
 * Adds the surface properties of drawable layers to a property manager in two passes over fixed
 * tables. The first pass adds the animatable Phong and reflectivity terms, and the second adds the
 * switches and ambient-occlusion settings that do not animate.
 */
#include "siblings/project/layers/LayerMaterialProperties.h"

#include <utility>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {

void CreateLayerMaterialProperties(PropertyManager& properties) {
  // Each default's literal type is the value handed to the manager: 8 and 2 are ints and 100.0f is
  // a float, so keep the suffixes when editing these tables.
  const std::pair<const char*, PropertyValue> animated[] = {
      {"matAmbient", 100.0f},   {"matDiffuse", 100.0f},          {"matSpecular", 0.0f},
      {"matShininess", 50.0f},  {"matEmissiveColor", KavoColor(0.0f, 0.0f, 0.0f, 1.0f)},
      {"specularReflectivity", 0.0f}, {"diffuseReflectivity", 0.0f},
  };
  const std::pair<const char*, PropertyValue> fixed[] = {
      {"illuminated", true},
      {"receiveShadows", true},
      {"castShadows", false},
      {"selfShadowBias", 1.0f},
      {"billboardedShadows", false},
      {"billboardedLights", false},
      {"castReflections", false},
      {"receiveReflections", false},
      {"environmentMapType", 0},
      {"environmentMapLayerID", zytl::ZyID()},
      {"castAmbientOcclusion", false},
      {"receiveAmbientOcclusion", false},
      {"aoSamples", 8},
      {"aoSampleRadius", 10},
      {"aoIntensity", 100.0f},
      {"aoDepthScale", 100.0f},
      {"aoBias", 0.0f},
      {"aoBlurRadius", 2},
      {"aoDepthFallOff", 100.0f},
      {"includeSemiTransparentTriangles", false},
  };
  // A name the manager already has is skipped, so its value and animatability stay, and a second
  // call adds nothing.
  for (const auto& [name, value] : animated)
    if (!properties.HasProperty(name)) properties.CreateProperty(name, value);
  for (const auto& [name, value] : fixed)
    if (!properties.HasProperty(name)) properties.CreateProperty(name, value, PropertyManager::NotAnimatable);
}

}  // namespace kavo::project
