// One lit draw of a model layer: items, shader data, ambient occlusion over
// a position/normal G-buffer, shadow depth, opaque then semi-transparent
// batches, the per-light shadow pass, motion-blur accumulation, the depth
// of the depth-of-field pass and the selection overlay.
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

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyFrameBuffer;
using zytl::gl::ZyRenderBuffer;
using zytl::gl::ZyTexture;

namespace {

void NearestOnUnitZero() {
  glActiveTexture(GL_TEXTURE0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

bool MotionBlurOn(const RendererSettings& settings, int32_t samples, int32_t atLeast) {
  return settings.motionBlurAllowed && settings.viewMode == ViewMode_CompositionCamera && samples >= atLeast;
}

// Pixel size of what the passes draw into: the multisample colour buffer
// at quality 3, else the back canvas.
void TargetSize(CanvasSurface& surface, int32_t quality, int32_t& width, int32_t& height) {
  if (quality == 3) {
    if (const auto& colour = surface.MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0)) {
      width = colour->width;
      height = colour->height;
      return;
    }
  }
  const Canvas& back = *surface.BackCanvas();
  width = static_cast<int32_t>(back.PixelWidth());
  height = static_cast<int32_t>(back.PixelHeight());
  if (width <= 0 || height <= 0) {
    width = back.Texture()->width;
    height = back.Texture()->height;
  }
}

// The texture of `canvas` over a w x h quad of the attached target, its
// colour times `weight`, added on.
void AddCanvas(Renderer& renderer, Canvas& canvas, uint32_t width, uint32_t height, int32_t quality, float weight) {
  const auto extent = canvas.TextureExtent();
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float vertices[32] = {0, 0, 0,         0,         weight, weight, weight, weight,  //
                              w, 0, extent[0], 0,         weight, weight, weight, weight,  //
                              0, h, 0,         extent[1], weight, weight, weight, weight,  //
                              w, h, extent[0], extent[1], weight, weight, weight, weight};
  glActiveTexture(GL_TEXTURE0);
  canvas.BindTexture();
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_FUNC_ADD);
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

bool LastLightRange(const LightingState& lighting) {
  return lighting.last == static_cast<int32_t>(lighting.lights.lights.size()) - 1;
}

bool AnyGroupWithOcclusion(const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups) {
  for (const auto& group : groups)
    if (group && group->materialProperties && group->materialProperties->ambientOcclusion.cast &&
        group->materialProperties->ambientOcclusion.receive)
      return true;
  return false;
}

int32_t LayerDimension(const Model3DRenderGroup& group) {
  const auto layer = group.layer.lock();
  return layer ? layer->DimensionMode() : project::DimensionFlat;
}

}  // namespace

Model3DRenderer::Model3DRenderer() = default;
Model3DRenderer::~Model3DRenderer() = default;

ZyFrameBuffer& Model3DRenderer::ResolveDrawFrameBuffer() {
  if (!resolveDraw_) resolveDraw_ = MakeFrameBuffer();
  return *resolveDraw_;
}

ZyFrameBuffer& Model3DRenderer::ResolveReadFrameBuffer() {
  if (!resolveRead_) resolveRead_ = MakeFrameBuffer();
  return *resolveRead_;
}

void Model3DRenderer::ReleaseTargets() {
  positionCanvas_.reset();
  normalCanvas_.reset();
  positionRenderBuffer_.reset();
  normalRenderBuffer_.reset();
  gBufferDepthRenderBuffer_.reset();
  gBufferDepthTexture_.reset();
}

// --- Sample targets ---

void BeginModelTarget(Renderer& renderer, int32_t mode, int32_t quality, Model3DSampleTarget& target) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  target = Model3DSampleTarget();
  if (mode != 2) {
    if (quality == 3) target.renderBuffer = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
    TargetSize(surface, quality, target.width, target.height);
    return;
  }
  const auto& backTexture = *surface.BackCanvas()->Texture();
  if (quality == 3) {
    const auto previous = multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
    const int32_t width = previous ? previous->width : backTexture.width;
    const int32_t height = previous ? previous->height : backTexture.height;
    const uint32_t format = previous ? previous->internalFormat : backTexture.internalFormat;
    auto renderBuffer = renderer.GetRenderBuffer(static_cast<uint32_t>(renderer.Settings().renderBufferSampleMode),
                                                 format, width, height, SizeMode_Exact);
    if (!renderBuffer) throw std::runtime_error("BeginModelTarget: no render buffer");
    if (previous) {
      multisample.Bind(GL_FRAMEBUFFER);
      multisample.AttachRenderBuffer(renderBuffer, GL_COLOR_ATTACHMENT0);
    } else {
      surface.BeginMultisample(renderBuffer);
    }
    target.renderBuffer = renderBuffer;
    target.previousRenderBuffer = previous;
    target.width = renderBuffer->width;
    target.height = renderBuffer->height;
    GLCheckRuntimeErrors();
    return;
  }
  UnbindActiveCanvas(surface);
  auto texture = renderer.GetResourcePool()->GetTexture(backTexture.width, backTexture.height,
                                                        backTexture.internalFormat, SizeMode_ExactAtLeastMinimum,
                                                        GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
  RebindActiveCanvas(surface);
  if (!texture) throw std::runtime_error("BeginModelTarget: no sample texture");
  auto canvas = std::make_shared<Canvas>(std::move(texture));
  const Canvas& back = *surface.BackCanvas();
  canvas->SetSize(back.Width(), back.Height(), quality);
  surface.AttachCanvas(canvas);
  target.canvas = std::move(canvas);
  TargetSize(surface, quality, target.width, target.height);
  GLCheckRuntimeErrors();
}

void AccumulateModelTarget(Renderer& renderer, int32_t mode, int32_t quality, Model3DSampleTarget& target,
                           float weight) {
  if (mode != 2) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  if (quality == 3) {
    if (!target.renderBuffer) return;
    ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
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
    multisample.Bind(GL_FRAMEBUFFER);
    if (target.previousRenderBuffer)
      multisample.AttachRenderBuffer(target.previousRenderBuffer, GL_COLOR_ATTACHMENT0);
    else
      multisample.Detach(GL_COLOR_ATTACHMENT0);
    glEnable(GL_TEXTURE_2D);
    AddCanvas(renderer, resolved, resolved.Width(), resolved.Height(), quality, weight);
    glDisable(GL_TEXTURE_2D);
    RebindActiveCanvas(surface);
    target.renderBuffer.reset();
    GLCheckRuntimeErrors();
    return;
  }
  if (!target.canvas) return;
  // The previous back canvas returns; the object holds the sample again.
  surface.AttachCanvas(target.canvas);
  const Canvas& back = *surface.BackCanvas();
  AddCanvas(renderer, *target.canvas, back.Width(), back.Height(), quality, weight);
  RebindActiveCanvas(surface);
  target.canvas.reset();
}

void PrefillDepthFromMap(Renderer& renderer, const std::shared_ptr<DepthMapCacheItem>& map, int32_t quality,
                         ZyFrameBuffer& frameBuffer) {
  if (!map) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  const auto& copier = renderer.DepthCopier();
  if (!copier) throw std::logic_error("PrefillDepthFromMap: the renderer has no depth copier");
  UnbindActiveCanvas(surface);
  if (quality == 3) {
    const auto depth = frameBuffer.RenderBufferAt(GL_DEPTH_ATTACHMENT);
    if (depth) {
      if (renderer.SupportsDepthTextureToRenderBufferCopy() && map->depthTexture)
        copier->CopyTextureToRenderBuffer(renderer, map->depthTexture, depth);
      else if (map->depthRenderBuffer)
        copier->CopyRenderBufferToRenderBuffer(renderer, map->depthRenderBuffer, depth);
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
  glEnable(GL_DEPTH_TEST);
  GLCheckRuntimeErrors();
}

// --- The entry ---

int32_t Model3DRenderer::Render(Renderer& renderer, const Model3DRenderInputs& in) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  if (!in.camera) throw std::invalid_argument("Model3DRenderer::Render: no camera");
  const RendererSettings& settings = renderer.Settings();
  const int32_t samples = std::max(in.sampleCount, 1);
  Matrix4 inverseView = in.camera->ViewMatrix();
  if (Matrix4::IsInvertible(inverseView))
    inverseView.Invert();
  else
    inverseView = Matrix4();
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
  if (!in.groups.empty() && in.groups.front()) args.material = in.groups.front()->materialProperties;
  if (!args.material) args.material = MaterialProperties::Create();
  args.lightTexture = in.lightTexture;
  args.flagA = in.flagA;
  args.flagB = in.flagB;
  if (const auto& environment = Environment()) {
    args.environmentCanvas = environment->sphericalCanvas;
    args.irradianceSource = environment.get();
  }
  args.reflectionTexture = aoCanvas_;
  const auto data = MakeModel3DShaderData(renderer, args);

  if (in.lastLight == static_cast<int32_t>(in.lights.lights.size()) - 1) {
    RenderAmbientOcclusion(0, renderer, in.camera, in.groups, in.quality);
    if (aoCanvas_) data->Lighting().BindLightTexture();
  } else {
    aoCanvas_.reset();
  }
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
  DrawQuadWithProgram(0.0f, 0.0f, target.width, target.height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  glViewport(0, 0, target.width, target.height);
  UseProgramVariant(renderer, 0, data);

  int32_t result = RenderPasses(in.camera, in.quality, renderer, data, in.list, in.groups, in.depthMaps,
                                in.depthOfFieldCanvas, in.sampleCount, nullptr);

  if (result == 0 && in.depthOfFieldCanvas) {
    if (MotionBlurOn(settings, in.sampleCount, 1)) {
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
  AccumulateModelTarget(renderer, in.mode, in.quality, target, 1.0f);
  NearestOnUnitZero();
  ReleaseTargets();
  GLCheckRuntimeErrors();
  return result;
}

int32_t Model3DRenderer::RenderPasses(const std::shared_ptr<Camera>& camera, int32_t quality, Renderer& renderer,
                                      const std::shared_ptr<Model3DShaderData>& data,
                                      const std::shared_ptr<TriangleList>& list,
                                      const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                      const DepthMapCache* depthMaps, const std::shared_ptr<Canvas>& depthOfFieldCanvas,
                                      int32_t sampleCount, const std::shared_ptr<ZyRenderBuffer>& multisampleDepth) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  ZyFrameBuffer& frameBuffer = quality == 3 ? *surface.MultisampleFrameBuffer() : *surface.FrameBuffer();

  // 1. Depth target.
  if (quality == 3) {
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
      depthOfFieldCanvas->SetSize(static_cast<uint32_t>(texture.width), static_cast<uint32_t>(texture.height), quality);
      depth = depthOfFieldCanvas->Texture();
    } else {
      const auto& backTexture = *surface.BackCanvas()->Texture();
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
  glDepthFunc(GL_LEQUAL);

  // 7-8. Shadows and the other models of the scene.
  bool shadowed = false;
  bool lit = false;
  if (settings.BoolOption5()) {
    for (const auto& group : groups) {
      const auto& p = group ? group->materialProperties : nullptr;
      if (!p) continue;
      shadowed = shadowed || (p->receiveShadows && p->castShadows);
      lit = lit || p->receiveShadows;
    }
  }
  bool otherModels = false;
  for (const auto& group : groups)
    otherModels = otherModels || (group && LayerDimension(*group) == project::DimensionUnrolled);
  std::vector<std::shared_ptr<AlphaShadowMap>> shadowMaps;
  if (shadowed && data) data->Lighting().CollectShadowMaps(shadowMaps);
  const std::wstring prefix = list ? list->Name() : std::wstring();

  // 9. Each sample.
  bool aborted = false;
  Model3DSampleTarget sampleTarget;
  bool open = false;
  for (int32_t s = 0; s < n; ++s) {
    if (renderer.IsRenderAborted()) {
      aborted = true;
      break;
    }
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
    if (prefill) {
      PrefillDepthFromMap(renderer, prefill, quality, frameBuffer);
      UseProgramVariant(renderer, 0, data);
    } else {
      if (blur) UseProgramVariant(renderer, 0, data);
      glClearDepth(1.0);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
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
    for (const auto& item : items_)
      if (item) DrawItem(s, renderer, 0, data, *item, true, false, prefix);
    for (const auto& item : items_)
      if (item) DrawItem(s, renderer, 0, data, *item, false, true, prefix);
    if (lit) RenderLightPass(s, renderer, data);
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
  if (blur) UseProgramVariant(renderer, 0, data);
  if (selection) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    DrawSelection(renderer, groups);
  }
  frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
  glDisable(GL_DEPTH_TEST);
  GLCheckRuntimeErrors();
  if (aborted) {
    glFlush();
    return 2;
  }
  return 0;
}

// --- Ambient occlusion ---

void Model3DRenderer::RenderAmbientOcclusion(int32_t sample, Renderer& renderer,
                                             const std::shared_ptr<Camera>& camera,
                                             const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                             int32_t quality) {
  if (renderer.IsRenderAborted() || !AnyGroupWithOcclusion(groups) || !camera) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  ZyFrameBuffer& single = *surface.FrameBuffer();
  const int32_t originalQuality = quality;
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
  makeCanvas(positionCanvas_, GL_RGBA32F);
  makeCanvas(normalCanvas_, GL_RGBA16F);
  aoCanvas_.reset();

  const RendererSettings& settings = renderer.Settings();
  const bool keepItems = MotionBlurOn(settings, 2, 2) && !groups.empty() && groups.front() && groups.front()->root &&
                         groups.front()->root->sampleBatchMatrices.size() >= 2;
  // Rebuilt with the entry's sample count, not one: the sample passes that
  // follow draw these items, and with one sample all but the first would
  // draw nothing. Without per-sample matrices every sample holds the same
  // instances, so the G-buffer is unchanged.
  if (!keepItems) RebuildItems(groups, std::max(entrySamples_, 1), false, Matrix4(), {}, renderer);
  const int32_t drawSample = keepItems ? sample : 0;

  RenderPositionNormal(drawSample, renderer, camera, quality);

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
  if (originalQuality == 3) {
    single.Unbind();
    multisample.Bind(GL_FRAMEBUFFER);
    if (keptColour) multisample.AttachRenderBuffer(keptColour, GL_COLOR_ATTACHMENT0);
  }
  if (keptDepthBuffer) drawnInto.AttachRenderBuffer(keptDepthBuffer, GL_DEPTH_ATTACHMENT);
  if (keptDepthTexture) drawnInto.AttachTexture(keptDepthTexture, GL_DEPTH_ATTACHMENT);
  RebindActiveCanvas(surface);
  GLCheckRuntimeErrors();
}

void Model3DRenderer::RenderPositionNormal(int32_t sample, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                           int32_t quality) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  ZyFrameBuffer& single = *surface.FrameBuffer();
  const int32_t width = positionCanvas_->Texture()->width;
  const int32_t height = positionCanvas_->Texture()->height;
  if (quality == 3) {
    auto reuse = [&](std::shared_ptr<ZyRenderBuffer>& buffer, uint32_t format) {
      if (!buffer || buffer->width != width || buffer->height != height || buffer->internalFormat != format)
        buffer = renderer.GetRenderBuffer(1, format, width, height, SizeMode_ExactAtLeastMinimum);
      if (!buffer) throw std::runtime_error("RenderPositionNormal: no render buffer");
    };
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
    if (!gBufferDepthTexture_ || gBufferDepthTexture_->width != width || gBufferDepthTexture_->height != height)
      gBufferDepthTexture_ = renderer.GetResourcePool()->GetTexture(width, height, GL_DEPTH_COMPONENT32F,
                                                                    SizeMode_ExactAtLeastMinimum, GL_DEPTH_COMPONENT,
                                                                    GL_UNSIGNED_BYTE, 0, nullptr);
    if (!gBufferDepthTexture_) throw std::runtime_error("RenderPositionNormal: no depth texture");
    single.Bind(GL_FRAMEBUFFER);
    single.AttachTexture(gBufferDepthTexture_, GL_DEPTH_ATTACHMENT);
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
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GLCheckRuntimeErrors();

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
  if (quality == 3) {
    auto& draw = ResolveDrawFrameBuffer();
    auto& read = ResolveReadFrameBuffer();
    positionCanvas_->CopyFromRenderBuffer(positionRenderBuffer_, draw, read, quality);
    normalCanvas_->CopyFromRenderBuffer(normalRenderBuffer_, draw, read, quality);
    single.Bind(GL_FRAMEBUFFER);
  }
  GLCheckRuntimeErrors();
}

void Model3DRenderer::DrawItemPositionNormal(int32_t sample, Renderer& renderer, PositionNormalPass& pass,
                                             const Camera& camera, Model3DRenderItem& item) {
  const auto asset = item.asset.lock();
  if (!asset) return;
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(2);
  const size_t s = static_cast<size_t>(std::max(sample, 0));
  const size_t listIndex = item.staticGeometry ? 0 : s;
  const GLsizei stride = project::GeometryBatch::kFloatsPerVertex * static_cast<GLsizei>(sizeof(float));
  if (listIndex < item.batches.size()) {
    const auto& list = item.batches[listIndex];
    for (size_t b = 0; b < list.size() && b < item.instances.size(); ++b) {
      if (!list[b] || list[b]->VertexCount() <= 0 || s >= item.instances[b].size()) continue;
      const project::GeometryBatch& batch = *list[b];
      const project::Model3DMaterial& material = MaterialAt(*asset, batch.MaterialIndex());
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
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(2);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  GLCheckRuntimeErrors();
}

// --- Shadow depth ---

void Model3DRenderer::RenderShadowDepth(int32_t sample, Renderer& renderer,
                                        const std::vector<std::shared_ptr<AlphaShadowMap>>& shadowMaps,
                                        int32_t quality) {
  if (shadowMaps.empty() || renderer.IsRenderAborted()) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  ZyFrameBuffer& multisample = *surface.MultisampleFrameBuffer();
  ZyFrameBuffer& single = *surface.FrameBuffer();
  const bool switched = quality == 3 && multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0);
  if (switched) single.Bind(GL_FRAMEBUFFER);
  const auto keptColour = single.TextureAt(GL_COLOR_ATTACHMENT0);
  const auto keptDepth = single.TextureAt(GL_DEPTH_ATTACHMENT);
  single.Detach(GL_COLOR_ATTACHMENT0);
  single.Detach(GL_DEPTH_ATTACHMENT);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  UnbindActiveCanvas(surface);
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
      if (!map || !map->DepthTexture() || !map->LightCamera()) continue;
      const auto& depth = map->DepthTexture();
      single.AttachTexture(depth, GL_DEPTH_ATTACHMENT);
      glViewport(0, 0, depth->width, depth->height);
      glClear(GL_DEPTH_BUFFER_BIT);
      state.UseProgram(program.program);
      glUniformMatrix4fv(program.clipMatrixLocation, 1, GL_FALSE, map->LightCamera()->Frustum()->ClipMatrix().Data());
      for (const auto& item : items_)
        if (item) DrawItemGeometry(sample, renderer, *item, 0.0f, program.modelMatrixLocation, -1, -1, 1.0f);
      state.Release();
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
  SetBlendMode(0);
  glDepthFunc(GL_EQUAL);
  glDepthMask(GL_FALSE);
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
      const bool illuminated = item.illuminated;
      glEnable(GL_BLEND);
      if (!lastRange && option5 && !(option4 && item.illuminated)) {
        glBlendFunc(GL_ONE, GL_ONE);
        item.illuminated = false;
      } else {
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      }
      std::shared_ptr<ZyTexture> droppedLight;
      const bool dropLight = option4 && item.illuminated;
      if (dropLight) {
        item.illuminated = false;
        if (lighting.lightTexture) {
          glActiveTexture(lighting.lightUnit);
          glBindTexture(GL_TEXTURE_2D, 0);
          glActiveTexture(GL_TEXTURE0);
        }
        droppedLight = std::move(lighting.lightTexture);
        lighting.lightTexture.reset();
        lighting.lightsFlag = 1;
      }
      lighting.lightingShader = programs.lightPassLighting;
      state.Release();
      UseProgramVariant(renderer, 1, data);
      // The switches change for this draw only: the lit draws of the next
      // samples keep theirs.
      const uint8_t flagA = lighting.flagA;
      const uint8_t flagB = lighting.flagB;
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
      item.illuminated = illuminated;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  GLCheckRuntimeErrors();
}

// --- Depth of field ---

void Model3DRenderer::RenderDepthOfFieldDepth(const std::shared_ptr<Camera>&, Renderer& renderer,
                                              const std::shared_ptr<Model3DShaderData>& data,
                                              const std::shared_ptr<Canvas>& depthOfFieldCanvas, int32_t sampleCount,
                                              int32_t quality, const std::shared_ptr<TriangleList>& list) {
  if (!depthOfFieldCanvas || !MotionBlurOn(renderer.Settings(), sampleCount, 1)) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  ZyFrameBuffer& single = *surface.FrameBuffer();
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  single.AttachTexture(depthOfFieldCanvas->Texture(), GL_DEPTH_ATTACHMENT);
  Model3DSampleTarget target;
  BeginModelTarget(renderer, 2, quality, target);
  DrawQuadWithProgram(0.0f, 0.0f, target.width, target.height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  glViewport(0, 0, target.width, target.height);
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
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    const std::wstring prefix = list ? list->Name() : std::wstring();
    // No clear between samples: the depth is the nearest over all of them.
    for (int32_t s = 0; s < sampleCount; ++s) {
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
  UseProgramVariant(renderer, 0, data);
  GLCheckRuntimeErrors();
}

// --- Environment maps ---

void Model3DRenderer::PrepareEnvironmentMaps(int32_t time, Renderer& renderer, int32_t quality,
                                             const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                                             const std::shared_ptr<Camera>&,
                                             const DynamicReflectionsMapCache* reflections, const TriangleList& list) {
  if (renderer.IsRenderAborted() || groups.empty()) return;
  const bool normalPass = renderer.Settings().RenderPass() == RenderPass_Normal;
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto& group = groups[i];
    if (!group) continue;
    if (normalPass) group->CollectReflectionCanvases(reflections, quality, list);
    const MaterialProperties p = group->materialProperties ? *group->materialProperties : MaterialProperties();
    const std::wstring rootName = group->root ? group->root->name : std::wstring();
    std::shared_ptr<EnvironmentMapRenderData> shared;
    for (size_t j = 0; j < i && !shared; ++j) {
      const auto& earlier = groups[j];
      if (!earlier || !earlier->environmentMap) continue;
      const MaterialProperties q =
          earlier->materialProperties ? *earlier->materialProperties : MaterialProperties();
      if (q.environmentMapType != p.environmentMapType) continue;
      if (p.environmentMapType == EnvironmentMap_Layer && !(q.environmentMapLayer == p.environmentMapLayer)) continue;
      const std::wstring earlierName = earlier->root ? earlier->root->name : std::wstring();
      const bool sameReception = (!q.receiveReflections && !p.receiveReflections) ||
                                 (earlierName == rootName && q.receiveReflections == p.receiveReflections);
      if (sameReception) shared = earlier->environmentMap;
    }
    if (shared) {
      group->environmentMap = shared;
      continue;
    }
    // A model receiving dynamic reflections sees the cube map the
    // reflection pre-pass rendered from its centre.
    std::shared_ptr<zytl::gl::ZyCubeTexture> cube;
    if (normalPass && reflections) {
      const auto found = reflections->FindMap(rootName);
      if (found && found->kind == DynamicReflectionsMap_Cube)
        cube = static_cast<const DynamicReflectionsCubeMap&>(*found).texture;
    }
    EnvironmentSettings environment{p.environmentMapType, p.environmentMapLayer};
    auto made = std::make_shared<EnvironmentMapRenderData>(time, renderer, nullptr, quality, environment, cube);
    group->environmentMap = made;
    SetEnvironment(made);
  }
}

}  // namespace kavo::lumo::lib
