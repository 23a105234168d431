#pragma once
// The material of a 3D-model layer: the layer's model instances as render
// groups, drawn through the renderer's model renderer with optional
// multisampling, motion blur through a half-float canvas, extra light
// passes, clip planes fitted to the model, depth of field and clipping by
// the layer's half planes. It also draws the model's depth, and serves the
// shadow, depth-map, occlusion and particle passes with its plain group
// draws.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"
#include "modules/lumo/lumolib/geometry/AbstractSceneGeometry.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/PositionNormalSources.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/model3d/Model3DGroupSource.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::project {
class CompositionAsset;
class Model3DLayer;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class ClipWindow;
class HalfPlane;
struct MaterialBaseArguments;
struct Model3DRenderGroup;

class Model3DLayerMaterial : public AbstractMaterial,
                             public Model3DGroupSource,
                             public AbstractSceneGeometry,
                             public WeakLayerHolder,
                             public ModelShadowCasterSource,
                             public ModelPositionNormalSource {
 public:
  using Groups = std::vector<std::shared_ptr<Model3DRenderGroup>>;

  // Kind 12 at the layer's size (from the project's assets) and scale 1;
  // the other base arguments are handed through. The default camera fits
  // that size with the composition's pixel aspect.
  Model3DLayerMaterial(const std::shared_ptr<kavo::project::CompositionAsset>& composition,
                       const std::shared_ptr<kavo::project::Model3DLayer>& layer, Groups groups,
                       std::shared_ptr<ClipWindow> clipWindow, const std::shared_ptr<kavo::project::Project>& project,
                       const MaterialBaseArguments& base);
  ~Model3DLayerMaterial() override;

  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // The model's depth through the model renderer's depth program: into a
  // depth texture at qualities 0-2, a multisample depth buffer at 3.
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;
  void DrawPrimitive(int32_t width, int32_t height, int32_t shiftLeft, int32_t shiftBottom,
                     const std::shared_ptr<Canvas>& destination, int32_t groupIndex, const TriangleListVector& lists,
                     int32_t first, int32_t last, const std::shared_ptr<Camera>& camera, Renderer& renderer,
                     int32_t quality, float pixelAspect, const LayerGroupRecords& groupRecords,
                     RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
                     const std::shared_ptr<Canvas>& target) override;
  // A model layer draws nothing flat.
  void Draw2D(const std::shared_ptr<Canvas>&, const TriangleListVector&, int32_t, int32_t, int32_t, Renderer&, int32_t,
              float, const RenderBufferPtr&) override {}
  void Draw3D(int32_t width, int32_t height, const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
              const TriangleListVector& lists, int32_t first, int32_t last, const std::shared_ptr<Camera>& camera,
              int32_t blendMode, Renderer& renderer, int32_t quality, const LayerGroupRecords& groupRecords,
              RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
              const std::shared_ptr<DepthTest>& depthTest, float pixelAspect, bool keepOverride) override;
  // The masks placed on the layer's plane as the picture shows it: through
  // the camera, or for a flat layer in the composition's pixels.
  void FinishContent(const std::shared_ptr<TriangleList>& firstList, const std::shared_ptr<Camera>& camera,
                     float pixelAspect, Renderer& renderer) override;

  // Extra light passes for the lights one program cannot take, drawn into a
  // light-pass canvas; `firstMainLight` gets the first light left for the
  // main draw. The canvas stays empty without extra passes.
  void RenderLightPasses(Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                         const std::shared_ptr<Camera>& camera, const MotionBlurSampleList& samples,
                         const std::vector<std::shared_ptr<HalfPlane>>& halfPlanes, const LightDataMap& lights,
                         int32_t quality, const std::shared_ptr<Canvas>& target, int32_t& firstMainLight,
                         std::shared_ptr<Canvas>& lightCanvas);
  // Places the masks for a picture of width x height drawn into `target`
  // (pixel aspect `pixelAspect`) with `camera`.
  void PlaceMasks(int32_t width, int32_t height, const TriangleList& list, const Camera& camera, float pixelAspect,
                  const Canvas& target);
  // Whether the layer is flat: its plane lies in the composition's pixels.
  bool DrawnFlat() const;
  // Near and far of the camera closed in on the model's view depths, kept
  // a proper projection (0 < near < far).
  void FitClipPlanes(Camera& camera) const;
  // Lowest and highest view-space points of the model under `camera`.
  void ModelDepthRange(const Camera& camera, Point3& lowest, Point3& highest) const;
  // The half planes of the layer (type 1) cut the picture of lists
  // first..last: the part beyond any of them is blanked.
  void ClipToLayerPlanes(Renderer& renderer, const std::shared_ptr<Camera>& camera, const TriangleListVector& lists,
                         int32_t first, int32_t last, int32_t quality);
  // The group draw of the shadow, depth-map, particle and depth passes: the
  // caller's program is current with its matrices; the locations it does
  // not have are -1.
  void DrawGroups(int32_t sampleCount, const MotionBlurSampleList& samples,
                  const std::shared_ptr<zytl::gl::ZyShaderProgram>& program, int32_t modelMatrixLocation,
                  int32_t diffuseFlagLocation, int32_t samplerLocation, int32_t alphaLocation,
                  const std::shared_ptr<TriangleList>& modelList, Renderer& renderer);

  // --- Sources the passes find with a dynamic_cast ---
  // The material's groups, then those of the model lists a pass appended to
  // ChildLists.
  const Groups& RenderGroups() const override;
  void DepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const override;
  void GrowBounds(const ViewFrustum& frustum, Point3& min, Point3& max) const override;
  void CollectBoxCorners(std::vector<Point3>& out) const override;
  std::shared_ptr<project::AbstractLayer> HeldLayer() const override;
  void PrepareShadowDraw(Renderer& renderer) override;
  void DrawShadow(int32_t matrixCount, const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                  const int32_t (&attributes)[4], const std::shared_ptr<TriangleList>& list,
                  Renderer& renderer) override;
  std::vector<std::shared_ptr<TriangleList>>& ChildLists() override { return childLists_; }
  void DrawPositionNormalGroups(PositionNormalPass& pass, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                const MotionBlurSampleList& samples) override;

  // The groups of `other` join this material's (several model layers of a
  // range drawn in one model render); SetTriangleLists puts a kept vector
  // back.
  void AppendChildLists(const Model3DLayerMaterial& other);
  void SetTriangleLists(Groups groups) { groups_ = std::move(groups); }
  const Groups& OwnGroups() const { return groups_; }

  const std::shared_ptr<Camera>& DefaultCamera() const { return defaultCamera_; }
  const std::shared_ptr<ClipWindow>& GetClipWindow() const { return clipWindow_; }

 private:
  std::weak_ptr<kavo::project::Model3DLayer> layer_;
  Groups groups_;
  std::shared_ptr<ClipWindow> clipWindow_;
  int64_t reserved0_ = 0;
  int64_t reserved1_ = 0;
  std::weak_ptr<kavo::project::CompositionAsset> composition_;
  std::shared_ptr<Camera> defaultCamera_;
  std::vector<std::shared_ptr<TriangleList>> childLists_;
  mutable Groups merged_;
};

