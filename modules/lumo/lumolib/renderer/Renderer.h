#pragma once
// The renderer the application creates (with its GPU resource manager and
// pool) and hands to the engine. The plug-in hosts ask it whether a render
// was aborted, how colours are processed, and for the textures of layers,
// assets and image files.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/canvas/ScratchCanvasSet.h"
#include "modules/lumo/lumolib/depth/DepthWriteProgram.h"
#include "modules/lumo/lumolib/images/ImageTextureOptions.h"
#include "modules/lumo/lumolib/renderer/Fog.h"
#include "modules/lumo/lumolib/renderer/ModelDrawRecords.h"
#include "modules/lumo/lumolib/renderer/RendererGLContext.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"

struct tagKavoTexture;
class QImage;

namespace zytl::gl {
class ZyPixelBufferWrite;
class ZyRenderBuffer;
class ZyTexture;
class ZyVertexBufferObject;
}  // namespace zytl::gl

namespace kavo::project {
class AbstractAsset;
class AbstractLayer;
class CompositionAsset;
class CompositionRenderSettings;
class ImageAsset;
class Project;
}  // namespace kavo::project

namespace kavo::lumo {
class LumoTextData;
}

namespace kavo::lumo::lib {

class AbstractMaterial;
class AbstractModel3DDepthRenderer;
class AlphaShadowMapRenderer;
class AmbientOcclusionRenderer;
class BlendProgramSet;
class Camera;
class Canvas;
class CanvasCache;
class CanvasSurface;
class CompositionDepthPass;
class CompositionFrameCache;
class CompositionLayerMaterial;
class DepthBufferCopier;
class DepthMap;
class DepthTest;
class DepthOutputRecord;
class LightDataMap;
class MaterialFactoryContext;
class DepthOfFieldRenderer;
struct GradeBlendProgramTable;
class MaskCompositor;
class Model3DRenderer;
struct Model3DRenderGroupNode;
struct Model3DVertexDataOverrides;
class ShaderState;
class SphericalHarmonics;
class NamedResourceCache;
class PositionNormalPassSet;
class PixelDataCache;
struct TimelineDecoderState;
class ResourceManager;
class ResourcePool;
class TriangleList;
struct ViewInfo;
struct WorldGridRecord;

// Results of the texture services, as the native plug-in interface numbers
// them (0 success).
enum RendererTextureResult : int32_t {
  RendererTexture_Drawn = 0,
  RendererTexture_NotInComposition = -3,
  RendererTexture_UnsupportedAsset = -4,
  RendererTexture_MediaOffline = -6,
  RendererTexture_NotDrawn = -7,
  RendererTexture_Aborted = -13,
};

// What a layer-texture request draws (bits, combined).
enum LayerTextureFlags : int32_t {
  LayerTexture_Content = 1,
  LayerTexture_Masks = 2,
  LayerTexture_Effects = 4,
  // The content render gets the lights and lists of the layer's group.
  LayerTexture_GroupRecord = 8,
};

// Where a layer was found: the composition that holds it, and it.
struct LayerLookup {
  std::shared_ptr<kavo::project::CompositionAsset> composition;
  std::shared_ptr<kavo::project::AbstractLayer> layer;
};

// What the lookup and material build of one layer request give.
struct RenderedLayer {
  std::shared_ptr<TriangleList> list;
  int32_t width = 0;
  int32_t height = 0;
  int32_t absoluteFrame = 0;
  double frameRate = 0.0;
  // The list of the composition that holds the layer; empty for sequence
  // objects.
  std::shared_ptr<TriangleList> parent;
  std::shared_ptr<Camera> camera;
};

// Where one geometry batch of a model is drawn: its index among the model's
// geometry batches and its world matrix. One list per top-level render
// group node, nodes depth first, parents before their children.
struct Model3DBatchInstance {
  uint64_t batchIndex = 0;
  Matrix4 matrix;
};
using Model3DBatchInstanceList = std::vector<Model3DBatchInstance>;

// Appends the instances of `node` and of all its descendants, depth first,
// parent before children; an empty node adds nothing.
void AppendBatchInstances(Model3DBatchInstanceList& list, const std::shared_ptr<Model3DRenderGroupNode>& node);

// An image file a plug-in or model asked for: whether it could be read, and
// the order of its channels.
struct KnownImageFile {
  bool valid = false;
  int32_t channelOrder = 0;
};

// One triangle list of a layer group as the shadow pass groups them: lists
// in a row with the same material that cast shadows are drawn as one run.
struct ShadowRunMember {
  const AbstractMaterial* material = nullptr;
  bool castShadows = false;
};

class Renderer {
 public:
  // Bytes of the scratch vertex buffer.
  static constexpr int64_t kScratchVertexBufferBytes = 8640000;
  // Side of the picture used when there is no environment image.
  static constexpr int32_t kFallbackEnvironmentSize = 100;

