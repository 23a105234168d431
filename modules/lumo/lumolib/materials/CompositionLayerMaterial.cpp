/*
 * Builds and holds a composition's drawable scene for one material. The constructor creates the
 * map caches, registers them with the renderer's resource manager and takes the composition's
 * camera. It then takes the scene from a proxy quad, from a scene built earlier in the same build
 * level, from the canvas cache or from a fresh build, in that order of preference. The destructor
 * deregisters the caches, and so does the constructor when it throws. The composition and project
 * are held weakly, so GetCompositionAsset and the camera methods lock them each time and cope with
 * their loss.
 */
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/UseProxyMedia.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/scene/SceneBuildScope.h"
#include "modules/lumo/lumolib/scene/SceneBuilder.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

// A null composition yields a 0 x 0 size and a pixel aspect of 1, so the base material can still
// be built.
int32_t CompositionWidth(const std::shared_ptr<project::CompositionAsset>& composition) {
  return composition ? composition->Width() : 0;
}

int32_t CompositionHeight(const std::shared_ptr<project::CompositionAsset>& composition) {
  return composition ? composition->Height() : 0;
}

float CompositionPixelAspect(const std::shared_ptr<project::CompositionAsset>& composition) {
  return composition ? static_cast<float>(composition->Settings().PixelAspectRatioValue()) : 1.0f;
}

}  // namespace

CompositionLayerMaterial::CompositionLayerMaterial(
    const zytl::ZyID& materialID, const std::shared_ptr<project::CompositionAsset>& composition,
    const std::shared_ptr<project::Project>& project, int32_t frame, int32_t compositionTime, int32_t layerTime,
    int32_t compositionFrame, int32_t layerFrame, int32_t layerFrameCount, int32_t blendMode, Renderer* renderer,
    MaterialFactoryContext* context, std::shared_ptr<MaskDataList> masks, const MaterialEffectList& effects,
    std::shared_ptr<AbstractMaterial> proxyMaterial, int32_t cacheMode, bool generateMipmaps, NestingChain nesting)
    : AbstractMaterial(MaterialKind_Composition, CompositionWidth(composition), CompositionHeight(composition),
                       CompositionPixelAspect(composition), 0.0f, 0.0f, compositionTime, layerTime, compositionFrame,
                       layerFrame, layerFrameCount, blendMode, std::move(masks), effects, std::move(proxyMaterial),
                       cacheMode, generateMipmaps, std::move(nesting)),
      renderer_(renderer),
      scene_(std::make_shared<PrimitiveTree>()),
      composition_(composition),
      compositionID_(composition ? composition->ID() : zytl::ZyID()),
      project_(project),
      frame_(frame) {
  // The occlusion cache exists even without a renderer; the other three are only created, and
  // RegisterCaches only called, when there is one.
  occlusionMaps_ = std::make_shared<AmbientOcclusionMapCache>();
  if (renderer_) {
    const RendererSettings& settings = renderer_->Settings();
    const int32_t divisor = QualityDivisor(settings.qualityIndex);
    // Both map sizes are divided by the quality divisor; for example a shadowMapSize of 2048 with
    // a divisor of 2 gives 1024 x 1024 alpha shadow maps.
    const int32_t shadowSize = settings.shadowMapSize / divisor;
    alphaShadowMaps_ = std::make_shared<AlphaShadowMapCache>(shadowSize, shadowSize);
    reflectionMaps_ = std::make_shared<DynamicReflectionsMapCache>(
        renderer_->GetResourceManager(), settings.reflectionMapSize / divisor, renderer_->GetResourcePool());
    depthMaps_ = std::make_shared<DepthMapCache>();
    RegisterCaches();
  }
  // The caches are registered: whatever fails from here on must take them
  // out of the manager again, as no destructor will.
  try {
    // Bounds the nesting before anything of it is built; shares the scenes
    // built earlier in the same build.
    const SceneBuildLevel level(composition.get());
    // CameraAtFrame reads composition_, project_ and frame_, so it relies on the initializer list
    // having set them first.
    camera_ = CameraAtFrame(0);
    sceneCamera_ = camera_;
    followsActiveCamera_ = camera_ != nullptr;

    scene_->Clear();
    // Layers are simulated at the frame before any scene is looked up or built.
    if (composition) composition->SimulateLayers(project, frame);
    if (renderer_ && composition)
      renderer_->ApplyCompositionRenderSettings(composition->RenderSettings(), composition->Settings().FrameRate());

    CanvasCache* cache = nullptr;
    std::wstring sceneKey;
    if (renderer_) {
      if (CanvasCache* canvasCache = renderer_->GetCanvasCache().get(); canvasCache && canvasCache->IsEnabled()) {
        cache = canvasCache;
        sceneKey = CanvasCache::MakeKey(frame, materialID.ToWString(), materialID, renderer_->Settings());
      }
      // This replaces the tree made in the initializer list with the cached scene or null; null
      // forces the rebuild below.
      scene_ = cache ? cache->FindScene(sceneKey) : nullptr;

      // A zero ID with a view camera is a request through another camera,
      // which never takes the proxy.
      const bool viewRequest = renderer_->Settings().viewCamera && materialID.IsNull();
      // The proxy path returns early, so scene_ keeps only what the cache gave (possibly null),
      // and nothing is stored or shared.
      if (!viewRequest && UseProxyMedia(composition, renderer_)) {
        DrawOrderCounter counter = 0;
        proxyList_ = SceneBuilder::BuildProxyComposition(composition, project, renderer_, context, frame, counter,
                                                         NestingChain{});
        return;
      }
    }
    // Another layer showing the composition at this frame built its scene
    // already in this build (a composition nested along several paths).
    if (auto shared = composition ? level.SharedScene(composition.get(), frame, renderer_, context) : nullptr) {
      scene_ = std::move(shared);
      if (cache) cache->StoreScene(sceneKey, scene_);
      return;
    }
    // Without a renderer the initial tree is always rebuilt. With one, a cache hit is reused
    // unless the composition reports it needs a rebuild.
    if (!scene_ || !renderer_ || (composition && CompositionNeedsRebuild(*composition, renderer_->Settings()))) {
      level.CountBuild();
      if (cache) {
        // The stale scene and item under the key are dropped before the new build, so a failed
        // build leaves no old entry behind.
        cache->EraseScene(sceneKey);
        cache->EraseItem(sceneKey);
      }
      scene_ = std::make_shared<PrimitiveTree>();
      scene_->Clear();
      DrawOrderCounter counter = 0;
      // The particle order buffer and its capacity are passed by reference, so they persist in the
      // material across builds.
      SceneBuilder::BuildComposition(composition, project, frame, LayerMatrix(), LayerMatrixList(), L"0", renderer_,
                                     context, true, false, counter, particleOrder_, particleOrderCapacity_, scene_,
                                     NestingChain{});
      // All primitives are inserted only after the builder has added every list, and FinishBuild
      // runs last.
      scene_->InsertAll();
      scene_->FinishBuild();
      if (cache) cache->StoreScene(sceneKey, scene_);
    }
    // Reached for a cache hit or a fresh build, so later layers showing this composition at this
    // frame in the same build reuse this scene.
    if (composition) level.ShareScene(composition.get(), frame, renderer_, context, scene_);
  } catch (...) {
    // Undoes RegisterCaches before rethrowing, since the destructor of a partly built object does
    // not run.
    DeregisterCaches();
    throw;
  }
}