// Keeps a model material's groups while others are merged in, and puts them
// back on every exit.
class Model3DGroupMergeGuard {
 public:
  explicit Model3DGroupMergeGuard(Model3DLayerMaterial& material)
      : material_(material), kept_(material.OwnGroups()) {}
  ~Model3DGroupMergeGuard() { material_.SetTriangleLists(std::move(kept_)); }
  Model3DGroupMergeGuard(const Model3DGroupMergeGuard&) = delete;
  Model3DGroupMergeGuard& operator=(const Model3DGroupMergeGuard&) = delete;

 private:
  Model3DLayerMaterial& material_;
  Model3DLayerMaterial::Groups kept_;
};

// Loads the material maps of all the material's groups with the surface
// set aside (the loads may render other layers).
void RenderModel3DPasses(Model3DLayerMaterial& material, Renderer& renderer);
// The groups drawn with `pass` current into the attached position and
// normal targets.
void DrawModel3DDepthGroups(Model3DLayerMaterial& material, PositionNormalPass& pass, Renderer& renderer,
                            const std::shared_ptr<Camera>& camera, const MotionBlurSampleList& samples);
// A camera of the given size and pixel aspect: 60 degrees, near 1, far
// 100000, at the origin looking along +z.
std::shared_ptr<Camera> MakeMaterialCamera(int32_t width, int32_t height, float pixelAspect);

}  // namespace kavo::lumo::lib
