// One frame of a composition: the frame-cache lookup, the pre-passes, the
// frame set-up (render settings, motion-blur samples, the view, the shadow
// and layer-depth passes, the canvases) and the store of the finished frame.
#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewInfo.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/DynamicReflections.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/UseProxyMedia.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/occlusion/LayerOcclusionMaps.h"
#include "modules/lumo/lumolib/materials/CompositionDepth.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/EditCount.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace {

// Returns true at the first non-null list that passes the test; empty groups give false.
template <class Test>
bool AnyFrameList(const CompositionLayerMaterial::LayerGroups& groups, Test test) {
  for (const auto& group : groups)
    for (const auto& list : group)
      if (list && test(*list)) return true;
  return false;
}

// A list takes shadows only when its extra data asks for them and it is a 3D list, or a 3D-model
// list whose material is a model material.
bool FrameListReceivesShadows(const TriangleList& list) {
  if (!list.ExtraData() || !list.ExtraData()->receiveShadows) return false;
  if (list.Type() == TriangleListType_3D) return true;
  return list.Type() == TriangleListType_Model3D && list.Material() &&
         list.Material()->Kind() == MaterialKind_Model3D;
}

}  // namespace

// When the composition is gone, the renderer's settings stay as they were.
void CompositionLayerMaterial::ApplyRenderSettings(Renderer& renderer) {
  if (const auto composition = composition_.lock())
    renderer.ApplyCompositionRenderSettings(composition->RenderSettings(), composition->Settings().FrameRate());
}

// Negative sizes are clamped to 0, and the pixel aspect falls back to 1.0 when the composition is
// gone.
std::shared_ptr<Camera> CompositionLayerMaterial::CameraOrDefault(const std::shared_ptr<Camera>& camera) const {
  if (camera) return camera;
  const auto composition = composition_.lock();
  const double aspect = composition ? composition->Settings().PixelAspectRatioValue() : 1.0;
  return Camera::CreateDefault(static_cast<uint32_t>(std::max(width_, 0)), static_cast<uint32_t>(std::max(height_, 0)),
                               aspect);
}

// A default camera is made only for a scene with 3D content. A flat or missing scene gets the
// given camera back, which may be null.
std::shared_ptr<Camera> CompositionLayerMaterial::ViewCamera(const std::shared_ptr<Camera>& camera) const {
  if (camera || !scene_ || !scene_->Has3DContent()) return camera;
  return CameraOrDefault(camera);
}

void CompositionLayerMaterial::ViewCameras(std::shared_ptr<Camera>& camera,
                                           std::shared_ptr<Camera>& sceneCamera) const {
  camera = ViewCamera(camera_);
  // One default for both: the collection tells a reflection pass from the
  // main view by the cameras' identity.
  sceneCamera = sceneCamera_ == camera_ ? camera : ViewCamera(sceneCamera_);
}

// Built on first use and reused afterwards. It has an empty alpha-shadow table and the material's
// own reflection, occlusion and depth caches.
RenderLookupTables& CompositionLayerMaterial::ShadowLookupTables() {
  if (!shadowLookup_)
    shadowLookup_ = std::make_unique<RenderLookupTables>(AlphaShadowMapTable{}, reflectionMaps_, occlusionMaps_,
                                                         depthMaps_);
  return *shadowLookup_;
}

void CompositionLayerMaterial::ReapplyRenderSettings(Renderer& renderer) {
  ApplyRenderSettings(renderer);
  MotionBlurSampleList samples;
  MotionBlurSamples(renderer, samples);
  // Unlike RenderFrame, the samples are set even when motion blur is off or the list is empty.
  renderer.MotionBlur()->SetSamples(samples);
}

