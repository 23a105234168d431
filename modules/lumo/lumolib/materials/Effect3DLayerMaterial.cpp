/*
 * Renders an effect layer whose contents are a list of triangle lists, each with its own material,
 * into a picture, a depth texture or shadow maps. PrepareListContents first renders each
 * material's picture: model materials run their model passes, others call RenderLayerTexture.
 * DrawTriangleListSequence then feeds the lists to a particle compositor: one merged model draw
 * for the model lists, then runs of flat lists sharing a material, with PrepareListTexture leaving
 * each run's picture bound as the surface's override canvas. RenderContent, RenderDepth and
 * DrawShadowParticles each use that sequence with a different compositor, while Draw3D and
 * DrawPrimitive clip the finished picture to the layer outline and place it. The renderer's shared
 * CanvasSurface, settings and motion blur state are changed along the way and put back through
 * scope guards.
 */
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterial.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <stdexcept>
#include <utility>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/depth/CompositionDepthPass.h"
#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Effect3DDepthLayers.h"
#include "modules/lumo/lumolib/materials/EffectDepthCompositor.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/materials/LayerPlanePicture.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/Unrolled3DModelParticleCompositor.h"
#include "modules/lumo/lumolib/renderer/Fog.h"
#include "modules/lumo/lumolib/renderer/ModelDrawRecords.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/ShadowCasterDraw.h"
#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"
#include "modules/lumo/lumolib/shadows/Unrolled3DModelParticleShadowMapCompositor.h"
#include "modules/lumo/lumolib/renderer/RendererSurface.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

// Passed to both RenderLayerTexture calls in this file.
constexpr int32_t kEffectPictureFlags = 15;
// The largest finite float (FLT_MAX), used as the seed of an empty depth range.
constexpr float kEffectFarthest = 3.4028235e38f;

// A list without a material counts as flat, not as a model list.
bool IsEffectModelList(const TriangleList& list) {
  return list.Material() && list.Material()->Kind() == MaterialKind_Model3D;
}

// One camera sample per input sample, keeping its time but taking `camera`; a null sample gets
// time 0. The count never changes, so an empty list gives an empty list.
MotionBlurSampleList EffectSamplesWithCamera(const MotionBlurSampleList& samples, const std::shared_ptr<Camera>& camera) {
  MotionBlurSampleList out;
  out.reserve(samples.size());
  for (const auto& sample : samples) out.push_back(MotionBlurCameraSample::Create(camera, sample ? sample->time : 0));
  return out;
}

// Falls back to GL_RGBA when the renderer cannot multisample the half-float or float format; any
// other format passes through. RenderContent uses this for the multisample render buffer's format.
uint32_t EffectMultisampleFormat(const Renderer& renderer, uint32_t format) {
  if (format == GL_RGBA16F && !renderer.SupportsHalfFloatMultisample()) return GL_RGBA;
  if (format == GL_RGBA32F && !renderer.SupportsFloatMultisample()) return GL_RGBA;
  return format;
}

// Drops the surface's override canvas, its texture unbound first.
void DropEffectOverrideCanvas(CanvasSurface& surface) {
  if (!surface.OverrideCanvas()) return;
  // Unbinds on unit 0, the unit the override canvases are bound on in this file.
  glActiveTexture(GL_TEXTURE0);
  surface.OverrideCanvas()->UnbindTexture();
  surface.ClearOverrideCanvas();
}

// The renderer's motion blur, fog and model display record, put back when
// the scope ends (a nested composition render replaces them).
class EffectRendererLookGuard {
 public:
  // Copies all three values at construction, so a later Restore writes back the state from before
  // the nested render.
  explicit EffectRendererLookGuard(Renderer& renderer)
      : renderer_(renderer),
        motionBlur_(*renderer.MotionBlur()),
        fog_(*renderer.FogRef()),
        display_(renderer.Model3DDisplay()) {}
  ~EffectRendererLookGuard() { Restore(); }
  EffectRendererLookGuard(const EffectRendererLookGuard&) = delete;
  EffectRendererLookGuard& operator=(const EffectRendererLookGuard&) = delete;
  // PrepareListTexture calls this right after the nested render and the destructor calls it again,
  // which writes the same copies a second time; on a throw only the destructor's call runs.
  void Restore() {
    renderer_.SetMotionBlurRenderer(motionBlur_);
    renderer_.SetFog(fog_);
    renderer_.SetModel3DDisplay(display_);
  }

 private:
  Renderer& renderer_;
  MotionBlurRenderer motionBlur_;
  Fog fog_;
  Model3DDisplayRecord display_;
};

}  // namespace

