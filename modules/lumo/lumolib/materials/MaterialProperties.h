#pragma once
// How a layer's surface reacts to light in the 3D scene: the Phong
// coefficients, emission, reflectivity, the light and shadow flags, the
// shadow bias, the reflection and environment-map settings and the ambient
// occlusion. Every triangle list carries one (shared); the scene builder
// fills it from the layer's properties with the reader of the layer's kind.
//
// The readers go through the project's typed readers: a property of another
// type throws boost::bad_get (a missing one the project's not-found error),
// and no record comes out.
#include <cstdint>
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionSettings.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {
class AbstractLayer;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::lumo::lib {

// Environment-map type of a record that has none set.
constexpr int32_t kDefaultEnvironmentMapType = 1000;
// Self-shadow bias of every layer kind but 3D models.
constexpr float kDefaultSelfShadowBias = 0.0001f;

struct MaterialProperties {
  float ambient = 0.0f;     // "matAmbient" / 100
  float diffuse = 0.0f;     // "matDiffuse" / 100
  float specular = 0.0f;    // "matSpecular" / 100
  float shininess = 0.0f;   // "matShininess" / 100
  kavo::project::KavoColor emissiveColor{0.0f, 0.0f, 0.0f, 0.0f, false};
  float specularReflectivity = 0.0f;  // / 100
  float diffuseReflectivity = 0.0f;   // / 100
  bool illuminated = false;
  bool receiveShadows = false;
  bool castShadows = false;
  float selfShadowBias = kDefaultSelfShadowBias;
  bool billboardedShadows = false;
  bool billboardedLights = false;
  bool castReflections = false;
  bool receiveReflections = false;
  int32_t environmentMapType = kDefaultEnvironmentMapType;
  zytl::ZyID environmentMapLayer;
  AmbientOcclusionSettings ambientOcclusion;

  // A shared record with every default.
  static std::shared_ptr<MaterialProperties> Create();

  // Animated values are read at `time` (ms, relative to the layer); colours
  // with `linear`.
  static MaterialProperties ReadAssetLayer(const kavo::project::AbstractLayer& layer, bool linear, int32_t time);
  static MaterialProperties ReadTextLayer(const kavo::project::AbstractLayer& layer, bool linear, int32_t time);
  // An unrolled effect layer never receives shadows.
  static MaterialProperties ReadEffect3DLayer(const kavo::project::AbstractLayer& layer, bool linear, int32_t time);
  // Models keep their own shading: the Phong part is fixed, the rest static.
  static MaterialProperties ReadModel3DLayer(const kavo::project::AbstractLayer& layer);

  bool CastShadows() const { return castShadows; }
  bool ReceiveShadows() const { return receiveShadows; }
  bool NeedsLighting() const { return illuminated || receiveShadows; }
  const bool& ReceiveReflections() const { return receiveReflections; }
  const zytl::ZyID& EnvironmentMapLayer() const { return environmentMapLayer; }
  void SetEnvironmentMapLayer(const zytl::ZyID& id) { environmentMapLayer = id; }
  void SetEnvironmentMapType(int32_t type) { environmentMapType = type; }
  bool CastAmbientOcclusion() const { return ambientOcclusion.cast; }
  bool ReceiveAmbientOcclusion() const { return ambientOcclusion.receive; }
  const AmbientOcclusionSettings& AmbientOcclusion() const { return ambientOcclusion; }
  void SetAmbientOcclusion(const AmbientOcclusionSettings& settings) { ambientOcclusion = settings; }
};

// The static "environmentMapLayerID"; it must hold an ID.
zytl::ZyID ReadEnvironmentMapLayerID(const kavo::project::PropertyManager& properties);

// "selfShadowBias" 1..1000 onto 0.00001..0.01.
float SelfShadowBiasFromSetting(float value);

}  // namespace kavo::lumo::lib