  Renderer(std::shared_ptr<ResourceManager> resourceManager, std::shared_ptr<ResourcePool> resourcePool,
           const RendererSettings& settings = {});
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // True when the current render has been aborted. Must stay the first
  // virtual operation after the destructor: the application's renderers
  // answer it through their own dispatch tables.
  virtual bool IsRenderAborted() const;
  // Asked from any thread; set by whoever aborts the render.
  void SetRenderAborted(bool aborted);
  // The cancel test the render steps ask between passes: the same slot.
  bool IsCancelled() const { return IsRenderAborted(); }

  const RendererSettings& Settings() const { return *settings_; }
  RendererSettings& Settings() { return *settings_; }
  int64_t FlushInterval() const { return settings_->flushInterval; }

  const std::shared_ptr<ResourceManager>& GetResourceManager() const { return resourceManager_; }
  const std::shared_ptr<ResourcePool>& GetResourcePool() const { return resourcePool_; }

  // Held weakly: the application owns the context record.
  std::weak_ptr<RendererGLContext> OwnGLContext() const;
  void SetOwnGLContext(std::weak_ptr<RendererGLContext> context);

  // The project the renderer draws; held weakly, locked per request.
  const std::weak_ptr<kavo::project::Project>& ProjectRef() const { return project_; }
  // Empty when the project has gone.
  std::shared_ptr<kavo::project::Project> LockProject() const { return project_.lock(); }
  void SetProject(std::weak_ptr<kavo::project::Project> project) { project_ = std::move(project); }

  // The drawing surface; empty until the renderer library has built the
  // renderer's GL members (with a GL context current).
  const std::shared_ptr<CanvasSurface>& Surface() const { return surface_; }
  void SetSurface(std::shared_ptr<CanvasSurface> surface) { surface_ = std::move(surface); }

  // Never empty.
  const std::shared_ptr<Fog>& FogRef() const { return fog_; }
  // The fog becomes a new shared copy of `fog` (callers keep a copy around a
  // nested render and put it back this way).
  void SetFog(const Fog& fog) { fog_ = std::make_shared<Fog>(fog); }

  // Never empty. Follows the last composition whose render settings were
  // applied; each render step replaces its sample list.
  const MotionBlurRendererPtr& MotionBlur() const { return motionBlur_; }
  // The motion blur becomes a new shared copy of `record` (callers keep a
  // copy around a nested render and put it back this way).
  void SetMotionBlurRenderer(const MotionBlurRenderer& record) {
    motionBlur_.reset(new MotionBlurRenderer(record));
  }

