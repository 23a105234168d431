// The shadow passes of a model draw: the shadow depth of the lights in range
// and the per-light shadow pass over the drawn pixels.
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
using zytl::gl::ZyTexture;

// Writes the depth of every item into each shadow map's depth texture, seen from that map's light
// camera. It draws through the single-sample framebuffer with colour writes off, swapping the
// depth attachment per map, and restores the framebuffer, attachments and GL state afterwards.
void Model3DRenderer::RenderShadowDepth(int32_t sample, Renderer& renderer,
                                        const std::vector<std::shared_ptr<AlphaShadowMap>>& shadowMaps,
                                        int32_t quality) {
  // Returns before any GL state is touched, so this early exit needs no restore.
  if (shadowMaps.empty() || renderer.IsRenderAborted()) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  ZyFrameBuffer& single = *surface.FrameBuffer();
  // Only at quality 3, and only when the multisample framebuffer has a colour renderbuffer, are
  // the depth draws moved onto the single framebuffer; restore binds the multisample one again.
  const bool switched = quality == 3 && multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
  if (switched) single.Bind(GL_FRAMEBUFFER);
  // Its attachments are kept so restore can reattach them, because the depth slot is reused for
  // each map and the colour slot must stay empty while only depth is drawn.
  const auto keptColour = single.TextureAt(GL_COLOR_ATTACHMENT0);
  const auto keptDepth = single.TextureAt(GL_DEPTH_ATTACHMENT);
  single.Detach(GL_COLOR_ATTACHMENT0);
  single.Detach(GL_DEPTH_ATTACHMENT);
  // With colour writes off only depth is written. LEQUAL plus a clear depth of 1.0 makes each map
  // start at the far plane and keep the nearest surface.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  UnbindActiveCanvas(surface);
  // Runs on both the normal exit and the exception path. It releases the program and detaches the
  // last depth texture before the kept attachments go back.
  auto restore = [&] {
    state.Release();
    single.Detach(GL_DEPTH_ATTACHMENT);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    RebindActiveCanvas(surface);
    if (keptColour) single.AttachTexture(keptColour, GL_COLOR_ATTACHMENT0);
    if (keptDepth) single.AttachTexture(keptDepth, GL_DEPTH_ATTACHMENT);
    if (switched) multisample.Bind(GL_FRAMEBUFFER);
  };
  try {
    const Model3DDepthProgram& program = DepthProgramA();
    for (const auto& map : shadowMaps) {
      // Maps lacking a depth texture or a light camera are skipped, not drawn.
      if (!map || !map->DepthTexture() || !map->LightCamera()) continue;
      const auto& depth = map->DepthTexture();
      single.AttachTexture(depth, GL_DEPTH_ATTACHMENT);
      // The viewport matches the depth texture, so the light's clip space covers the whole map.
      glViewport(0, 0, depth->width, depth->height);
      glClear(GL_DEPTH_BUFFER_BIT);
      // The program is made current again for each map because the end of the previous iteration
      // released it.
      state.UseProgram(program.program);
      glUniformMatrix4fv(program.clipMatrixLocation, 1, GL_FALSE, map->LightCamera()->Frustum()->ClipMatrix().Data());
      for (const auto& item : items_)
        if (item) DrawItemGeometry(sample, renderer, *item, 0.0f, program.modelMatrixLocation, -1, -1, 1.0f);
      state.Release();
      // Detaching after each map leaves only the next map's texture attached, and leaves restore
      // starting from an empty depth slot.
      single.Detach(GL_DEPTH_ATTACHMENT);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  GLCheckRuntimeErrors();
}

// --- Light pass ---

void Model3DRenderer::RenderLightPass(int32_t sample, Renderer& renderer,
                                      const std::shared_ptr<Model3DShaderData>& data) {
  // A null data or a pass whose visible lights have no shadow maps draws nothing and changes no GL
  // state.
  if (!data) return;
  LightingState& lighting = data->Lighting();
  std::vector<std::shared_ptr<AlphaShadowMap>> maps;
  lighting.CollectShadowMaps(maps);
  if (maps.empty()) return;
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  const bool option4 = settings.BoolOption4();
  const bool option5 = settings.BoolOption5();
  const bool lastRange = LastLightRange(lighting);
  Model3DProgramTable& programs = Programs();
  // EQUAL depth with depth writes off limits this pass to pixels whose depth matches the earlier
  // draw, and leaves that depth untouched.
  SetBlendMode(0);
  glDepthFunc(GL_EQUAL);
  glDepthMask(GL_FALSE);
  // Puts back the main lighting object, blend mode 1, additive blend function with blending off,
  // depth writes and LEQUAL, on both exits.
  auto restore = [&] {
    lighting.lightingShader = programs.mainLighting;
    SetBlendMode(1);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
  };
  try {
    for (const auto& itemPtr : items_) {
      if (!itemPtr) continue;
      Model3DRenderItem& item = *itemPtr;
      // The item's flag is changed for this draw and put back at the end of the iteration.
      const bool illuminated = item.illuminated;
      glEnable(GL_BLEND);
      // Additive blending applies outside the last range when option5 is on and not (option4 with
      // a lit item); otherwise ZERO/SRC_COLOR multiplies the framebuffer by the pass's colour. For
      // example, option5 on, option4 off and not the last range gives additive blending, and the
      // item is drawn unlit.
      if (!lastRange && option5 && !(option4 && item.illuminated)) {
        glBlendFunc(GL_ONE, GL_ONE);
        item.illuminated = false;
      } else {
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      }
      std::shared_ptr<ZyTexture> droppedLight;
      // Decided after the branch above, which may already have cleared the flag.
      const bool dropLight = option4 && item.illuminated;
      if (dropLight) {
        item.illuminated = false;
        if (lighting.lightTexture) {
          // lightUnit is passed straight to glActiveTexture, so it holds a GL_TEXTUREi value, not
          // an index.
          glActiveTexture(lighting.lightUnit);
          glBindTexture(GL_TEXTURE_2D, 0);
          glActiveTexture(GL_TEXTURE0);
        }
        // The texture is held aside for this draw and rebound after it; the reset leaves the field
        // empty.
        droppedLight = std::move(lighting.lightTexture);
        lighting.lightTexture.reset();
        lighting.lightsFlag = 1;
      }
      // The light-pass lighting object is set before releasing state and choosing variant 1, so
      // that variant's upload uses it.
      lighting.lightingShader = programs.lightPassLighting;
      state.Release();
      UseProgramVariant(renderer, 1, data);
      // The switches change for this draw only: the lit draws of the next
      // samples keep theirs.
      const uint8_t flagA = lighting.flagA;
      const uint8_t flagB = lighting.flagB;
      // In the last range with option5, an unlit item is drawn lit. When its material is lit or
      // receives shadows, the switches become flagA 0 and flagB 1 (option5 is true here), and the
      // light matrices are pushed to variant 1.
      if (lastRange && option5 && !item.illuminated) {
        item.illuminated = true;
        if (lighting.material && (lighting.material->illuminated || lighting.material->receiveShadows)) {
          lighting.flagA = 0;
          lighting.flagB = option5 ? 1 : 0;
          const Model3DProgramVariant& v = programs.variants[1];
          if (lighting.lightingShader)
            lighting.lightingShader->SetLightMatrices(settings.linearColor, *v.program, v.lightTable2,
                                                      *lighting.material, lighting.flagA, lighting.flagB);
        }
      }
      DrawItem(sample, renderer, 1, data, item, true, true, L"");
      // Switches, lighting object and program return to the main state before the next item is
      // drawn.
      lighting.flagA = flagA;
      lighting.flagB = flagB;
      lighting.lightingShader = programs.mainLighting;
      state.Release();
      if (dropLight) {
        lighting.lightTexture = std::move(droppedLight);
        lighting.BindLightTexture();
        lighting.lightsFlag = 0;
      }
      UseProgramVariant(renderer, 0, data);
      // Leaves the item's flag as it was before the pass.
      item.illuminated = illuminated;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
