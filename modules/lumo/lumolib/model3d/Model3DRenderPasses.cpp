// One lit draw of a model layer: the entry and the order of its passes,
// items, shader data, opaque then semi-transparent batches, motion-blur
// samples and the selection overlay.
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
using zytl::gl::ZyTexture;

namespace {

// Resets unit 0 to nearest filtering on its bound 2D texture; Render calls it on both its abort
// and normal exits.
void NearestOnUnitZero() {
  glActiveTexture(GL_TEXTURE0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// A layer that has already expired is treated as flat.
int32_t LayerDimension(const Model3DRenderGroup& group) {
  const auto layer = group.layer.lock();
  return layer ? layer->DimensionMode() : project::DimensionFlat;
}

}  // namespace

Model3DRenderer::Model3DRenderer() = default;
Model3DRenderer::~Model3DRenderer() = default;

// Created on first use and kept for the renderer's lifetime; the read buffer below follows the
// same rule.
ZyFrameBuffer& Model3DRenderer::ResolveDrawFrameBuffer() {
  if (!resolveDraw_) resolveDraw_ = MakeFrameBuffer();
  return *resolveDraw_;
}

ZyFrameBuffer& Model3DRenderer::ResolveReadFrameBuffer() {
  if (!resolveRead_) resolveRead_ = MakeFrameBuffer();
  return *resolveRead_;
}

// Drops the position, normal and depth targets, so they are not held between renders.
void Model3DRenderer::ReleaseTargets() {
  positionCanvas_.reset();
  normalCanvas_.reset();
  positionRenderBuffer_.reset();
  normalRenderBuffer_.reset();
  gBufferDepthRenderBuffer_.reset();
  gBufferDepthTexture_.reset();
}

// Returns 2 when the render is aborted before the passes; otherwise it returns RenderPasses'
// result, possibly from the quality 3 depth rerun.
int32_t Model3DRenderer::Render(Renderer& renderer, const Model3DRenderInputs& in) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  // Throws before any GL state is touched.
  if (!in.camera) throw std::invalid_argument("Model3DRenderer::Render: no camera");
  const RendererSettings& settings = renderer.Settings();
  const int32_t samples = std::max(in.sampleCount, 1);
  // A view matrix that can't be inverted is replaced by a default matrix, so camera correction
  // never uses an undefined inverse.
  Matrix4 inverseView = in.camera->ViewMatrix();
  if (Matrix4::IsInvertible(inverseView))
    inverseView.Invert();
  else
    inverseView = Matrix4();
  // Items are rebuilt on every call with camera correction on, using at least one sample.
  RebuildItems(in.groups, samples, true, inverseView, in.cameraSamples, renderer);
  entrySamples_ = samples;

  Model3DShaderDataArguments args;
  Model3DProgramTable& programs = Programs();
  args.lightingShader = programs.mainLighting;
  args.program = programs.variants[0].program;
  args.projection = in.camera->ProjectionMatrix();
  args.view = in.camera->ViewMatrix();
  args.viewportSize = {static_cast<float>(in.width), static_cast<float>(in.height)};
  args.clipPlanes = in.clipPlanes;
  args.lights = in.lights;
  args.first = in.firstLight;
  args.last = in.lastLight;
  args.shadowMaps = in.shadowMaps;
  // Material properties come from the first group only, and a fresh default set is used when it
  // has none.
  if (!in.groups.empty() && in.groups.front()) args.material = in.groups.front()->materialProperties;
  if (!args.material) args.material = MaterialProperties::Create();
  args.lightTexture = in.lightTexture;
  args.flagA = in.flagA;
  args.flagB = in.flagB;
  if (const auto& environment = Environment()) {
    args.environmentCanvas = environment->sphericalCanvas;
    args.irradianceSource = environment.get();
  }
  // aoCanvas_ here is the canvas as it stands before this call's occlusion pass below.
  args.reflectionTexture = aoCanvas_;
  const auto data = MakeModel3DShaderData(renderer, args);

  // Occlusion runs only when this call ends at the last light; with 4 lights, lastLight 3 runs it
  // and any other value drops the canvas.
  if (in.lastLight == static_cast<int32_t>(in.lights.lights.size()) - 1) {
    RenderAmbientOcclusion(0, renderer, in.camera, in.groups, in.quality);
    if (aoCanvas_) data->Lighting().BindLightTexture();
  } else {
    aoCanvas_.reset();
  }
  // On the abort path the state is released and the targets dropped, but nothing is accumulated
  // into the output.
  auto finish = [&] {
    state.Release();
    glFlush();
    NearestOnUnitZero();
    ReleaseTargets();
  };
  if (renderer.IsRenderAborted()) {
    finish();
    return 2;
  }

  Model3DSampleTarget target;
  BeginModelTarget(renderer, in.mode, in.quality, target);
  // A full-target quad with all-zero values is drawn before the viewport is set and the passes
  // run.
  DrawQuadWithProgram(0.0f, 0.0f, target.width, target.height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  glViewport(0, 0, target.width, target.height);
  UseProgramVariant(renderer, 0, data);

  int32_t result = RenderPasses(in.camera, in.quality, renderer, data, in.list, in.groups, in.depthMaps,
                                in.depthOfFieldCanvas, in.sampleCount, nullptr);

  // The depth-of-field depth is produced only after passes that returned 0.
  if (result == 0 && in.depthOfFieldCanvas) {
    if (MotionBlurOn(settings, in.sampleCount, 1)) {
      // At quality 3 the depth pass draws into the single-sample frame buffer at quality 2, and
      // the multisample buffer is rebound afterwards.
      if (in.quality == 3) {
        surface.MultisampleFrameBuffer()->Unbind();
        surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
      }
      RenderDepthOfFieldDepth(in.camera, renderer, data, in.depthOfFieldCanvas, in.sampleCount,
                              in.quality == 3 ? 2 : in.quality, in.list);
      if (in.quality == 3) {
        surface.FrameBuffer()->Unbind();
        surface.MultisampleFrameBuffer()->Bind(GL_FRAMEBUFFER);
      }
    } else if (in.quality == 3) {
      // Without motion blur, quality 3 reruns the passes at quality 2 with colour writes off. The
      // depth-of-field canvas is then attached as the depth target, so only depth reaches it.
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      result = RenderPasses(in.camera, 2, renderer, data, in.list, in.groups, in.depthMaps, in.depthOfFieldCanvas,
                            in.sampleCount, nullptr);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      surface.MultisampleFrameBuffer()->Bind(GL_FRAMEBUFFER);
    }
  }

  state.Release();
  glFlush();
  // The finished target is accumulated with full weight 1.
  AccumulateModelTarget(renderer, in.mode, in.quality, target, 1.0f);
  NearestOnUnitZero();
  ReleaseTargets();
  GLCheckRuntimeErrors();
  return result;
}

// Returns 0 after all samples are drawn, or 2 when an abort is seen at the start of a sample.
int32_t Model3DRenderer::RenderPasses(const std::shared_ptr<Camera>& camera, int32_t quality, Renderer& renderer,
                                      const std::shared_ptr<Model3DShaderData>& data,
                                      const std::shared_ptr<TriangleList>& list,
                                      const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                      const DepthMapCache* depthMaps, const std::shared_ptr<Canvas>& depthOfFieldCanvas,
                                      int32_t sampleCount, const std::shared_ptr<ZyRenderBuffer>& multisampleDepth) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  // Quality 3 draws into the multisample frame buffer, and every other quality into the
  // single-sample one.
  ZyFrameBuffer& frameBuffer = quality == 3 ? *surface.MultisampleFrameBuffer() : *surface.FrameBuffer();

  // 1. Depth target.
  if (quality == 3) {
    // Without a supplied depth buffer, one is taken from the renderer at the size and mode of the
    // multisample colour attachment, which must exist.
    auto depth = multisampleDepth;
    if (!depth) {
      const auto& colour = surface.MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0);
      if (!colour) throw std::logic_error("RenderPasses: quality 3 without a multisample colour buffer");
      depth = renderer.GetRenderBuffer(colour->mode, GL_DEPTH_COMPONENT32F, colour->width, colour->height,
                                       SizeMode_ExactAtLeastMinimum);
    }
    frameBuffer.AttachRenderBuffer(depth, GL_DEPTH_ATTACHMENT);
  } else {
    std::shared_ptr<ZyTexture> depth;
    if (depthOfFieldCanvas) {
      const auto& texture = *depthOfFieldCanvas->Texture();
      // The canvas is resized to its own current texture size with the given quality before its
      // texture becomes the depth attachment.
      depthOfFieldCanvas->SetSize(static_cast<uint32_t>(texture.width), static_cast<uint32_t>(texture.height), quality);
      depth = depthOfFieldCanvas->Texture();
    } else {
      const auto& backTexture = *surface.BackCanvas()->Texture();
      // The active canvas is unbound while the pool allocates a depth texture sized to the back
      // canvas, then rebound.
      UnbindActiveCanvas(surface);
      depth = renderer.GetResourcePool()->GetTexture(backTexture.width, backTexture.height, GL_DEPTH_COMPONENT32F,
                                                     SizeMode_ExactAtLeastMinimum, GL_DEPTH_COMPONENT, GL_FLOAT, 0,
                                                     nullptr);
      RebindActiveCanvas(surface);
      if (!depth) throw std::runtime_error("RenderPasses: no depth texture");
    }
    frameBuffer.AttachTexture(depth, GL_DEPTH_ATTACHMENT);
  }