  // Current program and shader data of every draw; empty until the renderer
  // library has built the GL members.
  const std::shared_ptr<ShaderState>& ShaderStateRef() const { return shaderState_; }
  void SetShaderState(std::shared_ptr<ShaderState> state) { shaderState_ = std::move(state); }
  // Programs that blend quad lists and polygon lists by blend mode.
  const std::shared_ptr<BlendProgramSet>& QuadBlendPrograms() const { return quadBlendPrograms_; }
  void SetQuadBlendPrograms(std::shared_ptr<BlendProgramSet> set) { quadBlendPrograms_ = std::move(set); }
  const std::shared_ptr<BlendProgramSet>& PolygonBlendPrograms() const { return polygonBlendPrograms_; }
  void SetPolygonBlendPrograms(std::shared_ptr<BlendProgramSet> set) { polygonBlendPrograms_ = std::move(set); }
  // The program the layer materials write a picture's depth with (the red
  // channel): made on first use, in the GL context current then, by the maker
  // the renderer library sets. std::logic_error without a maker.
  const DepthWriteProgram& GetDepthProgram();
  void SetDepthProgramMaker(std::function<DepthWriteProgram()> make);
  // Copies between depth textures and depth render buffers; empty until
  // the renderer library has built the GL members.
  const std::shared_ptr<DepthBufferCopier>& DepthCopier() const { return depthCopier_; }
  void SetDepthCopier(std::shared_ptr<DepthBufferCopier> copier) { depthCopier_ = std::move(copier); }
  // A composition's depth render: the target and the output record; empty
  // until the renderer library has built the GL members.
  const std::shared_ptr<CompositionDepthPass>& DepthPass() const { return depthPass_; }
  void SetDepthPass(std::shared_ptr<CompositionDepthPass> pass) { depthPass_ = std::move(pass); }
  const std::shared_ptr<DepthOutputRecord>& DepthOutput() const { return depthOutput_; }
  void SetDepthOutput(std::shared_ptr<DepthOutputRecord> record) { depthOutput_ = std::move(record); }
  // The model renderer's depth pass; empty while no model renderer is
  // given (model lists then draw no depth).
  const std::shared_ptr<AbstractModel3DDepthRenderer>& Model3DDepth() const { return model3DDepth_; }
  void SetModel3DDepth(std::shared_ptr<AbstractModel3DDepthRenderer> pass) { model3DDepth_ = std::move(pass); }
  // Draws shadow casters into alpha shadow maps; empty until the renderer
  // library has built the GL members.
  const std::shared_ptr<AlphaShadowMapRenderer>& AlphaShadowMaps() const { return alphaShadowMaps_; }
  void SetAlphaShadowMapRenderer(std::shared_ptr<AlphaShadowMapRenderer> maps) { alphaShadowMaps_ = std::move(maps); }
  // Merges layer masks into a mask image; empty until the renderer library
  // has built the GL members.
  const std::shared_ptr<MaskCompositor>& GetMaskCompositor() const { return maskCompositor_; }
  void SetMaskCompositor(std::shared_ptr<MaskCompositor> compositor) { maskCompositor_ = std::move(compositor); }
  // The ambient-occlusion passes, made on first use in the GL context
  // current then (render thread only; compile failures pass through).
  AmbientOcclusionRenderer& GetAmbientOcclusionRenderer();
  // The position and normal pass variants of the occlusion maps; empty
  // until the renderer library has built the GL members.
  const std::shared_ptr<PositionNormalPassSet>& PositionNormalPasses() const { return positionNormalPasses_; }
  void SetPositionNormalPasses(std::shared_ptr<PositionNormalPassSet> set) { positionNormalPasses_ = std::move(set); }
  // The lens pass of depth-of-field cameras; empty until the renderer
  // library has built the GL members.
  const std::shared_ptr<DepthOfFieldRenderer>& DepthOfField() const { return depthOfField_; }
  void SetDepthOfField(std::shared_ptr<DepthOfFieldRenderer> lens) { depthOfField_ = std::move(lens); }
  // Draws imported models and keeps their maps and buffers; made with the
  // GL members. Bump maps are drawn as they are when the bump-map option is
  // set, else converted to normal maps on load. The vertex-data overrides
  // (optional) replace the vertices of batch buffers by key.
  const std::shared_ptr<Model3DRenderer>& GetModel3DRenderer() const { return model3DRenderer_; }
  // The model renderer also becomes the model depth pass, unless another
  // pass was given.
  void SetModel3DRenderer(std::shared_ptr<Model3DRenderer> renderer);
  // How models are shown (the lit model programs' colour parameters).
  const Model3DDisplayRecord& Model3DDisplay() const { return model3DDisplay_; }
  void SetModel3DDisplay(const Model3DDisplayRecord& record) { model3DDisplay_ = record; }
  // Present only while a mirrored (planar reflection) render runs.
  const std::shared_ptr<MirrorSource>& CurrentMirrorSource() const { return mirrorSource_; }
  void SetMirrorSource(std::shared_ptr<MirrorSource> source) { mirrorSource_ = std::move(source); }
  bool BumpMapsEnabled() const { return bumpMaps_; }
  void SetBumpMapsEnabled(bool on) { bumpMaps_ = on; }
  const std::shared_ptr<Model3DVertexDataOverrides>& VertexDataOverrides() const { return vertexOverrides_; }
  void SetVertexDataOverrides(std::shared_ptr<Model3DVertexDataOverrides> map) { vertexOverrides_ = std::move(map); }
  // The grade layers' blend programs by blend mode; empty until the
  // renderer library has built the GL members.
  const std::shared_ptr<GradeBlendProgramTable>& GradeBlendPrograms() const { return gradeBlendPrograms_; }
  void SetGradeBlendPrograms(std::shared_ptr<GradeBlendProgramTable> table) {
    gradeBlendPrograms_ = std::move(table);
  }
  // The reference grid of the 3D views: sizes and programs; empty until the
  // renderer library has built the GL members.
  const std::shared_ptr<WorldGridRecord>& WorldGrid() const { return worldGrid_; }
  void SetWorldGrid(std::shared_ptr<WorldGridRecord> record) { worldGrid_ = std::move(record); }
  // The picture of particles without one of their own; empty until the
  // renderer library has built the GL members.
  const std::shared_ptr<zytl::gl::ZyTexture>& ParticleTexture() const { return particleTexture_; }
  void SetParticleTexture(std::shared_ptr<zytl::gl::ZyTexture> texture) { particleTexture_ = std::move(texture); }
  // Image assets made for particle pictures, by path: kept across builds
  // so that a path is read once per renderer (render thread only).
  using ParticleImageAssetMap = std::unordered_map<std::wstring, std::shared_ptr<kavo::project::ImageAsset>>;
  ParticleImageAssetMap& ParticleImageAssets() { return particleImageAssets_; }
  // Pooled scratch canvases of the composition passes.
  ScratchCanvasSet& ScratchCanvases() { return scratchCanvases_; }

