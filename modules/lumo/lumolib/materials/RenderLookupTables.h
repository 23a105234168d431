#pragma once
// What the composition loop hands every layer draw of one run: the alpha
// shadow maps that apply to the run, the composition's reflection,
// occlusion and depth caches, and the environment map of a text-box layer.
#include <memory>

#include "modules/lumo/lumolib/lighting/LightingShader.h"

namespace kavo::lumo::lib {

class AmbientOcclusionMapCache;
class DepthMapCache;
class DynamicReflectionsMapCache;
class EnvironmentMapRenderData;

class RenderLookupTables {
 public:
  // Copies the map and shares the caches; no environment map yet.
  RenderLookupTables(const AlphaShadowMapTable& shadowMaps, std::shared_ptr<DynamicReflectionsMapCache> reflectionMaps,
                     std::shared_ptr<AmbientOcclusionMapCache> occlusionMaps,
                     std::shared_ptr<DepthMapCache> depthMaps);
  ~RenderLookupTables();

  void SetEnvironmentMap(std::shared_ptr<EnvironmentMapRenderData> map) { environmentMap = std::move(map); }
  // Releases every table and cache share.
  void Destroy();

  AlphaShadowMapTable shadowMaps;
  std::shared_ptr<DynamicReflectionsMapCache> reflectionMaps;
  std::shared_ptr<AmbientOcclusionMapCache> occlusionMaps;
  std::shared_ptr<DepthMapCache> depthMaps;
  std::shared_ptr<EnvironmentMapRenderData> environmentMap;
};

}  // namespace kavo::lumo::lib
