#pragma once
// Base of every material: the object that draws one layer. It knows the
// layer's size, offset and pixel aspect, the frame and time it is drawn at,
// its masks, its effect instances and its blend mode; it renders the layer's
// picture into a canvas of the renderer's surface, runs the masks and
// effects over it, and draws the result into the composition.
//
// Render operations answer 0 done, 1 the content produced no picture,
// 2 cancelled. Materials are shared by the triangle lists that draw them and
// used only on the thread that holds the renderer's GL context.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "foundation/zytl/matl/ZyVector.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/PostFilteredDimension.h"

namespace zytl::gl {
class ZyRenderBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::project {
class AbstractLayer;
class EffectInstance;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class Camera;
class Canvas;
class DepthMap;
class DepthTest;
class LightDataMap;
class MaskDataList;
class Renderer;
class RenderLookupTables;
class TriangleList;
struct LayerListFacts;
struct LayerStageRecord;
struct RendererSettings;

using TriangleListVector = std::vector<std::shared_ptr<TriangleList>>;
// One light set per layer group.
using LayerGroupRecords = std::vector<LightDataMap>;
// The layers around the drawn one, innermost first; handed to every effect call.
using NestingChain = std::vector<std::weak_ptr<kavo::project::AbstractLayer>>;
using MaterialEffectList = std::vector<std::shared_ptr<kavo::project::EffectInstance>>;
// (x0, y0), (x1, y0), (x0, y1), (x1, y1) at z 0: a quad read as a strip.
using QuadCornerList = std::array<zytl::matl::ZyPoint<3, float>, 4>;
using Matrix4 = zytl::matl::ZyMatrix<4, 4, float>;

class AbstractMaterial {
 public:
  using RenderBufferPtr = std::shared_ptr<zytl::gl::ZyRenderBuffer>;

  // `effects`: the layer's effect instances in order (kept weakly).
  AbstractMaterial(int32_t kind, int32_t width, int32_t height, float pixelAspect, float offsetX, float offsetY,
                   int32_t compositionTime, int32_t layerTime, int32_t compositionFrame, int32_t layerFrame,
                   int32_t layerFrameCount, int32_t blendMode, std::shared_ptr<MaskDataList> masks,
                   const MaterialEffectList& effects, std::shared_ptr<AbstractMaterial> proxyMaterial,
                   int32_t cacheMode, bool generateMipmaps, NestingChain nestingChain);
  virtual ~AbstractMaterial();
  AbstractMaterial(const AbstractMaterial&) = delete;
  AbstractMaterial& operator=(const AbstractMaterial&) = delete;

  // The layer's picture, masked and through its effects, as the surface's
  // active canvas. `flags`: the composition loop passes 15.
  virtual int32_t RenderLayerTexture(const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                                     const TriangleListVector& lists, int32_t first, int32_t last,
                                     const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                     int32_t compositionWidth, int32_t compositionHeight, float pixelAspect,
                                     const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                                     int32_t flags);
  virtual void DrawIntoComposition(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<DepthMap>& depthMap,
                                   int32_t groupIndex, const TriangleListVector& lists, int32_t first, int32_t last,
                                   const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                                   Renderer& renderer, int32_t quality, float pixelAspect,
                                   const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                                   const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>& depthTest,
                                   bool keepOverride);
  // Every concrete material draws its own content.
  virtual int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                                const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                float pixelAspect, const LightDataMap& groupRecord, RenderLookupTables& lookup) = 0;
  // Materials without depth answer 0 and leave both outputs.
  virtual int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup,
                              const std::shared_ptr<TriangleList>& ownList,
                              const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                              Renderer& renderer, int32_t quality, float scale,
                              std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                              RenderBufferPtr& depthRenderBuffer) = 0;
  // `stage` may be null.
  virtual int32_t ApplyMasks(LayerStageRecord* stage, Renderer& renderer, int32_t quality);
  virtual void DrawWithDepthOfField(int32_t width, int32_t height, const std::shared_ptr<Canvas>& destination,
                                    const std::shared_ptr<DepthMap>& depthMap, int32_t groupIndex,
                                    const TriangleListVector& lists, int32_t first, int32_t last,
                                    const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                                    int32_t blendMode, Renderer& renderer, int32_t quality, float pixelAspect,
                                    const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                                    const RenderBufferPtr& renderBuffer);
  virtual void DrawWithScratchCanvases(int32_t width, int32_t height, const std::shared_ptr<Canvas>& destination,
                                       int32_t groupIndex, const TriangleListVector& lists, int32_t first,
                                       int32_t last, const std::shared_ptr<Camera>& camera,
                                       const std::shared_ptr<Camera>& sceneCamera, int32_t blendMode,
                                       Renderer& renderer, int32_t quality, float pixelAspect,
                                       const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                                       const RenderBufferPtr& renderBuffer);
  // (shiftLeft, shiftBottom): the left and bottom growth of the effect chain.
  virtual void DrawPrimitive(int32_t width, int32_t height, int32_t shiftLeft, int32_t shiftBottom,
                             const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                             const TriangleListVector& lists, int32_t first, int32_t last,
                             const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                             float pixelAspect, const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                             const RenderBufferPtr& renderBuffer, const std::shared_ptr<Canvas>& target);
  virtual void Draw2D(const std::shared_ptr<Canvas>& destination, const TriangleListVector& lists, int32_t first,
                      int32_t last, int32_t blendMode, Renderer& renderer, int32_t quality, float pixelAspect,
                      const RenderBufferPtr& renderBuffer);
  virtual void Draw3D(int32_t width, int32_t height, const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                      const TriangleListVector& lists, int32_t first, int32_t last,
                      const std::shared_ptr<Camera>& camera, int32_t blendMode, Renderer& renderer, int32_t quality,
                      const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                      const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>& depthTest,
                      float pixelAspect, bool keepOverride);
  // The largest picture the settings allow.
  virtual void GetSize(const RendererSettings& settings, int32_t& width, int32_t& height);
  // Whether RenderContent hands its picture over as the surface's override
  // canvas without reading or writing the current and back canvases: the
  // clears of both before it are then never seen.
  virtual bool ContentIsOverrideOnly() const { return false; }
  // Whether RenderContent, when it draws, writes every texel of the active
  // canvas's texture without reading or blending over either canvas (and
  // draws nothing when it gives 1): the clears before it are then never seen.
  virtual bool ContentOverwritesActiveCanvas(const Renderer&) const { return false; }
  // Runs when the content came from the layer stage cache instead of a render.
  virtual void FinishContent(const std::shared_ptr<TriangleList>& firstList, const std::shared_ptr<Camera>& camera,
                             float pixelAspect, Renderer& renderer);