  // Multisample render buffers may use GL_RGBA16F / GL_RGBA32F.
  bool SupportsHalfFloatMultisample() const { return halfFloatMultisample_; }
  void SetSupportsHalfFloatMultisample(bool allowed) { halfFloatMultisample_ = allowed; }
  bool SupportsFloatMultisample() const { return floatMultisample_; }
  void SetSupportsFloatMultisample(bool allowed) { floatMultisample_ = allowed; }
  // Depth textures can be copied into depth render buffers (a hardware
  // question the renderer library answers; off until it does).
  bool SupportsDepthTextureToRenderBufferCopy() const { return depthTextureToRenderBuffer_; }
  void SetSupportsDepthTextureToRenderBufferCopy(bool allowed) { depthTextureToRenderBuffer_ = allowed; }
  // The depth-layer pre-pass draws at quality 2 instead of 3.
  bool ReducedPrepassQuality() const { return reducedPrepassQuality_; }
  void SetReducedPrepassQuality(bool reduced) { reducedPrepassQuality_ = reduced; }
  // Triangle lists are updated on worker threads.
  bool IsMultiThreaded() const { return multiThreaded_; }
  void SetMultiThreaded(bool on) { multiThreaded_ = on; }
  // Mipmaps of rendered layer canvases are made only when set.
  bool MipmapsEnabled() const { return mipmaps_; }
  void SetMipmapsEnabled(bool on) { mipmaps_ = on; }
  // Frames decoded in hardware are marked with a green square.
  bool HardwareFrameMarker() const { return hardwareFrameMarker_; }
  void SetHardwareFrameMarker(bool on) { hardwareFrameMarker_ = on; }
  // The environment of reflective layers; empty when none.
  // The renderer library's text object (its font); empty until the
  // renderer library sets it.
  const std::shared_ptr<LumoTextData>& TextData() const { return textData_; }
  void SetTextData(std::shared_ptr<LumoTextData> textData) { textData_ = std::move(textData); }
  const std::wstring& EnvironmentImagePath() const { return environmentImagePath_; }
  void SetEnvironmentImagePath(std::wstring path) { environmentImagePath_ = std::move(path); }
  // Frame of the layer being rendered for a plug-in (saved and restored
  // around each layer render).
  int32_t CurrentLayerFrame() const { return currentLayerFrame_; }
  void SetCurrentLayerFrame(int32_t frame) { currentLayerFrame_ = frame; }
  // Effect instances at which effect chains stop.
  const std::vector<zytl::ZyID>& EffectStopList() const { return effectStopList_; }
  std::vector<zytl::ZyID>& EffectStopList() { return effectStopList_; }
  // The canvas handed to the layer depth-map pass.
  const std::shared_ptr<Canvas>& DepthScratchCanvas() const { return depthScratchCanvas_; }
  void SetDepthScratchCanvas(std::shared_ptr<Canvas> canvas) { depthScratchCanvas_ = std::move(canvas); }

  // The lists the planar-reflection pass tests the other lists against
  // (their plane and name).
  const std::vector<std::shared_ptr<TriangleList>>& ReferenceLists() const { return referenceLists_; }
  std::vector<std::shared_ptr<TriangleList>>& ReferenceLists() { return referenceLists_; }
  // The lists of the scene being drawn, with their materials (the model
  // passes draw other model layers' depth from them).
  const std::vector<std::shared_ptr<TriangleList>>& ScenePrimitives() const { return scenePrimitives_; }
  std::vector<std::shared_ptr<TriangleList>>& ScenePrimitives() { return scenePrimitives_; }
  // The receivers of planar reflections, rebuilt by the reflection pre-pass
  // (a reflecting model is not drawn into its own reflection).
  const std::vector<std::shared_ptr<TriangleList>>& PlanarReflectionReceivers() const { return planarReceivers_; }
  std::vector<std::shared_ptr<TriangleList>>& PlanarReflectionReceivers() { return planarReceivers_; }
  // How a motion-blurred layer's mask quads follow the samples: each seen
  // by its sample's camera, and each sample with a quad of its own.
  bool PerSampleCamera() const { return perSampleCamera_; }
  void SetPerSampleCamera(bool on) { perSampleCamera_ = on; }
  bool PerSampleQuad() const { return perSampleQuad_; }
  void SetPerSampleQuad(bool on) { perSampleQuad_ = on; }

  // Brings every list of the pass up to date for the view (main camera =
  // the view's camera, pass camera = its scene camera): when multithreaded
  // the subdivision flags on worker threads, then with motion blur on the
  // sample quads group by group on this thread. Returns false when the
  // abort check stopped it; the lists not reached are left as they were.
  bool ProcessTriangleLists(int32_t renderPass, const std::shared_ptr<ViewInfo>& view,
                            const std::vector<std::vector<std::shared_ptr<TriangleList>>>& groups);

  // The composition (or the application's editor-sequence material) being
  // drawn at this moment; set by whoever draws it, empty otherwise.
  const std::shared_ptr<AbstractMaterial>& CurrentCompositionMaterial() const { return currentComposition_; }
  void SetCurrentCompositionMaterial(std::shared_ptr<AbstractMaterial> material) {
    currentComposition_ = std::move(material);
  }
  // True while a composition is being drawn (its material is current).
  bool IsDrawingComposition() const { return currentComposition_ != nullptr || drawingComposition_.load(); }
  // The application's object handed unchanged to every material factory
  // call; may be null.
  MaterialFactoryContext* FactoryContext() const { return factoryContext_; }
  void SetFactoryContext(MaterialFactoryContext* context) { factoryContext_ = context; }

