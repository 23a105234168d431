// Ambient occlusion of a model draw over a position/normal G-buffer.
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
using zytl::gl::ZyRenderBuffer;

namespace {

// Returns true as soon as one group has material properties with both casting and receiving
// occlusion enabled.
bool AnyGroupWithOcclusion(const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups) {
  for (const auto& group : groups)
    if (group && group->materialProperties && group->materialProperties->ambientOcclusion.cast &&
        group->materialProperties->ambientOcclusion.receive)
      return true;
  return false;
}

}  // namespace

void Model3DRenderer::RenderAmbientOcclusion(int32_t sample, Renderer& renderer,
                                             const std::shared_ptr<Camera>& camera,
                                             const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                             int32_t quality) {
  // No GL state changes before these early returns.
  if (renderer.IsRenderAborted() || !AnyGroupWithOcclusion(groups) || !camera) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  ZyFrameBuffer& single = *surface.FrameBuffer();
  const int32_t originalQuality = quality;
  // Without half-float multisample support, quality 3 falls back to quality 2 on the single-sample
  // frame buffer. `originalQuality` is kept so the end of the method restores the multisample
  // setup.
  if (quality == 3 && !renderer.SupportsHalfFloatMultisample()) {
    multisample.Unbind();
    single.Bind(GL_FRAMEBUFFER);
    quality = 2;
  }
  // What the passes had attached, put back at the end.
  ZyFrameBuffer& drawnInto = originalQuality == 3 ? multisample : single;
  const auto keptColour = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
  const auto keptDepthBuffer = drawnInto.RenderBufferAt(GL_DEPTH_ATTACHMENT);
  const auto keptDepthTexture = drawnInto.TextureAt(GL_DEPTH_ATTACHMENT);
  drawnInto.Detach(GL_DEPTH_ATTACHMENT);
  UnbindActiveCanvas(surface);

  const auto& backTexture = *surface.BackCanvas()->Texture();
  const Canvas& back = *surface.BackCanvas();
  // A G-buffer canvas is replaced only when it is missing or its texture size differs from the
  // back texture. Its size is set on every call so that it follows the current quality.
  auto makeCanvas = [&](std::shared_ptr<Canvas>& canvas, uint32_t format) {
    if (!canvas || canvas->Texture()->width != backTexture.width || canvas->Texture()->height != backTexture.height) {
      auto texture = renderer.GetResourcePool()->GetTexture(backTexture.width, backTexture.height, format,
                                                            SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_FLOAT, 0,
                                                            nullptr);
      if (!texture) throw std::runtime_error("RenderAmbientOcclusion: no G-buffer texture");
      canvas = std::make_shared<Canvas>(std::move(texture));
    }
    canvas->SetSize(back.Width(), back.Height(), quality);
  };
  // Positions use 32-bit float channels and normals 16-bit, both in RGBA.
  makeCanvas(positionCanvas_, GL_RGBA32F);
  makeCanvas(normalCanvas_, GL_RGBA16F);
  // `aoCanvas_` is reset on each call, so it holds the canvas of the last occluded item, or null
  // when no item both casts and receives.
  aoCanvas_.reset();

  const RendererSettings& settings = renderer.Settings();
  // The existing items are kept only when motion blur is on and the first group's root has at
  // least two sample batch matrices. Only then is `sample` used to pick the G-buffer sample;
  // otherwise sample 0 is drawn.
  const bool keepItems = MotionBlurOn(settings, 2, 2) && !groups.empty() && groups.front() && groups.front()->root &&
                         groups.front()->root->sampleBatchMatrices.size() >= 2;
  // Rebuilt with the entry's sample count, not one: the sample passes that
  // follow draw these items, and with one sample all but the first would
  // draw nothing. Without per-sample matrices every sample holds the same
  // instances, so the G-buffer is unchanged.
  if (!keepItems) RebuildItems(groups, std::max(entrySamples_, 1), false, Matrix4(), {}, renderer);
  const int32_t drawSample = keepItems ? sample : 0;

  RenderPositionNormal(drawSample, renderer, camera, quality);

  // Only items that both cast and receive get a map. An item reuses the canvas of the first
  // earlier item whose settings compare equal, so the occlusion renderer runs once per distinct
  // setting, counted by `aoRuns_`.
  for (size_t i = 0; i < items_.size(); ++i) {
    Model3DRenderItem& item = *items_[i];
    if (!item.aoSettings.cast || !item.aoSettings.receive) continue;
    std::shared_ptr<Canvas> shared;
    for (size_t j = 0; j < i; ++j) {
      if (items_[j]->aoSettings == item.aoSettings) {
        shared = items_[j]->aoCanvas;
        break;
      }
    }
    if (!shared) {
      auto texture = renderer.GetResourcePool()->GetTexture(backTexture.width, backTexture.height, GL_RGBA,
                                                            SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
      if (!texture) throw std::runtime_error("RenderAmbientOcclusion: no map texture");
      shared = std::make_shared<Canvas>(std::move(texture));
      shared->SetSize(back.Width(), back.Height(), quality);
      // `AttachCanvas(shared)` is called before the render and again after it, on both the normal
      // and the exception path.
      surface.AttachCanvas(shared);
      try {
        renderer.GetAmbientOcclusionRenderer().Render(renderer, item.aoSettings, positionCanvas_, normalCanvas_,
                                                      quality);
      } catch (...) {
        surface.AttachCanvas(shared);
        throw;
      }
      surface.AttachCanvas(shared);
      ++aoRuns_;
    }
    item.aoCanvas = shared;
    aoCanvas_ = shared;
  }

  UnbindActiveCanvas(surface);
  // When the original quality was 3, drawing switches back to the multisample frame buffer and the
  // saved colour buffer is reattached.
  if (originalQuality == 3) {
    single.Unbind();
    multisample.Bind(GL_FRAMEBUFFER);
    if (keptColour) multisample.AttachRenderBuffer(keptColour, GL_COLOR_ATTACHMENT0);
  }
  // Whichever of the saved depth buffer or depth texture existed is reattached to the same frame
  // buffer it was taken from.
  if (keptDepthBuffer) drawnInto.AttachRenderBuffer(keptDepthBuffer, GL_DEPTH_ATTACHMENT);
  if (keptDepthTexture) drawnInto.AttachTexture(keptDepthTexture, GL_DEPTH_ATTACHMENT);
  RebindActiveCanvas(surface);
  GLCheckRuntimeErrors();
}

// Draws the items' view positions and normals into two colour targets with a depth test. At
// quality 3 it draws into multisample render buffers that are then resolved into `positionCanvas_`
// and `normalCanvas_`; otherwise it draws directly into their textures. The size comes from
// `positionCanvas_`, so `RenderAmbientOcclusion` must have made it first.
void Model3DRenderer::RenderPositionNormal(int32_t sample, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                           int32_t quality) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  ZyFrameBuffer& single = *surface.FrameBuffer();
  const int32_t width = positionCanvas_->Texture()->width;
  const int32_t height = positionCanvas_->Texture()->height;
  if (quality == 3) {
    // A render buffer is replaced when it is missing or its size or internal format differs, and a
    // failed allocation throws.
    auto reuse = [&](std::shared_ptr<ZyRenderBuffer>& buffer, uint32_t format) {
      if (!buffer || buffer->width != width || buffer->height != height || buffer->internalFormat != format)
        buffer = renderer.GetRenderBuffer(1, format, width, height, SizeMode_ExactAtLeastMinimum);
      if (!buffer) throw std::runtime_error("RenderPositionNormal: no render buffer");
    };
    // Positions use 32-bit floats when float multisample is supported, 16-bit floats when only
    // half-float is supported, and 32-bit floats otherwise.
    const uint32_t positionFormat = renderer.SupportsFloatMultisample()       ? GL_RGBA32F
                                    : renderer.SupportsHalfFloatMultisample() ? GL_RGBA16F
                                                                              : GL_RGBA32F;
    reuse(positionRenderBuffer_, positionFormat);
    reuse(normalRenderBuffer_, GL_RGBA16F);
    reuse(gBufferDepthRenderBuffer_, GL_DEPTH_COMPONENT32F);
    multisample.Bind(GL_FRAMEBUFFER);
    multisample.AttachRenderBuffer(positionRenderBuffer_, GL_COLOR_ATTACHMENT0);
    multisample.AttachRenderBuffer(normalRenderBuffer_, GL_COLOR_ATTACHMENT1);
    multisample.AttachRenderBuffer(gBufferDepthRenderBuffer_, GL_DEPTH_ATTACHMENT);
  } else {
    // The single-sample depth texture is kept across calls while its size still matches.
    if (!gBufferDepthTexture_ || gBufferDepthTexture_->width != width || gBufferDepthTexture_->height != height)
      gBufferDepthTexture_ = renderer.GetResourcePool()->GetTexture(width, height, GL_DEPTH_COMPONENT32F,
                                                                    SizeMode_ExactAtLeastMinimum, GL_DEPTH_COMPONENT,
                                                                    GL_UNSIGNED_BYTE, 0, nullptr);
    if (!gBufferDepthTexture_) throw std::runtime_error("RenderPositionNormal: no depth texture");
    single.Bind(GL_FRAMEBUFFER);
    single.AttachTexture(gBufferDepthTexture_, GL_DEPTH_ATTACHMENT);
    // `positionCanvas_` is attached through the surface's canvas attachment and the normal texture
    // is attached directly at colour attachment 1, matching the two draw buffers set below.
    surface.AttachCanvas(positionCanvas_);
    single.AttachTexture(normalCanvas_->Texture(), GL_COLOR_ATTACHMENT1);
  }
  const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  glViewport(0, 0, width, height);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  glDrawBuffers(2, buffers);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Both colour targets are cleared to zero and depth to 1.0 before any item draws.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GLCheckRuntimeErrors();

  // `close` switches back to the single draw buffer 0, clears depth, and detaches what this pass
  // attached, on both the normal and the exception path.
  auto close = [&] {
    state.Release();
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    if (quality == 3) {
      multisample.Detach(GL_COLOR_ATTACHMENT0);
      multisample.Detach(GL_COLOR_ATTACHMENT1);
      multisample.Detach(GL_DEPTH_ATTACHMENT);
      multisample.Unbind();
      single.Bind(GL_FRAMEBUFFER);
    } else {
      single.Detach(GL_COLOR_ATTACHMENT1);
      single.Detach(GL_DEPTH_ATTACHMENT);
      surface.AttachCanvas(positionCanvas_);
    }
    RebindActiveCanvas(surface);
  };
  try {
    const auto& passes = renderer.PositionNormalPasses();
    if (!passes || !passes->Model3DPass()) throw std::logic_error("RenderPositionNormal: no model pass");
    PositionNormalPass& pass = *passes->Model3DPass();
    // The pass's shader is compiled on first use.
    if (!pass.Program()) pass.CompileShader();
    state.UseProgram(pass.Program());
    glUniform1f(pass.AlphaLocation(), 1.0f);
    for (const auto& item : items_)
      if (item) DrawItemPositionNormal(sample, renderer, pass, *camera, *item);
  } catch (...) {
    close();
    throw;
  }
  close();
  // The resolve runs after `close` has unbound the multisample frame buffer and bound the
  // single-sample one.
  if (quality == 3) {
    auto& draw = ResolveDrawFrameBuffer();
    auto& read = ResolveReadFrameBuffer();
    positionCanvas_->CopyFromRenderBuffer(positionRenderBuffer_, draw, read, quality);
    normalCanvas_->CopyFromRenderBuffer(normalRenderBuffer_, draw, read, quality);
    single.Bind(GL_FRAMEBUFFER);
  }
  GLCheckRuntimeErrors();
}