  // Rebuilds one PostFilteredDimension per effect, up to the first effect on
  // the renderer's stop list. `layerMatrix` is handed to every effect.
  void UpdateEffectChainSizes(Renderer& renderer, const Matrix4& layerMatrix);
  // Takes the new effect list and rebuilds the layer quad at the size the
  // material was made with; the current size and pixel aspect are kept.
  // `setCorners` receives the quad (its geometry may overwrite the points).
  void SetEffects(Renderer& renderer, const MaterialEffectList& effects, const Matrix4& layerMatrix,
                  const std::function<void(QuadCornerList&)>& setCorners);
  // The same for a layer's PrimitiveGeometry (built with the triangle lists):
  // any geometry with LayerMatrix() and SetCorners(point*) fits.
  template <class Geometry>
  void SetEffects(Renderer& renderer, const MaterialEffectList& effects, Geometry& geometry) {
    SetEffects(renderer, effects, geometry.LayerMatrix(),
               [&geometry](QuadCornerList& corners) { geometry.SetCorners(corners.data()); });
  }
  // Puts the current size and pixel aspect back to those the material was
  // made with and rebuilds the effect-chain sizes; nothing when they are
  // already equal. `layerMatrix`: the local matrix of the layer's geometry.
  void ResetToOriginalSize(Renderer& renderer, const Matrix4& layerMatrix);
  // The corners of the picture after the effect chain.
  QuadCornerList QuadCorners() const;
  // Re-places the mask quads on the layer quad, one matrix per mask entry's
  // matrix index (one per motion-blur sample).
  void UpdateMaskQuads(const std::vector<Matrix4>& matrices);
  // Places the mask quads in the pixels of a targetWidth x targetHeight
  // target through `matrix`.
  void TransformMasks(int32_t targetWidth, int32_t targetHeight, const Matrix4& matrix);
  // Where the mask quads start in layer space: the effect growth at the
  // picture's origin, text boxes centred, grade and model layers at 0.
  void MaskQuadOrigin(float& dx, float& dy) const;
  // Places the masks as they lie on the material at the size it was made
  // with; size and effect sizes are put back afterwards. `canvasFlag`:
  // through the back canvas's pixel projection instead of the camera.
  void RenderMasksAtOriginalSize(const std::shared_ptr<TriangleList>& list, const std::shared_ptr<Camera>& camera,
                                 float pixelAspect, Renderer& renderer, bool canvasFlag);