  // --- Layer, depth and asset pictures for plug-ins (render thread, GL
  // members built). Every texture described is reserved with the resource
  // manager until the plug-in's call clears it; a failed or cancelled
  // request still describes a transparent-black texture of the layer's size
  // (100 x 100 when unknown), except the depth and asset services, which
  // leave the record as it was. A null record is answered without drawing.

  // The picture of a layer of any composition, or of an object of the
  // editor sequence, at `frame` (relative to its start). `flags`: bits of
  // LayerTextureFlags; `stopEffect` ends the effect chain (null: all).
  // With both `knownLayer` and `knownComposition` the lookup is skipped.
  // 0, -13 cancelled, -7 not drawn, -6 the frame lies outside its media.
  int32_t GetLayerTexture(const zytl::ZyID& layer, bool includeInvisible, int32_t frame, int32_t resolution,
                          int32_t flags, const zytl::ZyID& stopEffect, tagKavoTexture* record,
                          bool materialOption = false,
                          const std::shared_ptr<kavo::project::AbstractLayer>& knownLayer = nullptr,
                          const std::shared_ptr<kavo::project::CompositionAsset>& knownComposition = nullptr);
  // The layer as drawn inside the composition being drawn now (nested ones
  // included); -3 when it is not part of it or could not be drawn.
  int32_t GetLayerTextureInCurrentComposition(const zytl::ZyID& layer, int32_t frame, bool includeInvisible,
                                              int32_t resolution, int32_t unused, tagKavoTexture* record);
  // Stands in for the composition render in tests: when set, it answers
  // GetLayerTextureInCurrentComposition.
  using LayerTextureHook = std::function<int32_t(const zytl::ZyID& layer, int32_t frame, int32_t resolution,
                                                 tagKavoTexture* record)>;
  void SetLayerTextureHookForTesting(LayerTextureHook hook) { layerTextureHook_ = std::move(hook); }
  // The depth of a layer; `frame` is local to the layer. 0, -6 or -7.
  int32_t GetLayerDepthTexture(const zytl::ZyID& layer, bool includeInvisible, int32_t frame, int32_t resolution,
                               int32_t unused, tagKavoTexture* record,
                               const std::shared_ptr<kavo::project::AbstractLayer>& knownLayer = nullptr,
                               const std::shared_ptr<kavo::project::CompositionAsset>& knownComposition = nullptr);
  // A frame of a video media or composition asset at its own size: 0, -3
  // not drawn (also when the project is gone), -4 for other kinds.
  int32_t GetAssetTexture(const std::shared_ptr<kavo::project::AbstractAsset>& asset, int32_t frame,
                          int32_t resolution, tagKavoTexture* record);

  // The lookup and material build shared by the layer services: false, with
  // `out.list` possibly set to a missing-media material, when nothing
  // drawable was built.
  bool RenderLayer(const zytl::ZyID& layer, int32_t frame, RenderedLayer& out, bool materialOption,
                   const std::shared_ptr<kavo::project::AbstractLayer>& knownLayer,
                   const std::shared_ptr<kavo::project::CompositionAsset>& knownComposition);
  // Where every geometry batch of a model layer is drawn at `frame`
  // (relative to the layer): the layer's material is built as for a colour
  // request and, when it is a model material, each top-level render-group
  // node gives one list appended to `out`. False, with `out` untouched, for
  // anything that is not a drawn model layer.
  bool CollectModel3DBatchInstances(const zytl::ZyID& layer, int32_t frame,
                                    const std::shared_ptr<kavo::project::AbstractLayer>& knownLayer,
                                    const std::shared_ptr<kavo::project::CompositionAsset>& knownComposition,
                                    std::vector<Model3DBatchInstanceList>& out);
  // Stands in for the layer's material build in tests: when set,
  // CollectModel3DBatchInstances takes the list it answers.
  using ModelLayerListHook = std::function<std::shared_ptr<TriangleList>(const zytl::ZyID& layer, int32_t frame)>;
  void SetModelLayerListHookForTesting(ModelLayerListHook hook) { modelLayerListHook_ = std::move(hook); }
  // The composition holding `layer`: `known` first, then the project's
  // compositions in order.
  LayerLookup FindLayerComposition(const std::shared_ptr<kavo::project::CompositionAsset>& known,
                                   const zytl::ZyID& layer);
  // Draws `list`'s material for a plug-in into pool canvases of the surface
  // and describes the result in `record` (the surface is restored, also
  // when the render throws). 0, 2 cancelled, or the content's failure.
  int32_t RenderLayerToPluginCanvas(int32_t frame, const zytl::ZyID& layerID, bool includeInvisible,
                                    const LightDataMap& groupRecord, const std::shared_ptr<TriangleList>& list,
                                    const std::shared_ptr<TriangleList>& parent, int32_t width, int32_t height,
                                    const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& composite,
                                    int32_t quality, int32_t flags, const zytl::ZyID& stopEffect,
                                    int32_t renderPass, tagKavoTexture* record);
  // Draws the composition that holds the layer (the parent list's, else the
  // current composition), up to the layer, into `target`.
  void RenderCompositionBelowLayer(const zytl::ZyID& layerID, bool includeInvisible,
                                   const std::shared_ptr<TriangleList>& parent, int32_t quality, int32_t renderPass,
                                   const std::shared_ptr<Canvas>& target);
  // The depth of `list`'s material into a pool depth texture described in
  // `record`: 0, or non-zero with the record untouched.
  int32_t RenderLayerDepthToPluginTexture(const zytl::ZyID& layerID, bool includeInvisible,
                                          const std::shared_ptr<TriangleList>& list,
                                          const std::shared_ptr<TriangleList>& parent,
                                          const std::shared_ptr<Camera>& camera, int32_t quality,
                                          int32_t renderPass, tagKavoTexture* record);