  // 2. A selection keeps its wireframe in front of the filled polygons.
  const bool selection = HasModelSelection(groups);
  if (selection) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
  }

  // 3. Samples.
  const bool blur = MotionBlurOn(settings, sampleCount, 2);
  const int32_t n = blur ? sampleCount : 1;
  const float weight = 1.0f / static_cast<float>(n);
  int32_t width = 0;
  int32_t height = 0;
  TargetSize(surface, quality, width, height);
  if (blur) DrawQuadWithProgram(0.0f, 0.0f, width, height, state, 0.0f, 0.0f, 0.0f, 0.0f);

  // 4-6. Depth state and the stored depth of the model.
  glEnable(GL_DEPTH_TEST);
  glClearDepth(1.0);
  std::shared_ptr<DepthMapCacheItem> prefill;
  // Stored depth is looked up only in the normal pass, with a depth-map cache and a list whose
  // depth layer ID is set. The key is the root node's name with the first occurrence of the
  // layer's ID text removed.
  if (settings.RenderPass() == RenderPass_Normal && !groups.empty() && groups.front() && groups.front()->root &&
      depthMaps && list && !list->DepthLayerID().IsNull()) {
    std::wstring name = groups.front()->root->name;
    if (const auto layer = groups.front()->layer.lock()) {
      const std::wstring id = layer->ID().ToWString();
      const size_t at = name.find(id);
      if (at != std::wstring::npos) name.erase(at, id.size());
    }
    prefill = depthMaps->Find(name, list->DepthLayerID().ToWString());
  }
  // LEQUAL lets fragments at exactly the prefilled depth still pass.
  glDepthFunc(GL_LEQUAL);

  // 7-8. Shadows and the other models of the scene.
  bool shadowed = false;
  bool lit = false;
  // Both stay false unless option 5 is on; shadowed needs a group that both receives and casts
  // shadows, and lit needs any receiver.
  if (settings.BoolOption5()) {
    for (const auto& group : groups) {
      const auto& p = group ? group->materialProperties : nullptr;
      if (!p) continue;
      shadowed = shadowed || (p->receiveShadows && p->castShadows);
      lit = lit || p->receiveShadows;
    }
  }
  bool otherModels = false;
  // True when any group's layer is in unrolled dimension mode; this enables the depth-only drawing
  // of other models in cube-face passes.
  for (const auto& group : groups)
    otherModels = otherModels || (group && LayerDimension(*group) == project::DimensionUnrolled);
  std::vector<std::shared_ptr<AlphaShadowMap>> shadowMaps;
  if (shadowed && data) data->Lighting().CollectShadowMaps(shadowMaps);
  const std::wstring prefix = list ? list->Name() : std::wstring();

  // 9. Each sample.
  bool aborted = false;
  Model3DSampleTarget sampleTarget;
  bool open = false;
  // The abort check runs before each sample, so the samples already drawn stay in the target.
  for (int32_t s = 0; s < n; ++s) {
    if (renderer.IsRenderAborted()) {
      aborted = true;
      break;
    }
    // With blur, each sample gets its own target, and occlusion and shadow depth are redone at
    // that sample's index.
    if (blur) {
      BeginModelTarget(renderer, 2, quality, sampleTarget);
      open = true;
      state.Release();
      glDisable(GL_DEPTH_TEST);
      DrawQuadWithProgram(0.0f, 0.0f, sampleTarget.width, sampleTarget.height, state, 0.0f, 0.0f, 0.0f, 0.0f);
      if (data && LastLightRange(data->Lighting())) {
        RenderAmbientOcclusion(s, renderer, camera, groups, quality);
        if (aoCanvas_) data->Lighting().BindLightTexture();
      }
      if (shadowed) RenderShadowDepth(s, renderer, shadowMaps, quality);
    }
    glEnable(GL_DEPTH_TEST);
    glViewport(0, 0, width, height);
    // Prefilling from the stored map changes the program, so variant 0 is reselected; otherwise
    // depth is cleared to 1.
    if (prefill) {
      PrefillDepthFromMap(renderer, prefill, quality, frameBuffer);
      UseProgramVariant(renderer, 0, data);
    } else {
      if (blur) UseProgramVariant(renderer, 0, data);
      glClearDepth(1.0);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    // Model primitives of type 2 elsewhere in the scene are drawn depth-only, from scratch items
    // built each sample without camera correction.
    if (settings.RenderPass() == RenderPass_CubeFace && otherModels) {
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      for (const auto& primitive : renderer.ScenePrimitives()) {
        if (!primitive || primitive->Type() != 2) continue;
        const AbstractMaterial* material = primitive->Material().get();
        if (!material || material->Kind() != MaterialKind_Model3D) continue;
        std::vector<std::shared_ptr<Model3DRenderItem>> scratch;
        BuildRenderItems(renderer, RenderGroupsOf(material), n, false, Matrix4(), renderer.MotionBlur()->samples,
                         scratch);
        for (const auto& item : scratch)
          if (item) DrawItem(s, renderer, 0, data, *item, true, true, L"");
      }
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    // Every item finishes the pass with flags true,false before any item starts the pass with
    // false,true, so the second pass is tested against the first pass's depth.
    for (const auto& item : items_)
      if (item) DrawItem(s, renderer, 0, data, *item, true, false, prefix);
    for (const auto& item : items_)
      if (item) DrawItem(s, renderer, 0, data, *item, false, true, prefix);
    if (lit) RenderLightPass(s, renderer, data);
    // Each sample is accumulated with weight 1/n; with 4 samples, each adds 0.25.
    if (blur) {
      state.Release();
      glDisable(GL_DEPTH_TEST);
      AccumulateModelTarget(renderer, 2, quality, sampleTarget, weight);
      open = false;
      glEnable(GL_DEPTH_TEST);
    }
  }

  // 10. Closing.
  if (open) {
    state.Release();
    glDisable(GL_DEPTH_TEST);
    AccumulateModelTarget(renderer, 2, quality, sampleTarget, weight);
  }
  // The program is reselected after blur, because the accumulation steps release the shader state.
  if (blur) UseProgramVariant(renderer, 0, data);
  // Polygon offset is turned off before the selection is drawn, so only the filled polygons were
  // pushed back.
  if (selection) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    DrawSelection(renderer, groups);
  }
  // Detaching leaves the frame buffer free of this call's depth texture or render buffer.
  frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
  glDisable(GL_DEPTH_TEST);
  GLCheckRuntimeErrors();
  // The abort result is reported only after the depth attachment and GL state have been restored.
  if (aborted) {
    glFlush();
    return 2;
  }
  return 0;
}

}  // namespace kavo::lumo::lib
