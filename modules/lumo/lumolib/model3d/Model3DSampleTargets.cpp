// The targets one motion-blur sample of a model draws into, their sum into
// the layer, and the depth prefilled from a stored depth map.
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

namespace {

// The texture of `canvas` over a w x h quad of the attached target, its
// colour times `weight`, added on.
void AddCanvas(Renderer& renderer, Canvas& canvas, uint32_t width, uint32_t height, int32_t quality, float weight) {
  // The far corners take TextureExtent as their texture coordinates, not 1, so the quad covers
  // only the part of the texture that the extent gives.
  const auto extent = canvas.TextureExtent();
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Each vertex is 8 floats: position x, y, texture s, t, then weight four times as its colour.
  // Four corners at 8 floats each give the 32 passed to DrawWithProgram. With weight 0.25, four
  // samples add up to one full-strength image.
  const float vertices[32] = {0, 0, 0,         0,         weight, weight, weight, weight,  //
                              w, 0, extent[0], 0,         weight, weight, weight, weight,  //
                              0, h, 0,         extent[1], weight, weight, weight, weight,  //
                              w, h, extent[0], extent[1], weight, weight, weight, weight};
  glActiveTexture(GL_TEXTURE0);
  canvas.BindTexture();
  glEnable(GL_BLEND);
  // ONE/ONE with FUNC_ADD makes destination = destination + source, so each sample is summed into
  // the target instead of replacing it.
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_FUNC_ADD);
  // If the draw throws, blending is turned off before rethrowing, so later draws are not added
  // onto the target.
  try {
    canvas.DrawWithProgram(vertices, 32, width, height, quality, *renderer.ShaderStateRef()->ProgramTable(), 19,
                           false);
  } catch (...) {
    glDisable(GL_BLEND);
    throw;
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  renderer.ShaderStateRef()->Release();
  GLCheckRuntimeErrors();
}

}  // namespace

// Resets target and prepares where one motion-blur sample is drawn. Only mode 2 gets a target of
// its own. Other modes just record the size, and at quality 3 the current multisample colour
// buffer. At quality 3 a new multisample render buffer takes colour attachment 0; otherwise a
// pooled texture wrapped in a canvas is attached to the surface. AccumulateModelTarget, called
// with the same mode and quality, undoes this.
void BeginModelTarget(Renderer& renderer, int32_t mode, int32_t quality, Model3DSampleTarget& target) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  // Clearing target first means no buffer or canvas left from an earlier sample reaches
  // AccumulateModelTarget's null checks.
  target = Model3DSampleTarget();
  if (mode != 2) {
    if (quality == 3) target.renderBuffer = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
    TargetSize(surface, quality, target.width, target.height);
    return;
  }
  const auto& backTexture = *surface.BackCanvas()->Texture();
  if (quality == 3) {
    // The new buffer copies the size and format of whatever colour buffer is attached now. If
    // nothing is attached, it copies the back canvas texture.
    const auto previous = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
    const int32_t width = previous ? previous->width : backTexture.width;
    const int32_t height = previous ? previous->height : backTexture.height;
    const uint32_t format = previous ? previous->internalFormat : backTexture.internalFormat;
    auto renderBuffer = renderer.GetRenderBuffer(static_cast<uint32_t>(renderer.Settings().renderBufferSampleMode),
                                                 format, width, height, SizeMode_Exact);
    if (!renderBuffer) throw std::runtime_error("BeginModelTarget: no render buffer");
    // When a colour buffer is already attached, only that attachment is swapped. Otherwise the
    // surface's BeginMultisample sets up multisampling with the new buffer.
    if (previous) {
      multisample.Bind(GL_FRAMEBUFFER);
      multisample.AttachRenderBuffer(renderBuffer, GL_COLOR_ATTACHMENT0);
    } else {
      surface.BeginMultisample(renderBuffer);
    }
    target.renderBuffer = renderBuffer;
    // The replaced buffer is kept so AccumulateModelTarget can attach it again.
    target.previousRenderBuffer = previous;
    target.width = renderBuffer->width;
    target.height = renderBuffer->height;
    GLCheckRuntimeErrors();
    return;
  }
  // The active canvas is unbound while the pool makes the texture and is rebound afterwards.
  UnbindActiveCanvas(surface);
  auto texture = renderer.GetResourcePool()->GetTexture(backTexture.width, backTexture.height,
                                                        backTexture.internalFormat, SizeMode_ExactAtLeastMinimum,
                                                        GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
  RebindActiveCanvas(surface);
  if (!texture) throw std::runtime_error("BeginModelTarget: no sample texture");
  auto canvas = std::make_shared<Canvas>(std::move(texture));
  const Canvas& back = *surface.BackCanvas();
  // The pool may hand out a texture larger than asked for (ExactAtLeastMinimum), so the canvas is
  // sized to the back canvas, not to the texture.
  canvas->SetSize(back.Width(), back.Height(), quality);
  surface.AttachCanvas(canvas);
  target.canvas = std::move(canvas);
  TargetSize(surface, quality, target.width, target.height);
  GLCheckRuntimeErrors();
}