// Feeds positions to attribute 0 and normals to attribute 2 from each batch's vertex buffer, then
// draws the batch once for each instance matrix of the sample.
void Model3DRenderer::DrawItemPositionNormal(int32_t sample, Renderer& renderer, PositionNormalPass& pass,
                                             const Camera& camera, Model3DRenderItem& item) {
  const auto asset = item.asset.lock();
  if (!asset) return;
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(2);
  // A negative sample is treated as sample 0.
  const size_t s = static_cast<size_t>(std::max(sample, 0));
  // Static geometry has a single batch list that serves every sample, while animated geometry has
  // one list per sample.
  const size_t listIndex = item.staticGeometry ? 0 : s;
  const GLsizei stride = project::GeometryBatch::kFloatsPerVertex * static_cast<GLsizei>(sizeof(float));
  if (listIndex < item.batches.size()) {
    const auto& list = item.batches[listIndex];
    // A batch is drawn only when it has vertices and an instance list for this sample.
    for (size_t b = 0; b < list.size() && b < item.instances.size(); ++b) {
      if (!list[b] || list[b]->VertexCount() <= 0 || s >= item.instances[b].size()) continue;
      const project::GeometryBatch& batch = *list[b];
      const project::Model3DMaterial& material = MaterialAt(*asset, batch.MaterialIndex());
      // Semi-transparent batches are skipped unless the item's occlusion settings include them.
      if (material.IsSemiTransparent() && !item.aoSettings.includeSemiTransparentTriangles) continue;
      const auto buffer = GetBatchVertexBuffer(item.staticGeometry, item.layerTime, item.assetIdText,
                                               item.instanceIdText, sample, b, batch, renderer);
      if (!buffer) continue;
      glBindBuffer(GL_ARRAY_BUFFER, buffer->Name());
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(project::GeometryBatch::OffsetToPositionData()));
      glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(project::GeometryBatch::OffsetToNormalData()));
      for (const Matrix4& matrix : item.instances[b][s]) {
        pass.SetMatrices(camera, matrix);
        glDrawArrays(GL_TRIANGLES, 0, batch.VertexCount());
      }
    }
  }
  // The attributes and buffer binding are cleared only after a normal return; an exception thrown
  // in the loop leaves them set.
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(2);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
