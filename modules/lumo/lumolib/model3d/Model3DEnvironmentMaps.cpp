// The environment maps of a model draw's groups.
#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/depth/DepthBufferCopier.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/model3d/Model3DGroupSource.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderItem.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/model3d/Model3DShaderData.h"
#include "modules/lumo/lumolib/occlusion/AmbientOcclusionRenderer.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPass.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPassSet.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/renderer/RendererSurface.h"
#include "siblings/project/assets/GeometryBatch.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/Model3DMaterial.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"

namespace kavo::lumo::lib {

// Gives each group an environment map. A group reuses the map of the first earlier group whose
// settings match; otherwise it gets a new `EnvironmentMapRenderData`, which is also passed to
// `SetEnvironment`. Groups are compared pairwise against all earlier ones, so with n groups up to
// n·(n−1)/2 comparisons are made.
void Model3DRenderer::PrepareEnvironmentMaps(int32_t time, Renderer& renderer, int32_t quality,
                                             const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                             const std::shared_ptr<Camera>&,
                                             const DynamicReflectionsMapCache* reflections, const TriangleList& list) {
  // When the render is aborted or there are no groups, no group's `environmentMap` is touched.
  if (renderer.IsRenderAborted() || groups.empty()) return;
  // Only the normal render pass collects reflection canvases and looks up dynamic reflection cube
  // maps. Every other pass builds maps with no cube texture.
  const bool normalPass = renderer.Settings().RenderPass() == RenderPass_Normal;
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto& group = groups[i];
    if (!group) continue;
    if (normalPass) group->CollectReflectionCanvases(reflections, quality, list);
    // A group without material properties is compared using default-constructed properties, so two
    // such groups match each other.
    const MaterialProperties p = group->materialProperties ? *group->materialProperties : MaterialProperties();
    const std::wstring rootName = group->root ? group->root->name : std::wstring();
    std::shared_ptr<EnvironmentMapRenderData> shared;
    // The search stops at the first match. Only earlier groups that already hold a map are
    // candidates, so group 0 always gets a new map.
    for (size_t j = 0; j < i && !shared; ++j) {
      const auto& earlier = groups[j];
      if (!earlier || !earlier->environmentMap) continue;
      const MaterialProperties q =
          earlier->materialProperties ? *earlier->materialProperties : MaterialProperties();
      // The map types must be equal. The layer is compared only for `EnvironmentMap_Layer` maps;
      // for any other type, differing layers do not prevent sharing.
      if (q.environmentMapType != p.environmentMapType) continue;
      if (p.environmentMapType == EnvironmentMap_Layer && !(q.environmentMapLayer == p.environmentMapLayer)) continue;
      const std::wstring earlierName = earlier->root ? earlier->root->name : std::wstring();
      // Groups that both ignore reflections always share. Groups that receive reflections share
      // only when their root names match, because the cube map is looked up by root name. For
      // example, two receiving groups under root "a" share one map, while a receiving group under
      // "a" and one under "b" do not.
      const bool sameReception = (!q.receiveReflections && !p.receiveReflections) ||
                                 (earlierName == rootName && q.receiveReflections == p.receiveReflections);
      if (sameReception) shared = earlier->environmentMap;
    }
    // The shared pointer is assigned as is, so the groups hold one object and `SetEnvironment` is
    // not called again for it.
    if (shared) {
      group->environmentMap = shared;
      continue;
    }
    // A model receiving dynamic reflections sees the cube map the
    // reflection pre-pass rendered from its centre.
    std::shared_ptr<zytl::gl::ZyCubeTexture> cube;
    // A map found in the cache that is not a cube map leaves `cube` null, so the group is built as
    // if it had no dynamic reflections.
    if (normalPass && reflections) {
      const auto found = reflections->FindMap(rootName);
      if (found && found->kind == DynamicReflectionsMap_Cube)
        cube = static_cast<const DynamicReflectionsCubeMap&>(*found).texture;
    }
    EnvironmentSettings environment{p.environmentMapType, p.environmentMapLayer};
    // Each newly built map goes both to its group and to `SetEnvironment`, in group order.
    auto made = std::make_shared<EnvironmentMapRenderData>(time, renderer, nullptr, quality, environment, cube);
    group->environmentMap = made;
    SetEnvironment(made);
  }
}

}  // namespace kavo::lumo::lib
