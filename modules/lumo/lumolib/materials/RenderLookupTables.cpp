/*
 * Bundles the lookups a layer draw receives for one run. The constructor copies the alpha shadow
 * map table, shares the reflection, occlusion and depth caches, and leaves the environment map
 * empty until SetEnvironmentMap.
 */
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"

#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

namespace kavo::lumo::lib {

RenderLookupTables::RenderLookupTables(const AlphaShadowMapTable& shadows,
                                       std::shared_ptr<DynamicReflectionsMapCache> reflections,
                                       std::shared_ptr<AmbientOcclusionMapCache> occlusion,
                                       std::shared_ptr<DepthMapCache> depth)
    : shadowMaps(8), reflectionMaps(std::move(reflections)), occlusionMaps(std::move(occlusion)),
      depthMaps(std::move(depth)) {
  shadowMaps.max_load_factor(1.0f);
  shadowMaps.insert(shadows.begin(), shadows.end());
}

RenderLookupTables::~RenderLookupTables() = default;

void RenderLookupTables::Destroy() {
  // Also drops any environment map set after construction; the table itself is emptied, not
  // destroyed.
  environmentMap.reset();
  depthMaps.reset();
  occlusionMaps.reset();
  reflectionMaps.reset();
  shadowMaps.clear();
}

}  // namespace kavo::lumo::lib