CompositionLayerMaterial::~CompositionLayerMaterial() { DeregisterCaches(); }

void CompositionLayerMaterial::RegisterCaches() {
  // Register and Deregister both fetch the manager the same way and do nothing without a renderer
  // or manager, which keeps them paired.
  const auto& manager = renderer_ ? renderer_->GetResourceManager() : nullptr;
  if (!manager) return;
  occlusionMaps_->SetManager(manager);
  manager->RegisterCache(occlusionMaps_.get());
  manager->RegisterCache(alphaShadowMaps_.get());
  manager->RegisterCache(reflectionMaps_.get());
  manager->RegisterCache(depthMaps_.get());
}

void CompositionLayerMaterial::DeregisterCaches() {
  const auto& manager = renderer_ ? renderer_->GetResourceManager() : nullptr;
  if (!manager) return;
  manager->DeregisterCache(occlusionMaps_.get(), true);
  manager->DeregisterCache(alphaShadowMaps_.get(), true);
  manager->DeregisterCache(reflectionMaps_.get(), true);
  manager->DeregisterCache(depthMaps_.get(), true);
}

std::shared_ptr<project::CompositionAsset> CompositionLayerMaterial::GetCompositionAsset(
    const std::shared_ptr<project::Project>& project) {
  // composition_ is weak, so it does not keep the asset alive. Once it expires, the asset is
  // looked up by ID and cached again; it is empty when the project is gone too.
  if (auto composition = composition_.lock()) return composition;
  if (!project) return nullptr;
  auto found = project->Assets().GetByIDAs<project::CompositionAsset>(compositionID_);
  if (found) composition_ = found;
  return found;
}

std::shared_ptr<Camera> CompositionLayerMaterial::CameraAtFrame(int32_t offset) const {
  const auto composition = composition_.lock();
  if (!composition) return nullptr;
  const auto project = project_.lock();
  // The project may be gone; a null pointer is then passed on. The camera is taken at frame_ plus
  // `offset`.
  return Camera::CreateForComposition(*composition, project.get(), frame_, offset);
}

void CompositionLayerMaterial::UpdateCameraAtFrame(int32_t frame) {
  const auto composition = composition_.lock();
  const auto project = project_.lock();
  // Only the cameras and size follow `frame`; frame_ itself is unchanged. A vanished composition
  // leaves no camera and a 0 x 0 size.
  camera_ = composition ? Camera::CreateForComposition(*composition, project.get(), frame, 0) : nullptr;
  sceneCamera_ = camera_;
  followsActiveCamera_ = camera_ != nullptr;
  SetSize(composition ? composition->Width() : 0, composition ? composition->Height() : 0);
}

void CompositionLayerMaterial::SetCamera(std::shared_ptr<Camera> camera, int32_t width, int32_t height) {
  // Only the drawing camera changes: sceneCamera_ keeps the composition's own camera, and the
  // material no longer follows the active camera.
  followsActiveCamera_ = false;
  camera_ = std::move(camera);
  SetSize(width, height);
}

}  // namespace kavo::lumo::lib