  // Collects the GL names of the textures the renderer reserves for plug-ins
  // while it lives (nested logs hand theirs on to the enclosing one), so
  // that a host can give back exactly what one call was lent, whatever the
  // call answered.
  class ReservationLog {
   public:
    explicit ReservationLog(Renderer& renderer);
    ~ReservationLog();
    ReservationLog(const ReservationLog&) = delete;
    ReservationLog& operator=(const ReservationLog&) = delete;
    const std::vector<uint32_t>& Names() const { return names_; }
    // The names become the caller's to release: none is handed on.
    std::vector<uint32_t> TakeNames() { return std::move(names_); }

   private:
    friend class Renderer;
    Renderer& renderer_;
    ReservationLog* enclosing_;
    std::vector<uint32_t> names_;
  };
  // ResourceManager::ReserveTexture, noted in the open log.
  void ReserveForPlugin(const std::shared_ptr<zytl::gl::ZyTexture>& texture);

  // --- Images into textures (render thread, GL context current). ---

  // The texture of an image, from the named cache or read through `asset`
  // (made from `path` when the slot is empty; the slot keeps it), at most
  // the settings' size pair over the quality divisor (a size of 0 is no
  // limit; model textures also within the maximum model-texture size), in
  // the surface's internal format, always with premultiplied colour. With
  // `convertOnCPU` the pixels are premultiplied (unless the asset delivers
  // them so), brought to the project's colour space and uploaded top row
  // first as the texture; without, they are drawn into the texture by a
  // program that premultiplies straight colour and makes pictures without
  // alpha opaque, flipped when `flipVertically`. The texture's content size
  // is the image's own size. False, with the slot empty, for an image that
  // is not available; an image whose pixels cannot be read gives a
  // transparent texture of its size. GL failures throw.
  bool LoadImageAssetTexture(std::shared_ptr<kavo::project::ImageAsset>& asset, bool generateMipmaps,
                             std::shared_ptr<zytl::gl::ZyTexture>& texture, const ImageTextureOptions& options,
                             bool convertOnCPU, const std::wstring& path, bool flipVertically);
  // LoadImageAssetTexture of an image file; a path that could not be read
  // once is refused at once afterwards.
  bool GetTextureFromFile(const std::wstring& path, bool generateMipmaps, std::shared_ptr<zytl::gl::ZyTexture>& texture,
                          const ImageTextureOptions& options, bool convertOnCPU, bool flipVertically);
  // CPU copies of image pixels; made with the renderer by the application
  // (may be empty: pixels are then read anew for every upload).
  const std::shared_ptr<PixelDataCache>& GetPixelDataCache() const { return pixelDataCache_; }
  void SetPixelDataCache(std::shared_ptr<PixelDataCache> cache) { pixelDataCache_ = std::move(cache); }

  // The resource manager's named cache of decoded frames, image textures
  // and model buffers; empty when the manager has none.
  std::shared_ptr<NamedResourceCache> GetNamedResourceCache() const;

  // --- Video decoding (render thread). ---

  // The prefetched frames and decoding switches of the timeline; made by
  // the application with the renderer (may be empty).
  const std::shared_ptr<TimelineDecoderState>& DecoderState() const { return decoderState_; }
  void SetDecoderState(std::shared_ptr<TimelineDecoderState> state) { decoderState_ = std::move(state); }
  // The CPU buffer software decoding writes frames into, and its capacity
  // in bytes; provided by the application.
  uint8_t* DecodeBuffer() const { return decodeBuffer_.get(); }
  int64_t DecodeBufferCapacity() const { return decodeBuffer_ ? decodeBufferCapacity_ : 0; }
  void SetDecodeBuffer(std::shared_ptr<uint8_t[]> buffer, int64_t capacity) {
    decodeBuffer_ = std::move(buffer);
    decodeBufferCapacity_ = capacity;
  }
  // Working memory the reader may grow (passed to it by reference).
  std::shared_ptr<uint8_t[]>& DecodeScratch() { return decodeScratch_; }
  int32_t& DecodeScratchSize() { return decodeScratchSize_; }

