#pragma once
// The material of an effect layer placed in 3D: the layer's effect builds a
// small scene of its own (flat layers placed in 3D and model lists), seen
// through the layer's own camera and shown on the layer's plane. The
// material renders that scene into the layer's canvas, draws its depth, and
// clips what it draws in the composition to the plane's outline. The
// sequence draw below is shared with the shadow casters, which hand it their
// own compositor.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/geometry/AbstractSceneGeometry.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"

namespace kavo::project {
class CompositionAsset;
class Effect3DLayer;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class ClipWindow;
class Unrolled3DModelParticleCompositor;
struct MaterialBaseArguments;

class Effect3DLayerMaterial : public AbstractMaterial,
                              public EffectTriangleListSource,
                              public WeakLayerHolder,
                              public AbstractSceneGeometry,
                              public EffectShadowCasterSource {
 public:
  // Kind 0 at width x height and pixel aspect 1; the other base values are
  // the factory's. The own camera is the default one of that size with the
  // composition's pixel aspect.
  Effect3DLayerMaterial(int32_t width, int32_t height, const std::shared_ptr<kavo::project::Effect3DLayer>& layer,
                        const std::shared_ptr<kavo::project::CompositionAsset>& composition,
                        std::shared_ptr<ClipWindow> clipWindow, std::vector<zytl::ZyID> depthLayerIDs,
                        const MaterialBaseArguments& base, int32_t textureEnvMode);
  ~Effect3DLayerMaterial() override;

  // The scene through the camera (the own one when none is given) into the
  // surface's current canvas, masks placed for it. 0 done (also with no
  // lists), 2 aborted; the renderer's motion-blur samples are put back on
  // every way out.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // The scene's depth through the renderer's depth pass: the multisample
  // depth at quality 3, else the depth texture.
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
  // The layer draws nothing flat.
  void Draw2D(const std::shared_ptr<Canvas>&, const TriangleListVector&, int32_t, int32_t, int32_t, Renderer&, int32_t,
              float, const RenderBufferPtr&) override {}
  void Draw3D(int32_t width, int32_t height, const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
              const TriangleListVector& lists, int32_t first, int32_t last, const std::shared_ptr<Camera>& camera,
              int32_t blendMode, Renderer& renderer, int32_t quality, const LayerGroupRecords& groupRecords,
              RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
              const std::shared_ptr<DepthTest>& depthTest, float pixelAspect, bool keepOverride) override;
  void FinishContent(const std::shared_ptr<TriangleList>& firstList, const std::shared_ptr<Camera>& camera,
                     float pixelAspect, Renderer& renderer) override;

  // What each list needs before it can be drawn: the maps of model lists,
  // the pictures of the others that keep none. Stops quietly when aborted.
  void PrepareListContents(const std::shared_ptr<Camera>& camera, Renderer& renderer);
  // Cuts the surface's picture of lists first..last at the edges of the
  // layer's plane (seen through `camera`). A layer without 3D content, or
  // one that is gone, only has its picture swapped in.
  void ClipToLayerOutline(Renderer& renderer, const std::shared_ptr<Camera>& camera, const TriangleListVector& lists,
                          int32_t first, int32_t last, int32_t quality);

  // The lists a pass draws: the pass's selection of the own lists, or the
  // own lists themselves while no pass has selected from them.
  const TriangleListVector& ListsToDraw() const;
  const TriangleListVector& TriangleLists() const { return triangleLists_; }
  const std::vector<zytl::ZyID>& DepthLayerIDs() const { return depthLayerIDs_; }
  const std::shared_ptr<ClipWindow>& GetClipWindow() const { return clipWindow_; }
  const std::shared_ptr<Camera>& DefaultCamera() const { return camera_; }
  std::shared_ptr<kavo::project::Effect3DLayer> LockLayer() const { return layer_.lock(); }
  int32_t TextureEnvModeValue() const { return textureEnvMode_; }

  // --- Sources the passes find with a dynamic_cast ---
  TriangleListVector& OwnTriangleLists() override { return triangleLists_; }
  TriangleListVector& OutputTriangleLists() override { return outputLists_; }
  std::shared_ptr<Camera> OwnCamera() const override { return camera_; }
  std::shared_ptr<project::AbstractLayer> HeldLayer() const override;
  // Moves nearest and farthest to the view-space points of the lists; both
  // stay as given without lists.
  void DepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const override;
  // The same from (0, 0, +3.4028235e38) and (0, 0, -3.4028235e38).
  void ViewDepthRange(const Camera& camera, Point3& nearest, Point3& farthest) const;
  void GrowBounds(const ViewFrustum& frustum, Point3& min, Point3& max) const override;
  void CollectBoxCorners(std::vector<Point3>& out) const override;
  void PrepareForLight(const std::shared_ptr<Camera>& lightCamera, Renderer& renderer) override;
  void DrawShadowParticles(const std::shared_ptr<ShadowDrawState>& state,
                           const std::shared_ptr<AlphaShadowMapProgram>& flatProgram,
                           const std::shared_ptr<AlphaShadowMapProgram>& modelProgram,
                           const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                           int32_t first, int32_t last, const std::shared_ptr<Canvas>& scratch, int32_t width,
                           int32_t height, float scale, const std::shared_ptr<Camera>& lightCamera,
                           Renderer& renderer) override;

 private:
  std::vector<zytl::ZyID> depthLayerIDs_;
  bool flag_ = false;
  TriangleListVector triangleLists_;
  std::shared_ptr<ClipWindow> clipWindow_;
  std::weak_ptr<kavo::project::Effect3DLayer> layer_;
  std::weak_ptr<kavo::project::CompositionAsset> composition_;
  std::shared_ptr<Camera> camera_;
  TriangleListVector outputLists_;
  int32_t textureEnvMode_ = 0;
};

// Renders the layer picture of list `index` of `lists` for the sequence
// draw, unless its material is `lastMaterial` (which it becomes). A material
// with a kept canvas only has it made the override canvas. True when a
// render into the surface took place (the compositor's draw state was ended
// for it and has been begun again). The renderer's motion blur, fog and
// model display record are put back on every way out.
bool PrepareListTexture(std::shared_ptr<AbstractMaterial>& lastMaterial, const std::shared_ptr<Canvas>& canvas,
                        int32_t width, int32_t height, float scale, const std::shared_ptr<Camera>& camera,
                        Unrolled3DModelParticleCompositor& pass, Renderer& renderer, size_t index,
                        const TriangleListVector& lists);

// Draws `lists` through `pass`: all model lists of kind 1 in one model draw
// (through the first one's material, its own groups put back on every way
// out), the other lists in batches of one material of at most the flush
// interval plus one lists (a negative interval counts as 0).
void DrawTriangleListSequence(const TriangleListVector& lists, Unrolled3DModelParticleCompositor& pass,
                              const std::shared_ptr<Canvas>& canvas, int32_t width, int32_t height, float scale,
                              const std::shared_ptr<Camera>& camera, Renderer& renderer);
// The same over the lists an effect material draws.
void DrawTriangleListSequence(Effect3DLayerMaterial& material, Unrolled3DModelParticleCompositor& pass,
                              const std::shared_ptr<Canvas>& canvas, int32_t width, int32_t height, float scale,
                              const std::shared_ptr<Camera>& camera, Renderer& renderer);

}  // namespace kavo::lumo::lib
