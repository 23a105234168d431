#pragma once
// The material of a whole composition: the composition an application
// shows, one nested in another as an asset layer, or the one around a layer
// a plug-in asks for. It owns the composition's drawable scene at its
// frame, the camera it is drawn through and the composition's four map
// caches, registered with the renderer's resource manager while it lives.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"

namespace kavo::project {
class CompositionAsset;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class AlphaShadowMapCache;
class AmbientOcclusionMapCache;
class BlendProgramSet;
class DepthMapCache;
class DynamicReflectionsMapCache;
class MaterialFactoryContext;
class PrimitiveTree;
class RenderLookupTables;

class CompositionLayerMaterial : public AbstractMaterial,
                                 public ShadowSceneSource,
                                 public CompositionRenderSettingsSource {
 public:
  // Every map cache but the ambient-occlusion one only with a renderer.
  static constexpr int32_t kMapCacheLimitMiB = 100;

  // `materialID` names the scene in the canvas cache (the ID of the layer
  // showing the composition; a fresh ID keeps the scene private). Builds
  // the scene unless the canvas cache holds it or the proxy stands in.
  CompositionLayerMaterial(const zytl::ZyID& materialID,
                           const std::shared_ptr<kavo::project::CompositionAsset>& composition,
                           const std::shared_ptr<kavo::project::Project>& project, int32_t frame,
                           int32_t compositionTime, int32_t layerTime, int32_t compositionFrame, int32_t layerFrame,
                           int32_t layerFrameCount, int32_t blendMode, Renderer* renderer,
                           MaterialFactoryContext* context, std::shared_ptr<MaskDataList> masks,
                           const MaterialEffectList& effects, std::shared_ptr<AbstractMaterial> proxyMaterial,
                           int32_t cacheMode, bool generateMipmaps, NestingChain nesting);
  ~CompositionLayerMaterial() override;

  using LayerGroups = std::vector<TriangleListVector>;

  // The composition's frame at the material's frame as the surface's
  // current canvas (or, from the renderer's frame cache, as its override
  // canvas): 0 done, 2 cancelled (nothing stored then). `firstList` is the
  // list showing the composition in its parent.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // A flat scene's frame starts as a clear of the whole back canvas, the
  // one it ends in, and each layer's picture is made before it is read.
  bool ContentOverwritesActiveCanvas(const Renderer& renderer) const override;
  // The depth of the composition's 3D scene through its camera (the
  // renderer's depth render, CompositionDepth.h): the multisample depth at
  // quality 3, else the depth texture. 2 when cancelled first, else 0.
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;

  // The composition, found again by ID in `project` once the weak reference
  // has expired; empty when it is gone.
  std::shared_ptr<kavo::project::CompositionAsset> GetCompositionAsset(
      const std::shared_ptr<kavo::project::Project>& project);
  // The composition's active camera at the material's frame, `offset` ms
  // later; empty without one or once the composition is gone.
  std::shared_ptr<Camera> CameraAtFrame(int32_t offset) const;
  // Both cameras become the composition's own at `frame`; the size its.
  void UpdateCameraAtFrame(int32_t frame);
  // Draws through `camera` at width x height; the scene camera stays.
  void SetCamera(std::shared_ptr<Camera> camera, int32_t width, int32_t height);

  // The list of layer `id` drawn at composition frame `frame`: first among
  // this composition's own lists, then inside its nested compositions.
  // `nested`: empty for a direct hit, else the list of the innermost
  // composition holding the layer as its parent sees it; `groupIndex`: the
  // group of `list` (direct) or of `nested` in its parent.
  bool FindLayerPrimitive(const zytl::ZyID& id, int32_t frame, bool option, std::shared_ptr<TriangleList>& nested,
                          std::shared_ptr<TriangleList>& list, int32_t& groupIndex);

  // One frame into the surface's back canvas: render settings, motion-blur
  // samples, the view, the shadow and layer-depth passes, the layer groups.
  // A null `layerID` draws the whole composition; otherwise collection stops
  // at that layer.
  void RenderFrame(const zytl::ZyID& layerID, bool includeInvisible, Renderer& renderer, int32_t quality,
                   int32_t renderPass);
  // The camera samples of the material's frame; in the composition view with
  // motion blur the cameras become the composition's at the shutter phase.
  void MotionBlurSamples(Renderer& renderer, MotionBlurSampleList& samples);
  // Collects the scene's lists into `groups` and brings them up to date for
  // the view. Nothing without a scene or when cancelled.
  void PrepareView(Renderer& renderer, const zytl::ZyID& layerID, bool includeInvisible, int32_t renderPass,
                   LayerGroups& groups);
  void RenderShadowMaps(const zytl::ZyID& layerID, bool includeInvisible, Renderer& renderer, int32_t quality,
                        int32_t renderPass, LayerGroups& groups);
  void RenderLayerDepthPass(const zytl::ZyID& layerID, bool includeInvisible, Renderer& renderer, int32_t quality,
                            int32_t renderPass, LayerGroups& groups);
  // Draws the groups run by run into the surface's back canvas, which ends
  // sized width x height at `quality`. `frameCanvas` is the scratch side of
  // every run.
  void RenderLayerGroups(const LayerGroups& groups, Renderer& renderer, int32_t quality,
                         const std::shared_ptr<Canvas>& frameCanvas, const std::shared_ptr<Camera>& camera,
                         const std::shared_ptr<Camera>& sceneCamera);
  // One run (lists first..last of `group`) into the composition.
  // `compositionClear`: the composition holds nothing but its clear yet.
  void RenderRun(const std::shared_ptr<Canvas>& frameCanvas, int32_t groupIndex, const TriangleListVector& group,
                 int32_t first, int32_t last, const std::shared_ptr<Camera>& camera,
                 const std::shared_ptr<Camera>& sceneCamera, const LayerGroupRecords& groupRecords, bool blurredRun,
                 bool dofMode, bool multisample, int32_t width, int32_t height, RenderLookupTables& tables,
                 const std::shared_ptr<DepthMap>& depthMap, Renderer& renderer, int32_t quality, bool keepOverride,
                 bool hasModel, bool compositionClear = false);

  // The scene and tables the light passes of the shadow maps draw with.
  std::shared_ptr<PrimitiveTree> ShadowScene() override { return scene_; }
  RenderLookupTables& ShadowLookupTables() override;
  // Motion blur, fog and motion-blur samples of this composition again
  // after a nested composition drawn for a light changed them.
  void ReapplyRenderSettings(Renderer& renderer) override;

  Renderer* GetRenderer() const { return renderer_; }
  const std::shared_ptr<PrimitiveTree>& Scene() const { return scene_; }
  const std::shared_ptr<Camera>& GetCamera() const { return camera_; }
  const std::shared_ptr<Camera>& SceneCamera() const { return sceneCamera_; }
  bool FollowsActiveCamera() const { return followsActiveCamera_; }
  // The camera the frame is collected, depth-tested and drawn with:
  // `camera`, or, when it is empty and the scene holds 3D content, the
  // default camera (3D layers of a composition without a camera layer stay
  // in view). A flat scene keeps no camera.
  std::shared_ptr<Camera> ViewCamera(const std::shared_ptr<Camera>& camera) const;
  const zytl::ZyID& CompositionID() const { return compositionID_; }
  std::shared_ptr<kavo::project::Project> GetProject() const { return project_.lock(); }
  int32_t Frame() const { return frame_; }
  const std::shared_ptr<AlphaShadowMapCache>& AlphaShadowMaps() const { return alphaShadowMaps_; }
  const std::shared_ptr<DynamicReflectionsMapCache>& ReflectionMaps() const { return reflectionMaps_; }
  const std::shared_ptr<AmbientOcclusionMapCache>& OcclusionMaps() const { return occlusionMaps_; }
  const std::shared_ptr<DepthMapCache>& DepthMaps() const { return depthMaps_; }
  std::shared_ptr<uint32_t[]>& ParticleOrder() { return particleOrder_; }
  uint32_t& ParticleOrderCapacity() { return particleOrderCapacity_; }
  // The quad drawing the composition from its proxy video; empty unless
  // the proxy stood in at construction.
  const std::shared_ptr<TriangleList>& ProxyList() const { return proxyList_; }

 private:
  void RegisterCaches();
  void DeregisterCaches();
  // Motion blur and fog of the composition again (a nested frame changes them).
  void ApplyRenderSettings(Renderer& renderer);
  // Canvases of the composition's size after a pre-pass drew into others.
  void PrepareCanvases(Renderer& renderer, int32_t quality);
  // `camera`, or a default camera of the composition's size when empty.
  std::shared_ptr<Camera> CameraOrDefault(const std::shared_ptr<Camera>& camera) const;
  // `ViewCamera` of the main and the scene camera, one default for both
  // when both are empty.
  void ViewCameras(std::shared_ptr<Camera>& camera, std::shared_ptr<Camera>& sceneCamera) const;

  Renderer* renderer_;
  std::shared_ptr<PrimitiveTree> scene_;
  std::shared_ptr<Camera> camera_;
  bool followsActiveCamera_ = false;
  std::shared_ptr<Camera> sceneCamera_;
  std::weak_ptr<kavo::project::CompositionAsset> composition_;
  zytl::ZyID compositionID_;
  std::weak_ptr<kavo::project::Project> project_;
  int32_t frame_;
  std::shared_ptr<AlphaShadowMapCache> alphaShadowMaps_;
  std::shared_ptr<DynamicReflectionsMapCache> reflectionMaps_;
  std::shared_ptr<AmbientOcclusionMapCache> occlusionMaps_;
  std::shared_ptr<DepthMapCache> depthMaps_;
  std::shared_ptr<uint32_t[]> particleOrder_;
  uint32_t particleOrderCapacity_ = 0;
  std::shared_ptr<TriangleList> proxyList_;
  std::unique_ptr<RenderLookupTables> shadowLookup_;
};

// The light class of a group's light count: the lit-program variant its
// lists need (0 none, 1, 2, 3 up to 4, 4 up to 8, 5 up to 12, 6 more).
int32_t LayerRunLightClass(int64_t lightCount);
// Whether two lists' materials draw as one.
bool IsSameMaterial(const AbstractMaterial* a, const AbstractMaterial* b);
// The last list of the run that starts at `first`: consecutive lists of one
// material, kind, motion-blur flag and shadow receiver, within the lit
// program's light capacity, at most flush interval + 1 of them (runs with
// model geometry: the rest of the group). `hasModel` is set when the run
// holds model geometry.
int32_t FindLayerRunEnd(const Renderer& renderer, int64_t lightCount, const BlendProgramSet& set,
                        const TriangleListVector& group, int32_t first, bool& hasModel);

}  // namespace kavo::lumo::lib