  // The one pixel-unpack buffer of uploads, replaced when it holds fewer
  // than `byteCount` bytes or than the texture's width x height x 4
  // channels of its pixel type (the rule the buffer sizes itself by).
  const std::shared_ptr<zytl::gl::ZyPixelBufferWrite>& EnsureUploadBuffer(
      const std::shared_ptr<zytl::gl::ZyTexture>& texture, int64_t byteCount);
  const std::shared_ptr<zytl::gl::ZyPixelBufferWrite>& UploadBuffer() const { return uploadBuffer_; }
  // The rows (top row first, `rowBytes` apart, in the texture's pixel format
  // and type) into the whole texture through the upload buffer. Rows GL
  // cannot step by are packed first. False, with nothing uploaded, when the
  // rows are narrower than the texture or the type has no buffer.
  bool UploadThroughBuffer(const std::shared_ptr<zytl::gl::ZyTexture>& texture, const uint8_t* pixels,
                           int64_t rowBytes);

  // Cached layer pictures; made with the renderer by the application (may be
  // empty for a renderer that caches nothing).
  const std::shared_ptr<CanvasCache>& GetCanvasCache() const { return canvasCache_; }
  void SetCanvasCache(std::shared_ptr<CanvasCache> cache) { canvasCache_ = std::move(cache); }

  // Finished composition frames; made with the renderer by the application
  // (may be empty: every frame is then drawn anew).
  const std::shared_ptr<CompositionFrameCache>& FrameCache() const { return frameCache_; }
  void SetFrameCache(std::shared_ptr<CompositionFrameCache> cache) { frameCache_ = std::move(cache); }

  // The picture shown for offline media (BGRA, as painted by the
  // application); may be empty.
  const std::shared_ptr<QImage>& OfflineImage() const { return offlineImage_; }
  void SetOfflineImage(std::shared_ptr<QImage> image) { offlineImage_ = std::move(image); }
  // That picture at the surface's bit depth, once made.
  const std::shared_ptr<zytl::gl::ZyTexture>& OfflineTexture() const { return offlineTexture_; }
  // The picture of the last solid placeholder, shared by the missing-media
  // materials of frames outside their media; empty until one is made.
  const std::shared_ptr<zytl::gl::ZyTexture>& PlaceholderTexture() const { return placeholderTexture_; }
  void SetPlaceholderTexture(std::shared_ptr<zytl::gl::ZyTexture> texture) {
    placeholderTexture_ = std::move(texture);
  }
  // The placeholders drawn through a temporary project at the offline size
  // (Placeholders.h): `message` in white over red into a new texture in
  // `texture` (returned), and the transparent-black solid, kept as the
  // placeholder texture once its render finished. Render thread, GL members
  // built.
  std::shared_ptr<zytl::gl::ZyTexture>& RenderPlaceholderText(std::shared_ptr<zytl::gl::ZyTexture>& texture,
                                                               const std::wstring& message);
  std::shared_ptr<zytl::gl::ZyTexture> RenderPlaceholderSolid();

  // --- Small services of the materials and passes (GL context current). ---

  // One vertex buffer of kScratchVertexBufferBytes, taken from the pool on
  // first use and kept while the renderer lives. Pool failures pass through.
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> GetScratchVertexBuffer();
  // A pool render buffer no larger than the settings' maximum size.
  std::shared_ptr<zytl::gl::ZyRenderBuffer> GetRenderBuffer(uint32_t sampleMode, uint32_t internalFormat,
                                                             int32_t width, int32_t height, int32_t sizeMode);
  // Motion blur and fog follow the composition about to be drawn. Fog
  // switched off keeps its other values.
  void ApplyCompositionRenderSettings(const kavo::project::CompositionRenderSettings& settings, double frameRate);
  // No program and no shader data current (after the grade and lens passes).
  void ReleaseShaderState();
  // The lens step of a depth-of-field group: blurs `ownCanvas` (the group's
  // picture) by depth when the camera's lens is on in the composition view,
  // then copies the back canvas into `renderBuffer` when given. The group's
  // depth map is cleared after the lens ran.
  void ApplyGroupLensPass(CanvasSurface& surface, int32_t quality,
                          const std::vector<std::shared_ptr<TriangleList>>& lists, std::pair<int32_t, int32_t> range,
                          const std::shared_ptr<Camera>& camera, const std::shared_ptr<Canvas>& savedActive,
                          const std::shared_ptr<DepthMap>& depthMap, const std::shared_ptr<Canvas>& ownCanvas,
                          const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer,
                          const std::shared_ptr<DepthTest>& depthTest);
  // The index of the last list of the shadow run that starts at `first`:
  // following lists join while they share its material and cast shadows, at
  // most flush-interval lists beyond `first` (a negative interval counts as
  // 0). `first` itself when it is out of range.
  int64_t LastListOfShadowRun(const std::vector<ShadowRunMember>& lists, int64_t first) const;
  // The environment picture of reflective layers: the environment image,
  // or a 100 x 100 opaque black canvas when there is none or it cannot be
  // loaded. Needs the GL members.
  std::shared_ptr<Canvas> GetEnvironmentImageCanvas();
  // The irradiance projector of environment maps, made on first use and kept
  // (render thread only).
  SphericalHarmonics& GetSphericalHarmonics();
  // Uploads the offline picture at OfflineWidth x OfflineHeight in the
  // surface's bit depth and keeps it as the offline texture. Needs the GL
  // members and the offline picture (std::logic_error otherwise).
  void CreateOfflinePlaceholderTexture();