// Re-prepares the surface after a pre-pass has drawn into it. The textures are capped at the
// renderer's maximum size, but both canvases keep the full composition size. Example: width 3840
// with MaxWidth 2048 gives a texture 2048 wide and canvases sized 3840.
void CompositionLayerMaterial::PrepareCanvases(Renderer& renderer, int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  const RendererSettings& settings = renderer.Settings();
  const uint32_t w = static_cast<uint32_t>(std::max(width_, 0));
  const uint32_t h = static_cast<uint32_t>(std::max(height_, 0));
  surface.PrepareCanvasLike(false, w, h, std::min(settings.MaxWidth(), width_), std::min(settings.MaxHeight(), height_),
                            renderer.GetResourceManager(), settings.qualityIndex);
  surface.ActiveCanvas()->SetSize(w, h, quality);
  surface.BackCanvas()->SetSize(w, h, quality);
}

bool CompositionLayerMaterial::ContentOverwritesActiveCanvas(const Renderer& renderer) const {
  // Passes of a 3D scene ahead of its layers (reflections, shadows, depth,
  // occlusion, lens, the world grid, models) keep the canvases they are
  // handed cleared.
  return !(scene_ && scene_->Has3DContent()) && !renderer.Settings().showWorldGrid;
}

// Returns 0 when the frame was drawn or taken from the cache, and 2 when the renderer was
// cancelled; a cancelled frame is neither stored nor swapped.
int32_t CompositionLayerMaterial::RenderContent(const std::shared_ptr<Canvas>&,
                                                const std::shared_ptr<TriangleList>& firstList,
                                                const std::shared_ptr<Camera>&, Renderer& renderer, int32_t quality,
                                                float, const LightDataMap&, RenderLookupTables&) {
  if (!renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("The renderer has no canvas surface to draw a composition into");
  CanvasSurface& surface = *renderer.Surface();
  // Keyed by the material's own frame: a composition nested twice at
  // different offsets is two frames.
  const std::shared_ptr<CompositionFrameCache>& frames = renderer.FrameCache();
  if (frames) {
    if (std::shared_ptr<Canvas> cached = frames->Find(frame_, renderer, firstList, quality)) {
      // On a hit, the cached canvas overrides the surface; nothing is drawn and the canvases are
      // not swapped.
      surface.SetOverrideCanvas(std::move(cached));
      zytl::gl::GLCheckRuntimeErrors();
      return 0;
    }
  }
  // Drawn from the project as it is now: an edit during the draw keeps the
  // frame out of the cache.
  const uint64_t drawnAt = project::EditCount();
  const int32_t renderPass = renderer.Settings().RenderPass();

  // Cleared on every frame, so a frame whose reflection pass does not run finds no maps from an
  // earlier one.
  if (reflectionMaps_) reflectionMaps_->Clear();
  if (reflectionMaps_ && renderer.Settings().dynamicReflections && scene_ && renderPass == RenderPass_Normal) {
    RenderDynamicReflections(frame_, renderer, *this, *reflectionMaps_);
    // The reflection pass draws through the surface, so its canvases are prepared again for the
    // frame.
    PrepareCanvases(renderer, quality);
  }
  if (renderer.IsCancelled()) return 2;

  if (depthMaps_) depthMaps_->Clear();
  // The canvases are re-prepared only when the pre-pass reports that it rendered at least one
  // depth.
  if (scene_ && depthMaps_ && renderPass == RenderPass_Normal &&
      RenderDepthLayerPrepass(renderer, *this, firstList, *depthMaps_))
    PrepareCanvases(renderer, quality);
  if (renderer.IsCancelled()) return 2;

  // The null layer ID draws the whole composition without invisible layers, and it is also what
  // lets RenderFrame run the layer-depth pass.
  RenderFrame(zytl::ZyID(), false, renderer, quality, renderer.Settings().RenderPass());
  zytl::gl::GLFlushAndCheck();
  if (renderer.IsCancelled()) return 2;

  // Store copies the back canvas, so it runs before the swap.
  if (frames) frames->Store(frame_, renderer, firstList, quality, drawnAt);
  surface.SwapCanvases();
  return 0;
}

// Applies the settings and motion-blur samples, then either uses the proxy list or collects the
// view and runs the shadow pass. Unless cancelled, it then runs the layer-depth pass, makes sure
// the back texture is large enough, makes the frame canvas and draws the groups.
void CompositionLayerMaterial::RenderFrame(const zytl::ZyID& layerID, bool includeInvisible, Renderer& renderer,
                                           int32_t quality, int32_t renderPass) {
  CanvasSurface& surface = *renderer.Surface();
  const RendererSettings& settings = renderer.Settings();
  const auto composition = composition_.lock();
  ApplyRenderSettings(renderer);

  MotionBlurSampleList samples;
  MotionBlurSamples(renderer, samples);
  if (renderer.MotionBlur()->IsEnabled() && !samples.empty()) renderer.MotionBlur()->SetSamples(samples);

  const uint32_t w = static_cast<uint32_t>(std::max(width_, 0));
  const uint32_t h = static_cast<uint32_t>(std::max(height_, 0));
  const int32_t tw = std::min(settings.MaxWidth(), width_);
  const int32_t th = std::min(settings.MaxHeight(), height_);

  LayerGroups groups;
  // The proxy stands in only when proxy media is in use and the material either has no camera or
  // follows the active camera. The collection, shadows and canvas re-preparation are then skipped.
  const bool proxyGroup = proxyList_ && UseProxyMedia(composition, &renderer) && (!camera_ || followsActiveCamera_);
  bool cancelled = false;
  if (proxyGroup) {
    groups.push_back({proxyList_});
  } else {
    PrepareView(renderer, layerID, includeInvisible, renderPass, groups);
    // The shadow pass draws through the surface, so the back canvas is prepared again and both
    // canvases are resized afterwards.
    if (settings.BoolOption5()) {
      RenderShadowMaps(layerID, includeInvisible, renderer, quality, renderPass, groups);
      cancelled = renderer.IsCancelled();
      if (!cancelled) {
        surface.PrepareBackCanvas(false, w, h, tw, th, renderer.GetResourceManager(), quality);
        surface.ActiveCanvas()->SetSize(w, h, quality);
        surface.BackCanvas()->SetSize(w, h, quality);
      }
    }
  }
  if (!cancelled) {
    // The layer-depth pass runs only for the whole composition, that is, for the null layer ID.
    if (layerID.IsNull()) RenderLayerDepthPass(layerID, includeInvisible, renderer, quality, renderPass, groups);

    const uint32_t format = InternalFormatForBitsPerChannel(surface.BitsPerChannel());
    ResourcePool* pool = renderer.GetResourcePool().get();
    const auto& backTexture = surface.BackCanvas()->Texture();
    // Example: a capped width of 1920 against a back texture 1280 wide attaches a new canvas that
    // is at least 1920×th.
    if (static_cast<float>(tw) > static_cast<float>(backTexture->Width()) ||
        static_cast<float>(th) > static_cast<float>(backTexture->Height())) {
      surface.ActiveCanvas()->UnbindTexture();
      zytl::gl::GLCheckRuntimeErrors();
      CanvasPtr larger = MakePooledCanvas(pool, tw, th, format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
      larger->SetSize(w, h, quality);
      surface.AttachCanvas(larger);
      surface.ActiveCanvas()->BindTexture();
      zytl::gl::GLCheckRuntimeErrors();
    }

    // The frame canvas is created while the surface's canvases are detached, and they are
    // reattached right after.
    surface.Detach(false);
    CanvasPtr frameCanvas = MakePooledCanvas(pool, tw, th, format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
    surface.AttachActiveCanvas();
    frameCanvas->SetSize(w, h, quality);
    std::shared_ptr<Camera> camera, sceneCamera;
    // The cameras are read here, after MotionBlurSamples may have replaced camera_ and
    // sceneCamera_.
    ViewCameras(camera, sceneCamera);
    if (!renderer.IsCancelled()) RenderLayerGroups(groups, renderer, quality, frameCanvas, camera, sceneCamera);
  }
  groups.clear();
  samples.clear();
}

void CompositionLayerMaterial::MotionBlurSamples(Renderer& renderer, MotionBlurSampleList& samples) {
  const auto composition = composition_.lock();
  if (!composition) return;
  const auto project = project_.lock();
  // The frame is turned into a time in milliseconds at the composition's frame rate, for the
  // blur's camera samples.
  const int32_t ms = project::AudioVideoSettings::FrameToTime(frame_, composition->Settings().FrameRate());
  // The planes of the reflection receivers: a planar-reflection render
  // mirrors its sample cameras about the first.
  std::vector<ReflectionPlane> planes;
  // Only reference lists whose geometry has a generator give a plane; the order of planes follows
  // renderer.ReferenceLists().
  for (const auto& receiver : renderer.ReferenceLists())
    if (receiver && receiver->Geometry().Generator())
      planes.push_back({receiver->Geometry().Generator()->Centre(), receiver->Geometry().Generator()->Normal()});
  renderer.MotionBlur()->BuildCameraSamples(renderer.Settings().RenderPass(), planes, *composition, project.get(),
                                            frame_, ms, samples);
  // With blur on in composition-camera view, both members become the same camera at the shutter
  // phase, so ViewCameras shares one camera between them.
  if (renderer.MotionBlur()->IsEnabled() && renderer.Settings().viewMode == ViewMode_CompositionCamera) {
    camera_ = CameraAtFrame(renderer.MotionBlur()->shutterPhase);
    sceneCamera_ = camera_;
  }
}

void CompositionLayerMaterial::PrepareView(Renderer& renderer, const zytl::ZyID& layerID, bool includeInvisible,
                                           int32_t renderPass, LayerGroups& groups) {
  // Appends to `groups`, so callers clear the groups first when they want a fresh collection.
  if (!scene_ || renderer.IsCancelled()) return;
  const RendererSettings& settings = renderer.Settings();
  std::shared_ptr<Camera> camera, sceneCamera;
  ViewCameras(camera, sceneCamera);
  scene_->CollectTriangleLists(layerID, camera, sceneCamera, settings.collectionOption ? 1 : 0,
                               includeInvisible ? 1 : 0, renderPass, 1, renderer.ReferenceLists(), groups);
  if (renderer.IsCancelled()) return;
  const uint32_t w = static_cast<uint32_t>(std::max(width_, 0));
  const uint32_t h = static_cast<uint32_t>(std::max(height_, 0));
  // The view always gets real cameras, defaults included, even for a scene without 3D content.
  auto view = std::make_shared<ViewInfo>(w, h, static_cast<float>(pixelAspect_), CameraOrDefault(camera),
                                         CameraOrDefault(sceneCamera));
  if (!renderer.IsCancelled()) renderer.ProcessTriangleLists(renderPass, view, groups);
}

void CompositionLayerMaterial::RenderShadowMaps(const zytl::ZyID& layerID, bool includeInvisible, Renderer& renderer,
                                                int32_t quality, int32_t renderPass, LayerGroups& groups) {
  // Cleared first, so a frame without lights, receivers or scene keeps no earlier maps.
  if (alphaShadowMaps_) alphaShadowMaps_->Clear();
  if (renderer.IsCancelled() || !scene_ || !alphaShadowMaps_) return;
  std::vector<LightDataList> records;
  for (const auto& record : scene_->Groups()) records.push_back(record.Lights());
  // The lists that take shadows, by their map key, in group and list order.
  std::vector<std::wstring> receivers;
  // The renderer's groups and the scene's groups are paired by index, and pairs past the shorter
  // count are skipped. Only groups with lights add receivers, each receiver once by its second
  // name.
  for (size_t g = 0; g < groups.size() && g < records.size(); ++g) {
    if (records[g].empty()) continue;
    for (const auto& list : groups[g])
      if (list && FrameListReceivesShadows(*list) &&
          std::find(receivers.begin(), receivers.end(), list->SecondName()) == receivers.end())
        receivers.push_back(list->SecondName());
  }
  if (receivers.empty() || renderer.IsCancelled()) return;

  // The shadow camera comes from sceneCamera_, not from the view camera.
  const std::shared_ptr<Camera> camera = CameraOrDefault(sceneCamera_);
  std::unordered_set<zytl::ZyID> handled;
  bool updated = false;
  for (const LightDataList& lights : records) {
    LightDataList fresh;
    for (const auto& light : lights)
      if (light && handled.insert(light->id).second) fresh.push_back(light);
    if (fresh.empty()) continue;
    // The maps are rendered only under the first receiver's key; the loop below shares them with
    // the other receivers.
    alphaShadowMaps_->UpdateShadowMaps(includeInvisible ? 1 : 0, renderer, quality, camera, pixelAspect_,
                                       receivers.front(), fresh, this);
    ApplyRenderSettings(renderer);
    updated = true;
    // A light's maps hold the whole scene seen from the light: every
    // receiver shares them, each finding them under its own key.
    for (size_t r = 1; r < receivers.size(); ++r) {
      for (const auto& light : fresh) {
        const std::wstring id = light->id.ToWString();
        if (!alphaShadowMaps_->Maps(receivers[r], id).empty()) continue;
        const AlphaShadowMapCache::MapList maps = alphaShadowMaps_->Maps(receivers.front(), id);
        if (!maps.empty()) alphaShadowMaps_->StoreShadowMaps(receivers[r], id, maps);
      }
    }
  }
  // The groups are collected again only after at least one update; otherwise the earlier
  // collection stays.
  if (!updated) return;
  groups.clear();
  PrepareView(renderer, layerID, includeInvisible, renderPass, groups);
}

void CompositionLayerMaterial::RenderLayerDepthPass(const zytl::ZyID& layerID, bool includeInvisible,
                                                    Renderer& renderer, int32_t quality, int32_t renderPass,
                                                    LayerGroups& groups) {
  // Cleared first, so an early return leaves no maps from an earlier frame.
  if (occlusionMaps_) occlusionMaps_->Clear();
  if (renderer.IsCancelled()) return;
  if (!renderer.Settings().BoolOption5() ||
      (renderPass != RenderPass_Normal && renderPass != RenderPass_PlanarReflection) || !scene_)
    return;
  // The layers' depth and occlusion maps serve receivers of ambient
  // occlusion only.
  groups.clear();
  std::shared_ptr<Camera> camera, sceneCamera;
  ViewCameras(camera, sceneCamera);
  // This collection includes invisible layers whatever includeInvisible says, and passes 0 as its
  // render pass.
  scene_->CollectTriangleLists(layerID, camera, sceneCamera, renderer.Settings().collectionOption ? 1 : 0, 1, 0, 1,
                               renderer.ReferenceLists(), groups);
  if (renderer.IsCancelled()) return;
  // The maps serve receivers of ambient occlusion only: a frame without
  // one keeps its canvases as they are.
  if (occlusionMaps_ && AnyFrameList(groups, [](const TriangleList& list) { return ReceivesAmbientOcclusion(list); })) {
    const std::shared_ptr<PositionNormalPassSet>& passes = renderer.PositionNormalPasses();
    // A frame with an ambient-occlusion receiver cannot go on without the renderer's position and
    // normal passes.
    if (!passes) throw std::logic_error("The renderer has no position and normal passes for ambient occlusion");
    RenderLayerDepthMaps(*passes, renderer, CameraOrDefault(camera), *this, groups, quality, *occlusionMaps_);
    if (renderer.IsCancelled()) return;
  }
  // The loop draws the lists of the render pass, not those of the depth pass.
  groups.clear();
  // The depth collection is discarded, and the groups are collected again for the render pass.
  PrepareView(renderer, layerID, includeInvisible, renderPass, groups);
}

}  // namespace kavo::lumo::lib