// Forwards the base arguments with a fixed scale of 1.0, then builds a default camera at the layer
// size (negative sizes clamp to 0) with the composition's pixel aspect, or 1.0 without a
// composition. RenderContent and FinishContent fall back to this camera when none is passed.
Effect3DLayerMaterial::Effect3DLayerMaterial(int32_t width, int32_t height,
                                             const std::shared_ptr<project::Effect3DLayer>& layer,
                                             const std::shared_ptr<project::CompositionAsset>& composition,
                                             std::shared_ptr<ClipWindow> clipWindow,
                                             std::vector<zytl::ZyID> depthLayerIDs, const MaterialBaseArguments& base,
                                             int32_t textureEnvMode)
    : AbstractMaterial(MaterialKind_Effect3DLayer, width, height, 1.0f, base.offsetX, base.offsetY,
                       base.compositionTime, base.layerTime, base.compositionFrame, base.layerFrame,
                       base.layerFrameCount, base.blendMode, base.masks, base.effects, base.proxyMaterial,
                       base.cacheMode, base.generateMipmaps, base.nesting),
      depthLayerIDs_(std::move(depthLayerIDs)),
      clipWindow_(std::move(clipWindow)),
      layer_(layer),
      composition_(composition),
      textureEnvMode_(textureEnvMode) {
  // Without a composition the aspect is 1.0.
  const double aspect = composition ? composition->Settings().PixelAspectRatioValue() : 1.0;
  camera_ = Camera::CreateDefault(static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0)),
                                  aspect);
}

Effect3DLayerMaterial::~Effect3DLayerMaterial() = default;

// Empty once the layer is gone, since only a weak reference is held.
std::shared_ptr<project::AbstractLayer> Effect3DLayerMaterial::HeldLayer() const { return layer_.lock(); }

// outputLists_ wins whenever it holds anything; when it is empty all of triangleLists_ is drawn.
// Callers take a copy because a nested render can rebuild the selection.
const TriangleListVector& Effect3DLayerMaterial::ListsToDraw() const {
  return outputLists_.empty() ? triangleLists_ : outputLists_;
}

// --- Geometry of the scene ---

void Effect3DLayerMaterial::DepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const {
  // Only widens the caller's nearest and farthest with each non-null list and never resets them;
  // ViewDepthRange seeds them first.
  for (const auto& list : triangleLists_)
    if (list) list->DepthRange(camera, nearest, farthest);
}

void Effect3DLayerMaterial::ViewDepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const {
  // Seeded inverted, nearest at +FLT_MAX and farthest at -FLT_MAX, so the first list's depths
  // replace both; with no lists the seeds come back unchanged.
  nearest = {0.0f, 0.0f, kEffectFarthest};
  farthest = {0.0f, 0.0f, -kEffectFarthest};
  DepthRange(camera, nearest, farthest);
}

// Grows min and max in place with each non-null list, like DepthRange.
void Effect3DLayerMaterial::GrowBounds(const ViewFrustum& frustum, Point3& min, Point3& max) const {
  for (const auto& list : triangleLists_)
    if (list) list->ExtendBounds(frustum, min, max);
}

// Appends to `out` and never clears it; each non-null list adds its placed box corners.
void Effect3DLayerMaterial::CollectBoxCorners(std::vector<Point3>& out) const {
  for (const auto& list : triangleLists_) {
    if (!list) continue;
    const auto& corners = list->Geometry().PlacedCorners();
    out.insert(out.end(), corners.begin(), corners.end());
  }
}

// --- Preparation ---