// Mode 2 only. Adds the sample drawn since BeginModelTarget onto the restored target, scaled by
// weight, and drops the sample's resources. It returns without drawing if there is no render
// buffer or canvas, and that includes a second call for the same sample.
void AccumulateModelTarget(Renderer& renderer, int32_t mode, int32_t quality, Model3DSampleTarget& target,
                           float weight) {
  if (mode != 2) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  if (quality == 3) {
    if (!target.renderBuffer) return;
    ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
    // The multisample buffer cannot be sampled as a texture, so it is first resolved into a
    // single-sample texture of the same size and format.
    auto texture = renderer.GetResourcePool()->GetTexture(target.renderBuffer->width, target.renderBuffer->height,
                                                          target.renderBuffer->internalFormat, SizeMode_Exact,
                                                          GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
    if (!texture) throw std::runtime_error("AccumulateModelTarget: no resolve texture");
    Canvas resolved(std::move(texture));
    // The resolve goes through scratch framebuffers: the surface's keep
    // their attachments.
    auto draw = MakeFrameBuffer();
    auto read = MakeFrameBuffer();
    resolved.CopyFromRenderBuffer(target.renderBuffer, *draw, *read, quality);
    // Colour attachment 0 goes back to what it was before BeginModelTarget, or is left empty. The
    // weighted sum then draws into that target.
    multisample.Bind(GL_FRAMEBUFFER);
    if (target.previousRenderBuffer)
      multisample.AttachRenderBuffer(target.previousRenderBuffer, GL_COLOR_ATTACHMENT0);
    else
      multisample.Detach(GL_COLOR_ATTACHMENT0);
    glEnable(GL_TEXTURE_2D);
    AddCanvas(renderer, resolved, resolved.Width(), resolved.Height(), quality, weight);
    glDisable(GL_TEXTURE_2D);
    RebindActiveCanvas(surface);
    // Clearing the render buffer makes a repeat call return early at the null check.
    target.renderBuffer.reset();
    GLCheckRuntimeErrors();
    return;
  }
  if (!target.canvas) return;
  // The previous back canvas returns; the object holds the sample again.
  surface.AttachCanvas(target.canvas);
  const Canvas& back = *surface.BackCanvas();
  // After the swap, the back canvas is the original target, so the quad takes its size.
  AddCanvas(renderer, *target.canvas, back.Width(), back.Height(), quality, weight);
  RebindActiveCanvas(surface);
  target.canvas.reset();
}

// Copies a stored depth map into frameBuffer's depth attachment before the model draws. A null map
// does nothing. At quality 3 the depth is a render buffer: it is copied from the map's texture
// when the renderer supports that and the texture exists, otherwise from the map's depth render
// buffer if there is one. At other qualities the depth is a texture, and the copy runs only when
// both textures exist.
void PrefillDepthFromMap(Renderer& renderer, const std::shared_ptr<DepthMapCacheItem>& map, int32_t quality,
                         ZyFrameBuffer& frameBuffer) {
  if (!map) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  const auto& copier = renderer.DepthCopier();
  // This throws whenever the map is non-null, even when no copy would run.
  if (!copier) throw std::logic_error("PrefillDepthFromMap: the renderer has no depth copier");
  UnbindActiveCanvas(surface);
  if (quality == 3) {
    const auto depth = frameBuffer.RenderBufferAt(GL_DEPTH_ATTACHMENT);
    if (depth) {
      if (renderer.SupportsDepthTextureToRenderBufferCopy() && map->depthTexture)
        copier->CopyTextureToRenderBuffer(renderer, map->depthTexture, depth);
      else if (map->depthRenderBuffer)
        copier->CopyRenderBufferToRenderBuffer(renderer, map->depthRenderBuffer, depth);
      // frameBuffer is bound and its depth render buffer reattached even when neither copy ran.
      frameBuffer.Bind(GL_FRAMEBUFFER);
      frameBuffer.AttachRenderBuffer(depth, GL_DEPTH_ATTACHMENT);
    }
  } else {
    const auto depth = frameBuffer.TextureAt(GL_DEPTH_ATTACHMENT);
    if (depth && map->depthTexture) {
      copier->CopyTextureToTexture(renderer, map->depthTexture, depth);
      frameBuffer.Bind(GL_FRAMEBUFFER);
      frameBuffer.AttachTexture(depth, GL_DEPTH_ATTACHMENT);
    }
  }
  RebindActiveCanvas(surface);
  // Depth testing is left on for every non-null map, so the model's draws are tested against the
  // prefilled depth.
  glEnable(GL_DEPTH_TEST);
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
