#pragma once
// The material of a whole composition: the composition an application
// shows, one nested in another as an asset layer, or the one around a layer
// a plug-in asks for. It owns the composition's drawable scene at its
// frame, the camera it is drawn through and the composition's four map
// caches, registered with the renderer's resource manager while it lives.
#include <cstdint>
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::project {
class CompositionAsset;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class AlphaShadowMapCache;
class AmbientOcclusionMapCache;
class DepthMapCache;
class DynamicReflectionsMapCache;
class MaterialFactoryContext;
class PrimitiveTree;

class CompositionLayerMaterial : public AbstractMaterial {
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

  // The frame render comes with the composition loop and the depth render
  // with the lit draw: until then both answer 1 (no picture).
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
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

  Renderer* GetRenderer() const { return renderer_; }
  const std::shared_ptr<PrimitiveTree>& Scene() const { return scene_; }
  const std::shared_ptr<Camera>& GetCamera() const { return camera_; }
  const std::shared_ptr<Camera>& SceneCamera() const { return sceneCamera_; }
  bool FollowsActiveCamera() const { return followsActiveCamera_; }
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
};

}  // namespace kavo::lumo::lib