void Effect3DLayerMaterial::PrepareListContents(const std::shared_ptr<Camera>& camera, Renderer& renderer) {
  // A copy: a nested render may run the per-pass selection again.
  const TriangleListVector lists = ListsToDraw();
  // A reference: the pass switch below writes into the renderer's own settings.
  RendererSettings& settings = renderer.Settings();
  // Each list is handled at its own index only: model materials run their model passes, other
  // materials without a kept canvas render their layer texture, and kept canvases need nothing
  // here. The abort check runs before each list.
  for (size_t i = 0; i < lists.size(); ++i) {
    if (renderer.IsRenderAborted()) return;
    const std::shared_ptr<TriangleList>& list = lists[i];
    const std::shared_ptr<AbstractMaterial> material = list ? list->Material() : nullptr;
    if (!material) continue;
    if (material->Kind() == MaterialKind_Model3D) {
      if (auto* model = dynamic_cast<Model3DLayerMaterial*>(material.get())) RenderModel3DPasses(*model, renderer);
    } else if (!material->KeptCanvas()) {
      CanvasSurface& surface = SurfaceWithGLMembers(renderer);
      // The back canvas size before the nested render, compared afterwards to undo growth; without
      // a texture it is 0x0 and no restore happens.
      const std::shared_ptr<zytl::gl::ZyTexture> recorded = surface.BackCanvas()->Texture();
      const int32_t recordedWidth = recorded ? recorded->width : 0;
      const int32_t recordedHeight = recorded ? recorded->height : 0;
      const bool composition = material->Kind() == MaterialKind_Composition;
      // A nested composition seen in a planar reflection renders as a normal
      // draw when it casts reflections; the pass kind comes back however the
      // render ends.
      const int32_t pass = settings.RenderPass();
      // All must hold: a composition material on a 3D list, the planar reflection pass, extra data
      // present, and castReflections set on it.
      const bool normalPass = composition && list->Type() == TriangleListType_3D &&
                              pass == RenderPass_PlanarReflection && list->ExtraData() &&
                              list->ExtraData()->castReflections;
      // Only puts the pass back if the render throws; on the normal path it is dismissed and the
      // same restore is done by hand after the render.
      zytl::ScopeExit passBack([&] {
        if (normalPass) settings.SetRenderPass(pass);
      });
      if (normalPass) settings.SetRenderPass(RenderPass_Normal);
      // One fresh group record and empty lookup tables, so the nested render sees none of the
      // caller's groups.
      LayerGroupRecords records(1);
      RenderLookupTables lookup(AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
      const int32_t quality = settings.qualityIndex;
      material->RenderLayerTexture(nullptr, 0, lists, static_cast<int32_t>(i), static_cast<int32_t>(i), camera,
                                   renderer, quality, width_, height_, static_cast<float>(pixelAspect_), records,
                                   lookup, kEffectPictureFlags);
      passBack.Dismiss();
      if (normalPass) settings.SetRenderPass(pass);
      if (composition && list->Type() == TriangleListType_3D) {
        // The nested composition applied its own settings: this layer's
        // composition gets its own back.
        if (const auto outer = composition_.lock()) {
          // Reapplies the outer composition's render settings and frame rate, rebuilds the motion
          // blur camera samples for this layer's composition frame and time under the current
          // pass, and prepares the surface at the layer size.
          renderer.ApplyCompositionRenderSettings(outer->RenderSettings(), outer->Settings().FrameRate());
          const auto project = renderer.LockProject();
          MotionBlurSampleList samples;
          renderer.MotionBlur()->BuildCameraSamples(settings.RenderPass(), {}, *outer, project.get(),
                                                    compositionFrame_, compositionTime_, samples);
          renderer.MotionBlur()->SetSamples(samples);
          // The size is the layer size capped by the settings' maximum and clamped at 0: width_
          // 4000 with MaxWidth 2048 gives 2048, and a negative width_ gives 0.
          const auto w = static_cast<uint32_t>(std::max(0, std::min<int32_t>(settings.MaxWidth(), width_)));
          const auto h = static_cast<uint32_t>(std::max(0, std::min<int32_t>(settings.MaxHeight(), height_)));
          surface.PrepareCanvasLike(false, w, h, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                    renderer.GetResourceManager(), quality);
        }
      }
      const auto& now = surface.BackCanvas()->Texture();
      if (recorded && now && (now->width != recordedWidth || now->height != recordedHeight)) {
        // The render grew the surface: a canvas of the size it had comes back.
        CanvasPtr restored = MakePooledCanvas(renderer.GetResourcePool().get(), recordedWidth, recordedHeight,
                                              GL_RGBA, SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
        // The pooled canvas is made at the recorded storage size, then sized to the layer (clamped
        // at 0) at the current quality.
        restored->SetSize(static_cast<uint32_t>(std::max(width_, 0)), static_cast<uint32_t>(std::max(height_, 0)),
                          quality);
        // The old active canvas is unbound before the swap and the new one bound on unit 0, so a
        // texture stays bound as before the render.
        surface.ActiveCanvas()->UnbindTexture();
        surface.AttachCanvas(restored);
        glActiveTexture(GL_TEXTURE0);
        surface.ActiveCanvas()->BindTexture();
      }
    }
  }
  if (renderer.IsRenderAborted()) return;
}

// Makes the list at `index` the current picture. Returns true only when it rendered a new picture,
// which tells the caller to begin particles again; false for an out-of-range or null list, no
// material, the same material as last time, or a kept canvas, which is only set as the override
// and bound. lastMaterial is updated before any rendering.
bool PrepareListTexture(std::shared_ptr<AbstractMaterial>& lastMaterial, const std::shared_ptr<Canvas>& canvas,
                        int32_t width, int32_t height, float scale, const std::shared_ptr<Camera>& camera,
                        Unrolled3DModelParticleCompositor& pass, Renderer& renderer, size_t index,
                        const TriangleListVector& lists) {
  if (index >= lists.size() || !lists[index]) return false;
  const std::shared_ptr<AbstractMaterial>& material = lists[index]->Material();
  if (!material || IsSameMaterial(material.get(), lastMaterial.get())) return false;
  lastMaterial = material;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  if (material->KeptCanvas()) {
    surface.SetOverrideCanvas(material->KeptCanvas());
    glActiveTexture(GL_TEXTURE0);
    material->KeptCanvas()->BindTexture();
    return false;
  }
  // An open draw state is ended so the nested render can use the framebuffer; it is resumed
  // afterwards on both the normal and the throwing path.
  ShadowDrawState* drawState = pass.DrawState().get();
  if (drawState && drawState->IsOpen()) drawState->End(renderer);
  // However the render ends, the draw state is open again and the surface
  // unbound for it.
  zytl::ScopeExit reopen([&] {
    surface.Detach(true);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (drawState) drawState->Resume(renderer, false);
  });
  // Unit 0 is cleared and any earlier override dropped, so the nested render does not sample the
  // previous picture.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  DropEffectOverrideCanvas(surface);
  surface.Bind();
  surface.DrawQuad(state);
  const RendererSettings& settings = renderer.Settings();
  const int32_t quality = settings.qualityIndex;
  // A null canvas is passed through to the render unsized.
  if (canvas) canvas->SetSize(static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0)),
                              quality);
  {
    // The nested render may replace motion blur, fog and model display; they are put back right
    // after it and again when the guard leaves scope.
    EffectRendererLookGuard look(renderer);
    LayerGroupRecords records(1);
    RenderLookupTables lookup(AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
    material->RenderLayerTexture(canvas, 0, lists, static_cast<int32_t>(index), static_cast<int32_t>(index), camera,
                                 renderer, quality, width, height, scale, records, lookup, kEffectPictureFlags);
    look.Restore();
    // After a nested composition the surface is prepared again at the requested size.
    if (material->Kind() == MaterialKind_Composition) {
      const auto w = static_cast<uint32_t>(std::max(width, 0));
      const auto h = static_cast<uint32_t>(std::max(height, 0));
      surface.PrepareCanvasLike(false, w, h, width, height, renderer.GetResourceManager(), quality);
    }
  }
  // In this canvas mode the surface also gets an exact canvas of the draw size.
  if (pass.CanvasMode() == 2) {
    surface.PrepareExactCanvas(false, static_cast<uint32_t>(std::max(width, 0)),
                               static_cast<uint32_t>(std::max(height, 0)), width, height,
                               renderer.GetResourceManager(), quality);
  }
  // The picture stays put as the override canvas while the lists draw.
  const CanvasPtr picture = surface.ActiveCanvas();
  // The guard's steps done by hand, so the override can be set and bound after the draw state
  // resumes.
  reopen.Dismiss();
  surface.Detach(true);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (drawState) drawState->Resume(renderer, false);
  surface.SetOverrideCanvas(picture);
  glActiveTexture(GL_TEXTURE0);
  picture->BindTexture();
  GLCheckRuntimeErrors();
  return true;
}

// --- The sequence draw ---

void DrawTriangleListSequence(const TriangleListVector& lists, Unrolled3DModelParticleCompositor& pass,
                              const std::shared_ptr<Canvas>& canvas, int32_t width, int32_t height, float scale,
                              const std::shared_ptr<Camera>& camera, Renderer& renderer) {
  // Draw order: the first list's picture if that list is flat, then all model lists of Kind 1
  // merged into one model draw, then the flat lists in runs. The override canvas is dropped on
  // every way out.
  if (renderer.IsRenderAborted()) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  zytl::ScopeExit dropOverride([&] { DropEffectOverrideCanvas(surface); });
  std::shared_ptr<AbstractMaterial> lastMaterial;

  // Preparing the front flat list first means particles begin with its picture bound; the loop
  // below then finds the same material at index 0 and renders nothing again.
  if (!lists.empty() && lists.front() && !IsEffectModelList(*lists.front())) {
    if (PrepareListTexture(lastMaterial, canvas, width, height, scale, camera, pass, renderer, 0, lists))
      pass.BeginParticles(renderer, camera);
  }

  // All models in one model draw, through the first model list's material.
  std::shared_ptr<TriangleList> firstModelList;
  Model3DLayerMaterial* firstModel = nullptr;
  for (const auto& list : lists) {
    // Only the first model list of Kind 1 whose material is a Model3DLayerMaterial becomes the
    // draw's owner.
    if (!list || !IsEffectModelList(*list) || list->Kind() != 1) continue;
    if (auto* model = dynamic_cast<Model3DLayerMaterial*>(list->Material().get())) {
      firstModelList = list;
      firstModel = model;
      break;
    }
  }
  if (firstModel) {
    pass.BeginModelParticles(renderer, camera, static_cast<int32_t>(lists.size()));
    {
      // The appends are made while the guard is alive; it leaves scope right after the model draw
      // and before EndParticles.
      Model3DGroupMergeGuard keepOwn(*firstModel);
      for (const auto& list : lists) {
        // The owner itself and lists that are not model lists of Kind 1 are skipped.
        if (!list || list == firstModelList || !IsEffectModelList(*list) || list->Kind() != 1) continue;
        if (auto* other = dynamic_cast<Model3DLayerMaterial*>(list->Material().get()))
          firstModel->AppendChildLists(*other);
      }
      pass.DrawModelParticles(renderer, firstModelList);
    }
    // Ended and begun again so the flat lists after the models start a fresh batch.
    pass.EndParticles(renderer);
    pass.BeginParticles(renderer, camera);
  }

  // The other lists, runs of one material in batches of at most the flush
  // interval plus one.
  const int64_t interval = std::max<int64_t>(renderer.FlushInterval(), 0);
  const size_t count = lists.size();
  for (size_t i = 0; i < count;) {
    const std::shared_ptr<TriangleList>& list = lists[i];
    // Model lists were drawn above; null lists and lists without a material are skipped too.
    if (!list || !list->Material() || IsEffectModelList(*list)) {
      ++i;
      continue;
    }
    if (renderer.IsRenderAborted()) break;
    // Counts the lists right after i sharing its material; a null list ends the run. With
    // materials A A A B and interval 1, following is 2 and last is 1, so lists 0 and 1 draw; the
    // batch at 2 finds A as lastMaterial and renders no new picture; B at 3 renders its own.
    size_t following = 0;
    while (i + following + 1 < count && lists[i + following + 1] &&
           IsSameMaterial(lists[i + following + 1]->Material().get(), list->Material().get()))
      ++following;
    if (PrepareListTexture(lastMaterial, canvas, width, height, scale, camera, pass, renderer, i, lists))
      pass.BeginParticles(renderer, camera);
    const size_t last = i + static_cast<size_t>(std::min<int64_t>(interval, static_cast<int64_t>(following)));
    // The active canvas after preparation feeds its texture size and extent to the shader; without
    // a canvas or texture both stay zero.
    const CanvasPtr& picture = surface.ActiveCanvas();
    float textureSize[2] = {0.0f, 0.0f};
    std::array<float, 2> extents{{0.0f, 0.0f}};
    if (picture && picture->Texture()) {
      textureSize[0] = static_cast<float>(picture->Texture()->width);
      textureSize[1] = static_cast<float>(picture->Texture()->height);
      extents = picture->TextureExtent();
    }
    pass.SetTextureUniforms(textureSize, extents.data());
    const MotionBlurRenderer& blur = *renderer.MotionBlur();
    // Draws lists i through last, both included.
    DrawTriangleListRange(renderer.Settings().linearColor, renderer.IsMultiThreaded(),
                          renderer.GetScratchVertexBuffer(), camera, blur.IsEnabled(), blur.IsAdaptive(), extents[0],
                          extents[1], lists, static_cast<int32_t>(i), static_cast<int32_t>(last));
    i = last + 1;
  }
  GLCheckRuntimeErrors();
}

// The entry used by DrawShadowParticles and RenderDepth.
void DrawTriangleListSequence(Effect3DLayerMaterial& material, Unrolled3DModelParticleCompositor& pass,
                              const std::shared_ptr<Canvas>& canvas, int32_t width, int32_t height, float scale,
                              const std::shared_ptr<Camera>& camera, Renderer& renderer) {
  // A copy: the pass's selection may be rebuilt by a nested render.
  const TriangleListVector lists = material.ListsToDraw();
  DrawTriangleListSequence(lists, pass, canvas, width, height, scale, camera, renderer);
}

// --- Shadow casters ---

void Effect3DLayerMaterial::PrepareForLight(const std::shared_ptr<Camera>& lightCamera, Renderer& renderer) {
  // Shadow maps need the same pictures as a normal draw, rendered from the light's camera.
  PrepareListContents(lightCamera, renderer);
}

void Effect3DLayerMaterial::DrawShadowParticles(const std::shared_ptr<ShadowDrawState>& state,
                                                const std::shared_ptr<AlphaShadowMapProgram>& flatProgram,
                                                const std::shared_ptr<AlphaShadowMapProgram>& modelProgram,
                                                const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                                                int32_t first, int32_t last, const std::shared_ptr<Canvas>& scratch,
                                                int32_t width, int32_t height, float scale,
                                                const std::shared_ptr<Camera>& lightCamera, Renderer& renderer) {
  // The compositor draws into the given shadow maps for lists first..last; it begins particles
  // here, and the sequence begins them again after each new picture.
  Unrolled3DModelParticleShadowMapCompositor compositor(state, flatProgram, modelProgram, maps, first, last);
  compositor.BeginParticles(renderer, lightCamera);
  DrawTriangleListSequence(*this, compositor, scratch, width, height, scale, lightCamera, renderer);
}

// --- Content ---

int32_t Effect3DLayerMaterial::RenderContent(const std::shared_ptr<Canvas>& destination,
                                             const std::shared_ptr<TriangleList>& firstList,
                                             const std::shared_ptr<Camera>& camera, Renderer& renderer,
                                             int32_t quality, float pixelAspect, const LightDataMap& groupRecord,
                                             RenderLookupTables& lookup) {
  // Nothing to draw gives 0 and an abort gives 2; both return before any state is touched.
  if (ListsToDraw().empty()) return 0;
  if (renderer.IsRenderAborted()) return 2;
  const Matrix4 layerMatrix = firstList ? firstList->Geometry().LayerMatrix() : Matrix4();
  ResetToOriginalSize(renderer, layerMatrix);

  // The renderer's samples come back on every way out.
  const MotionBlurSampleList keptSamples = renderer.MotionBlur()->samples;
  bool replaced = false;
  zytl::ScopeExit samplesBack([&] {
    if (replaced) renderer.MotionBlur()->SetSamples(keptSamples);
  });
  // Without a camera the layer's default camera draws, and the motion blur samples are rebuilt
  // around it at the same times; the guard above restores the originals.
  const std::shared_ptr<Camera> drawCamera = camera ? camera : camera_;
  if (!camera) {
    renderer.MotionBlur()->SetSamples(EffectSamplesWithCamera(keptSamples, camera_));
    replaced = true;
  }
  PrepareListContents(drawCamera, renderer);
  if (renderer.IsRenderAborted()) return 2;

  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  const int32_t bits = surface.BitsPerChannel();
  // Quality 3 is the multisampled one; it drops to 2 when the surface's half-float or float
  // channels cannot be multisampled on this renderer.
  if (quality == 3 && ((bits == BitsPerChannel_HalfFloat && !renderer.SupportsHalfFloatMultisample()) ||
                       (bits == BitsPerChannel_Float && !renderer.SupportsFloatMultisample())))
    quality = 2;
  const bool multisample = quality == 3;
  // The output size follows the destination when there is one, else the layer size clamped at 0.
  const uint32_t w = destination ? destination->Width() : static_cast<uint32_t>(std::max(width_, 0));
  const uint32_t h = destination ? destination->Height() : static_cast<uint32_t>(std::max(height_, 0));

  // A canvas like the back canvas, cleared, for the draw's scratch side.
  surface.Detach(false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const auto backTexture = surface.BackCanvas()->Texture();
  // The scratch canvas takes the back texture's storage size and internal format, then its used
  // size becomes w x h.
  CanvasPtr frameCanvas = MakePooledCanvas(renderer.GetResourcePool().get(), backTexture->width, backTexture->height,
                                           backTexture->internalFormat, SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE);
  frameCanvas->SetSize(w, h, quality);
  surface.Bind();
  surface.DrawIntoCanvas(frameCanvas, state);
  surface.BackCanvas()->SetSize(w, h, quality);
  surface.DrawQuad(state);

  std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer;
  if (multisample) {
    // The render buffer is capped at the settings' maximum size. It is cleared to transparent
    // black with the previous clear color put back, then its color attachment is detached before
    // the surface is bound again.
    const int32_t rw = std::min<int32_t>(settings.MaxWidth(), backTexture->width);
    const int32_t rh = std::min<int32_t>(settings.MaxHeight(), backTexture->height);
    renderBuffer = renderer.GetRenderBuffer(static_cast<uint32_t>(settings.renderBufferSampleMode),
                                            EffectMultisampleFormat(renderer, backTexture->internalFormat), rw, rh,
                                            SizeMode_Exact);
    surface.BeginMultisample(renderBuffer);
    GLfloat keptClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, keptClear);
    glViewport(0, 0, rw, rh);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(keptClear[0], keptClear[1], keptClear[2], keptClear[3]);
    surface.MultisampleFrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
    surface.Bind();
  }

  // The group record is wrapped as the only record; with n lists the range drawn is {0, n-1}, and
  // the same camera serves as both camera and scene camera.
  LayerGroupRecords records{groupRecord};
  const TriangleListVector lists = ListsToDraw();
  // The first list's name and the layer find the effect's depth layer in the depth-map cache.
  RenderEffect3DDepthLayers(frameCanvas, 0, lists, {0, static_cast<int32_t>(lists.size()) - 1}, drawCamera,
                            drawCamera, renderer, quality, pixelAspect, records, lookup, renderBuffer, false,
                            firstList ? firstList->Name() : std::wstring(), layer_.lock());

  // The material takes the output size; masks are transformed with projection times view times the
  // first list's placement, and only when the camera has a frustum.
  SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  surface.BackCanvas()->SetSize(w, h, quality);
  glFlush();
  const Matrix4 placement = firstList ? firstList->Geometry().PlacementMatrix() : Matrix4();
  if (drawCamera->Frustum())
    TransformMasks(static_cast<int32_t>(surface.BackCanvas()->Width()),
                   static_cast<int32_t>(surface.BackCanvas()->Height()),
                   drawCamera->ProjectionMatrix() * drawCamera->ViewMatrix() * placement);
  surface.SwapCanvases();
  SetPixelAspect(pixelAspect);
  UpdateEffectChainSizes(renderer, layerMatrix);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  GLCheckRuntimeErrors();
  // An abort during the draw still returns 2, after the cleanup above.
  return renderer.IsRenderAborted() ? 2 : 0;
}

void Effect3DLayerMaterial::FinishContent(const std::shared_ptr<TriangleList>& firstList,
                                          const std::shared_ptr<Camera>& camera, float pixelAspect,
                                          Renderer& renderer) {
  // Masks render at original size with the passed camera, or the layer's default camera without
  // one.
  RenderMasksAtOriginalSize(firstList, camera ? camera : camera_, pixelAspect, renderer, false);
}

// --- Depth ---

int32_t Effect3DLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                           const std::shared_ptr<TriangleList>& ownList,
                                           const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>& camera,
                                           Renderer& renderer, int32_t quality, float scale,
                                           std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                                           RenderBufferPtr& depthRenderBuffer) {
  // Returns 2 if aborted, 0 after a finished draw; a renderer without a depth pass throws
  // std::logic_error.
  if (renderer.IsRenderAborted()) return 2;
  const std::shared_ptr<CompositionDepthPass>& pass = renderer.DepthPass();
  if (!pass) throw std::logic_error("Effect layer depth: the renderer has no depth pass");
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  std::shared_ptr<Camera> drawCamera = camera;
  if (!drawCamera) {
    // Without a camera, a default one is sized from the own list's material, or from this material
    // when that list or its material is missing, each side at least 1.
    const AbstractMaterial* sized = ownList && ownList->Material() ? ownList->Material().get() : this;
    drawCamera = Camera::CreateDefault(static_cast<uint32_t>(std::max(sized->Width(), 1)),
                                       static_cast<uint32_t>(std::max(sized->Height(), 1)), sized->PixelAspect());
  }
  // Each side is at least 1 even for a camera of zero size.
  const uint32_t cw = std::max(drawCamera->Width(), 1u);
  const uint32_t ch = std::max(drawCamera->Height(), 1u);
  surface.PrepareExactCanvas(false, cw, ch, static_cast<int32_t>(cw), static_cast<int32_t>(ch),
                             renderer.GetResourceManager(), quality);
  // At least cw x ch in the format of the surface's bits per channel; the nested list renders draw
  // into it.
  CanvasPtr pictureCanvas =
      MakePooledCanvas(renderer.GetResourcePool().get(), static_cast<int32_t>(cw), static_cast<int32_t>(ch),
                       InternalFormatForBitsPerChannel(surface.BitsPerChannel()), SizeMode_AtLeast, GL_RGBA,
                       GL_UNSIGNED_BYTE);
  surface.Detach(false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  pass->SetTargetSize(static_cast<int32_t>(cw), static_cast<int32_t>(ch));
  // The pass makes its target at the settings' quality: the asked one for
  // this draw, so that the output of that kind exists.
  RendererSettings& settings = renderer.Settings();
  const int32_t keptQuality = settings.qualityIndex;
  settings.qualityIndex = quality;
  // The settings' quality is put back on every way out.
  zytl::ScopeExit qualityBack([&] { settings.qualityIndex = keptQuality; });

  auto target = std::make_shared<DepthPassDrawState>(pass);
  EffectDepthCompositor compositor(target);
  // However the draw ends, the target closes, its buffers go back and the
  // surface is bound again.
  bool handedOut = false;
  // Never dismissed: on the normal path End runs a second time after the explicit End, and, with
  // handedOut set, the buffers are not released again.
  zytl::ScopeExit closeTarget([&] {
    target->End(renderer);
    if (!handedOut) pass->ReleaseBuffers();
    surface.Bind();
  });
  // Particles begin before the target resumes, which then stays open through the sequence.
  compositor.BeginParticles(renderer, drawCamera);
  target->Resume(renderer, true);
  DrawTriangleListSequence(*this, compositor, pictureCanvas, static_cast<int32_t>(cw), static_cast<int32_t>(ch),
                           scale, drawCamera, renderer);
  compositor.EndParticles(renderer);
  target->End(renderer);
  // Quality 3 hands out the multisampled depth buffer, any other the depth texture; only the
  // matching out parameter is written.
  if (quality == 3)
    depthRenderBuffer = pass->MultisampleDepth();
  else
    depthTexture = pass->DepthTexture();
  handedOut = true;
  pass->ReleaseBuffers();
  GLCheckRuntimeErrors();
  return 0;
}

// --- Drawing into the composition ---

void Effect3DLayerMaterial::ClipToLayerOutline(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                               const TriangleListVector& lists, int32_t first, int32_t last,
                                               int32_t quality) {
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  // When an override picture exists it is unbound, cleared and swapped in as the surface's canvas,
  // so the clip works on that picture.
  auto swapInOverride = [&] {
    if (!surface.OverrideCanvas()) return;
    glActiveTexture(GL_TEXTURE0);
    surface.OverrideCanvas()->UnbindTexture();
    CanvasPtr override = surface.OverrideCanvas();
    surface.ClearOverrideCanvas();
    surface.SwapWithCanvas(override);
  };
  const auto layer = layer_.lock();
  // A gone layer or one without 3D content is not clipped: the picture is swapped in and the
  // canvases swapped.
  if (!layer || !layer->Has3DContent()) {
    swapInOverride();
    surface.SwapCanvases();
    return;
  }
  // The range is clamped to the lists; edges are asked for only when a non-null list lies in it
  // and a clip window exists.
  const int32_t lo = std::max(first, 0);
  const int32_t hi = std::min(last, static_cast<int32_t>(lists.size()) - 1);
  std::vector<std::shared_ptr<HalfPlane>> edges;
  bool anyList = false;
  for (int32_t i = lo; i <= hi; ++i) anyList |= lists[static_cast<size_t>(i)] != nullptr;
  if (anyList && clipWindow_) clipWindow_->ClipEdges(edges);
  // Without edges it returns with any override still set.
  if (edges.empty()) return;
  swapInOverride();
  ClipPictureToHalfPlanes(renderer, surface, camera, lists, first, last, edges, quality);
}

void Effect3DLayerMaterial::Draw3D(int32_t, int32_t, const std::shared_ptr<Canvas>& destination, int32_t,
                                   const TriangleListVector& lists, int32_t first, int32_t last,
                                   const std::shared_ptr<Camera>& camera, int32_t, Renderer& renderer, int32_t quality,
                                   const LayerGroupRecords&, RenderLookupTables&, const RenderBufferPtr& renderBuffer,
                                   const std::shared_ptr<DepthTest>&, float pixelAspect, bool) {
  if (renderer.IsRenderAborted()) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  // After the clip the canvases swap and the picture is drawn as a quad; the layer quad into the
  // destination needs a first index inside the lists and a non-null list there.
  ClipToLayerOutline(renderer, camera, lists, first, last, quality);
  surface.SwapCanvases();
  surface.DrawQuad(*renderer.ShaderStateRef());
  if (first < 0 || static_cast<size_t>(first) >= lists.size() || !lists[static_cast<size_t>(first)]) return;
  const auto& list = lists[static_cast<size_t>(first)];
  DrawLayerQuad(destination, list, list->TextureMode(), static_cast<uint32_t>(blendMode_), renderer, quality, 1.0f,
                renderBuffer, false);
  (void)pixelAspect;
  // Reached only after the layer quad was drawn.
  ResizeToCompositionInReflectionPass(*this, renderer, composition_, lists, first);
}

void Effect3DLayerMaterial::DrawPrimitive(int32_t width, int32_t height, int32_t shiftLeft, int32_t shiftBottom,
                                          const std::shared_ptr<Canvas>&, int32_t, const TriangleListVector& lists,
                                          int32_t first, int32_t last, const std::shared_ptr<Camera>& camera,
                                          Renderer& renderer, int32_t quality, float, const LayerGroupRecords&,
                                          RenderLookupTables&, const RenderBufferPtr&,
                                          const std::shared_ptr<Canvas>& target) {
  if (renderer.IsRenderAborted()) return;
  CanvasSurface& surface = SurfaceWithGLMembers(renderer);
  ShaderState& state = *renderer.ShaderStateRef();
  // A given target becomes the surface's canvas before the quad and again at the end, since the
  // swap and clip in between change the attached canvas.
  if (target) surface.AttachCanvas(target);
  surface.DrawQuad(state);
  state.Release();
  // The layer picture is drawn shifted by shiftLeft and shiftBottom within width x height.
  DrawLayerPictureShifted(surface, state, width, height, shiftLeft, shiftBottom, quality);
  surface.SwapCanvases();
  ClipToLayerOutline(renderer, camera, lists, first, last, quality);
  if (target) surface.AttachCanvas(target);
  ResizeToCompositionInReflectionPass(*this, renderer, composition_, lists, first);
}

}  // namespace kavo::lumo::lib
