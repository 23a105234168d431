// The depth of a model draw for the depth-of-field pass.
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
#include "modules/lumo/lumolib/model3d/Model3DPassSupport.h"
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

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyFrameBuffer;

void Model3DRenderer::RenderDepthOfFieldDepth(const std::shared_ptr<Camera>&, Renderer& renderer,
                                              const std::shared_ptr<Model3DShaderData>& data,
                                              const std::shared_ptr<Canvas>& depthOfFieldCanvas, int32_t sampleCount,
                                              int32_t quality, const std::shared_ptr<TriangleList>& list) {
  if (!depthOfFieldCanvas || !MotionBlurOn(renderer.Settings(), sampleCount, 1)) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  ZyFrameBuffer& single = *surface.FrameBuffer();
  // Colour writes are masked so the pass changes only the attached depth texture; `close` turns
  // them back on.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // The depth-of-field canvas's texture becomes the depth target of the surface's single-sample
  // frame buffer, and `close` detaches it again.
  single.AttachTexture(depthOfFieldCanvas->Texture(), GL_DEPTH_ATTACHMENT);
  Model3DSampleTarget target;
  // `BeginModelTarget` fills `target`, whose width and height size both the quad drawn next and
  // the viewport.
  BeginModelTarget(renderer, 2, quality, target);
  DrawQuadWithProgram(0.0f, 0.0f, target.width, target.height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  glViewport(0, 0, target.width, target.height);
  // `close` detaches the depth texture, disables the depth test, releases the shader state,
  // accumulates the target and unmasks colour. It runs both on normal exit and before an exception
  // is rethrown, so the frame buffer and colour mask are never left in the pass's state.
  auto close = [&] {
    single.Detach(GL_DEPTH_ATTACHMENT);
    glDisable(GL_DEPTH_TEST);
    state.Release();
    AccumulateModelTarget(renderer, 2, quality, target, 1.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  };
  try {
    UseProgramVariant(renderer, 0, data);
    glEnable(GL_DEPTH_TEST);
    // The depth is cleared to the far value 1.0 and compared with `GL_LEQUAL`. The nearest
    // fragment wins, and a fragment at an equal depth still passes, so drawing the same surface
    // again later in the loop is not rejected.
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    // The triangle list's name is handed to every `DrawItem` call; with no list it is empty.
    const std::wstring prefix = list ? list->Name() : std::wstring();
    // No clear between samples: the depth is the nearest over all of them.
    for (int32_t s = 0; s < sampleCount; ++s) {
      // Within each sample, every item is drawn with the flag pair (true, false) before any item
      // is drawn with (false, true). The second round therefore tests against the depth that all
      // items wrote in the first.
      for (const auto& item : items_)
        if (item) DrawItem(s, renderer, 0, data, *item, true, false, prefix);
      for (const auto& item : items_)
        if (item) DrawItem(s, renderer, 0, data, *item, false, true, prefix);
    }
  } catch (...) {
    close();
    throw;
  }
  close();
  // `close` released the shader state, so program variant 0 is selected again afterwards.
  UseProgramVariant(renderer, 0, data);
  // Any GL error raised by the whole pass is reported here, after the state has been restored.
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