 private:
  // The environment image as a texture; false while it cannot be loaded.
  bool LoadEnvironmentTexture(std::shared_ptr<zytl::gl::ZyTexture>& texture);

  std::shared_ptr<ResourceManager> resourceManager_;
  std::shared_ptr<ResourcePool> resourcePool_;
  std::weak_ptr<kavo::project::Project> project_;
  std::shared_ptr<RendererSettings> settings_;
  std::weak_ptr<RendererGLContext> ownContext_;
  std::shared_ptr<ShaderState> shaderState_;
  std::shared_ptr<BlendProgramSet> quadBlendPrograms_;
  std::shared_ptr<BlendProgramSet> polygonBlendPrograms_;
  std::shared_ptr<CanvasSurface> surface_;
  std::shared_ptr<DepthBufferCopier> depthCopier_;
  std::shared_ptr<DepthWriteProgram> depthProgram_;
  std::function<DepthWriteProgram()> makeDepthProgram_;
  std::shared_ptr<AbstractModel3DDepthRenderer> model3DDepth_;
  std::shared_ptr<CompositionDepthPass> depthPass_;
  std::shared_ptr<DepthOutputRecord> depthOutput_;
  std::shared_ptr<MaskCompositor> maskCompositor_;
  std::shared_ptr<Model3DRenderer> model3DRenderer_;
  std::shared_ptr<Model3DVertexDataOverrides> vertexOverrides_;
  bool bumpMaps_ = false;
  Model3DDisplayRecord model3DDisplay_;
  std::shared_ptr<MirrorSource> mirrorSource_;
  std::shared_ptr<AlphaShadowMapRenderer> alphaShadowMaps_;
  std::shared_ptr<DepthOfFieldRenderer> depthOfField_;
  std::shared_ptr<AmbientOcclusionRenderer> ambientOcclusion_;
  std::shared_ptr<PositionNormalPassSet> positionNormalPasses_;
  std::shared_ptr<GradeBlendProgramTable> gradeBlendPrograms_;
  std::shared_ptr<WorldGridRecord> worldGrid_;
  std::shared_ptr<zytl::gl::ZyTexture> particleTexture_;
  ParticleImageAssetMap particleImageAssets_;
  ScratchCanvasSet scratchCanvases_;
  std::shared_ptr<Fog> fog_ = std::make_shared<Fog>();
  MotionBlurRendererPtr motionBlur_ = std::make_shared<MotionBlurRenderer>();
  bool halfFloatMultisample_ = false;
  bool floatMultisample_ = false;
  bool depthTextureToRenderBuffer_ = false;
  bool reducedPrepassQuality_ = false;
  bool multiThreaded_ = false;
  bool mipmaps_ = false;
  bool hardwareFrameMarker_ = false;
  bool perSampleCamera_ = false;
  bool perSampleQuad_ = false;
  std::vector<std::shared_ptr<TriangleList>> referenceLists_;
  std::vector<std::shared_ptr<TriangleList>> scenePrimitives_;
  std::vector<std::shared_ptr<TriangleList>> planarReceivers_;
  std::shared_ptr<LumoTextData> textData_;
  std::wstring environmentImagePath_;
  int32_t currentLayerFrame_ = 0;
  std::vector<zytl::ZyID> effectStopList_;
  std::shared_ptr<Canvas> depthScratchCanvas_;
  std::atomic<bool> aborted_{false};
  std::atomic<bool> drawingComposition_{false};
  std::shared_ptr<AbstractMaterial> currentComposition_;
  MaterialFactoryContext* factoryContext_ = nullptr;
  ReservationLog* reservationLog_ = nullptr;
  mutable std::mutex mutex_;
  // Image loads may come from plug-in threads.
  std::recursive_mutex imagesLock_;
  std::unordered_map<std::wstring, KnownImageFile> knownImageFiles_;
  std::shared_ptr<PixelDataCache> pixelDataCache_;
  std::shared_ptr<CanvasCache> canvasCache_;
  std::shared_ptr<CompositionFrameCache> frameCache_;
  std::shared_ptr<QImage> offlineImage_;
  std::shared_ptr<zytl::gl::ZyTexture> offlineTexture_;
  std::shared_ptr<zytl::gl::ZyTexture> placeholderTexture_;
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> scratchVertexBuffer_;
  std::shared_ptr<SphericalHarmonics> sphericalHarmonics_;
  LayerTextureHook layerTextureHook_;
  ModelLayerListHook modelLayerListHook_;
  std::shared_ptr<TimelineDecoderState> decoderState_;
  std::shared_ptr<uint8_t[]> decodeBuffer_;
  int64_t decodeBufferCapacity_ = 0;
  std::shared_ptr<uint8_t[]> decodeScratch_;
  int32_t decodeScratchSize_ = 0;
  std::shared_ptr<zytl::gl::ZyPixelBufferWrite> uploadBuffer_;
};

}  // namespace kavo::lumo::lib