  // Runs the effects over the surface's active canvas, each into the back
  // canvas and swapped in. Stops before the effect `stopID` and before any
  // effect on the renderer's stop list. `stage` (may be null) gives where to
  // resume and which effect output to store. 0 done, 2 cancelled.
  int32_t RenderEffectChain(LayerStageRecord* stage, const Matrix4& layerMatrix, const std::shared_ptr<Camera>& camera,
                            Renderer& renderer, int32_t quality, int32_t compositionWidth,
                            int32_t compositionHeight, const zytl::ZyID& stopID);
  // The steps of RenderLayerTexture, callable on their own by the passes
  // that need part of it.
  bool FindCachedLayerCanvas(const std::wstring& name, const RendererSettings& settings,
                             const std::shared_ptr<Camera>& camera, const TriangleListVector& lists, int32_t first,
                             int32_t last, const LayerGroupRecords& groupRecords, Renderer& renderer,
                             LayerStageRecord& stage, std::shared_ptr<Canvas>& cached);
  int32_t RenderSource(LayerStageRecord& stage, const std::shared_ptr<Canvas>& destination,
                       const TriangleListVector& lists, int32_t first, int32_t last,
                       const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                       const LightDataMap& groupRecord, RenderLookupTables& lookup);
  int32_t RenderMasksAndEffects(bool useStage, LayerStageRecord& stage, const TriangleListVector& lists,
                                int32_t first, int32_t last, const std::shared_ptr<Camera>& camera,
                                Renderer& renderer, int32_t quality, int32_t compositionWidth,
                                int32_t compositionHeight);
  // Copies the active canvas into `keptCanvas` when the pool has a free
  // texture of its size; keeps nothing otherwise.
  void KeepRenderedCanvas(Renderer& renderer, int32_t quality);

  int32_t Kind() const { return kind_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  int32_t OriginalWidth() const { return originalWidth_; }
  int32_t OriginalHeight() const { return originalHeight_; }
  float OffsetX() const { return offsetX_; }
  float OffsetY() const { return offsetY_; }
  int32_t CompositionTime() const { return compositionTime_; }
  int32_t LayerTime() const { return layerTime_; }
  int32_t CompositionFrame() const { return compositionFrame_; }
  int32_t LayerFrame() const { return layerFrame_; }
  int32_t LayerFrameCount() const { return layerFrameCount_; }
  int32_t BlendMode() const { return blendMode_; }
  const std::vector<std::weak_ptr<kavo::project::EffectInstance>>& Effects() const { return effects_; }
  const std::shared_ptr<MaskDataList>& Masks() const { return masks_; }
  // The old list is released.
  void SetMasks(std::shared_ptr<MaskDataList> masks) { masks_ = std::move(masks); }
  int32_t CacheMode() const { return cacheMode_; }
  const std::shared_ptr<Canvas>& KeptCanvas() const { return keptCanvas_; }
  void SetKeptCanvas(std::shared_ptr<Canvas> canvas) { keptCanvas_ = std::move(canvas); }
  const std::vector<std::shared_ptr<PostFilteredDimension>>& PostFilterSizes() const { return postFilterSizes_; }
  double PixelAspect() const { return pixelAspect_; }
  void SetPixelAspect(double aspect) { pixelAspect_ = aspect; }
  double OriginalPixelAspect() const { return originalPixelAspect_; }
  const std::shared_ptr<AbstractMaterial>& ProxyMaterial() const { return proxyMaterial_; }
  bool GenerateMipmaps() const { return generateMipmaps_; }
  const NestingChain& Nesting() const { return nestingChain_; }

 protected:
  // What the layer render reads of a triangle list (ReadLayerListFacts);
  // false when the list cannot be read.
  virtual bool ListFacts(const std::shared_ptr<TriangleList>& list, LayerListFacts& facts) const;

  // The size image and video materials report: the settings' second size
  // pair instead of the maximum.
  static void GetMediaSize(const RendererSettings& settings, int32_t& width, int32_t& height);

  int32_t kind_;
  int32_t width_;
  int32_t height_;
  int32_t originalWidth_;
  int32_t originalHeight_;
  float offsetX_;
  float offsetY_;
  int32_t compositionTime_;
  int32_t layerTime_;
  int32_t compositionFrame_;
  int32_t layerFrame_;
  int32_t layerFrameCount_;
  int32_t blendMode_;
  std::vector<std::weak_ptr<kavo::project::EffectInstance>> effects_;
  std::shared_ptr<MaskDataList> masks_;
  int32_t cacheMode_;
  std::shared_ptr<Canvas> keptCanvas_;
  std::vector<std::shared_ptr<PostFilteredDimension>> postFilterSizes_;
  double pixelAspect_;
  double originalPixelAspect_;
  std::shared_ptr<AbstractMaterial> proxyMaterial_;
  bool generateMipmaps_;
  NestingChain nestingChain_;

 private:
  void ReplaceEffects(const MaterialEffectList& effects);
  // The loop shared by DrawWithScratchCanvases and DrawWithDepthOfField:
  // each list's quad projected into the first scratch canvas, then blended
  // onto the destination.
  void DrawThroughScratchCanvases(bool depthOfField, const std::shared_ptr<Canvas>& destination,
                                  const std::shared_ptr<DepthMap>& depthMap, int32_t groupIndex,
                                  const TriangleListVector& lists, int32_t first, int32_t last,
                                  const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                                  int32_t blendMode, Renderer& renderer, int32_t quality,
                                  const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                                  const RenderBufferPtr& renderBuffer);
};

}  // namespace kavo::lumo::lib
