#pragma once
// The renderer's model drawer, as far as its GPU caches go: the maps of the
// model materials drawn this frame (from the model's files, from other
// layers, or switched off by an instance's overrides) and the vertex buffers
// of model batches in the renderer's named resource cache, shared by every
// instance of a static model and made per layer time and sample for
// animated geometry.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"
#include "modules/lumo/lumolib/camera/Rotations.h"
#include "modules/lumo/lumolib/depth/AbstractModel3DDepthRenderer.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"

namespace zytl::gl {
class ZyFrameBuffer;
class ZyRenderBuffer;
class ZyShaderProgram;
class ZyTexture;
class ZyVertexBufferObject;
}  // namespace zytl::gl

namespace kavo::project {
class GeometryBatch;
class Model3DAsset;
class Model3DAssetInstance;
class Model3DLayer;
class Model3DMaterial;
class Model3DMaterialOverride;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class AlphaShadowMap;
class Camera;
class Canvas;
class DepthMapCache;
class DynamicReflectionsMapCache;
class EnvironmentMapRenderData;
class HalfPlane;
class LightingShader;
class Model3DShaderData;
class PositionNormalPass;
class Renderer;
class TriangleList;
struct DepthMapCacheItem;
class ResourceManager;
struct Model3DRenderGroup;
struct Model3DRenderGroupNode;
struct Model3DRenderItem;
struct TextureEnvMode;

// One lit model program and where it takes its uniforms.
struct Model3DProgramVariant {
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  // Indexed by Model3DLocation (12 to 41).
  std::vector<int32_t> locations;
  // The lighting object's lights, shadows and material maps.
  std::vector<int32_t> lightTable1;
  // Indexed by Model3DLightTable2.
  std::vector<int32_t> lightTable2;
  // Model3DColorParams: the four floats, the colour.
  std::array<int32_t, 2> colorLocations{{-1, -1}};
};

// Variant 0 the lit model program, 1 the light pass's, 2 unused here; the
// main lighting object and the one of the light pass.
struct Model3DProgramTable {
  std::array<Model3DProgramVariant, 3> variants;
  std::shared_ptr<LightingShader> mainLighting;
  std::shared_ptr<LightingShader> lightPassLighting;
};
using Model3DProgramMaker = std::function<Model3DProgramTable()>;

// The geometry-only programs of the depth, group and clip-plane passes.
// Depth program A takes the clip and model matrices; B also one float
// (what it does with it is the program's own, see the renderer library).
struct Model3DDepthProgram {
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  int32_t clipMatrixLocation = -1;
  int32_t modelMatrixLocation = -1;
  int32_t valueLocation = -1;
};
// Writes white where a fragment lies on the kept side of every plane,
// transparent black elsewhere. `budget` bounds how many planes it takes
// (ClipPlaneCapacity).
struct Model3DClipPlaneProgram {
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  int32_t projectionLocation = -1;
  int32_t viewLocation = -1;
  int32_t modelMatrixLocation = -1;
  int32_t planePointsLocation = -1;
  int32_t planeNormalsLocation = -1;
  int32_t planeCountLocation = -1;
  int32_t budget = 0;
};
// Each runs on the first use of its program (failures pass through and it
// is asked again next time).
struct Model3DGeometryProgramMakers {
  std::function<Model3DDepthProgram()> depthA;
  std::function<Model3DDepthProgram()> depthB;
  std::function<Model3DClipPlaneProgram()> clipPlane;
};

// Planes a clip-plane program of budget L takes: (L - 10) / 6 - 1, at most
// 60, and none (never a negative count) below L = 16.
int32_t ClipPlaneCapacity(int32_t budget);

// What one draw of a model layer hands the model renderer's entry.
struct Model3DRenderInputs {
  // 0 into the current target; 2 into a fresh target added onto it.
  int32_t mode = 0;
  // The draw size the caller keeps.
  int32_t width = 0;
  int32_t height = 0;
  std::shared_ptr<Camera> camera;
  MotionBlurSampleList cameraSamples;
  std::shared_ptr<TriangleList> list;
  std::vector<std::shared_ptr<Model3DRenderGroup>> groups;
  std::vector<std::shared_ptr<HalfPlane>> clipPlanes;
  LightDataMap lights;
  int32_t firstLight = 0;
  int32_t lastLight = -1;
  AlphaShadowMapTable shadowMaps;
  // Render pass 1 seeds the depth from the map stored for the model (may be
  // empty).
  const DepthMapCache* depthMaps = nullptr;
  std::shared_ptr<zytl::gl::ZyTexture> lightTexture;
  uint8_t flagA = 0;
  uint8_t flagB = 0;
  // The depth target of the depth-of-field pass; may be empty.
  std::shared_ptr<Canvas> depthOfFieldCanvas;
  int32_t quality = 2;
  int32_t sampleCount = 1;
};

// The target one sample (or one light group) draws into; see
// BeginModelTarget.
struct Model3DSampleTarget {
  // Quality 2, mode 2: the sample's canvas object, which holds the previous
  // back canvas between Begin and Accumulate.
  std::shared_ptr<Canvas> canvas;
  // Quality 3: the render buffer drawn into, and the one it replaced.
  std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> previousRenderBuffer;
  int32_t width = 0;
  int32_t height = 0;
};

// Mode 2 makes a fresh target of the current one's kind and makes it the
// drawing target; other modes report the current target's size only.
void BeginModelTarget(Renderer& renderer, int32_t mode, int32_t quality, Model3DSampleTarget& target);
// Mode 2 puts the previous target back and adds the sample onto it with
// `weight` (program 19, additive); other modes do nothing.
void AccumulateModelTarget(Renderer& renderer, int32_t mode, int32_t quality, Model3DSampleTarget& target,
                           float weight);
// Copies the stored depth into the depth attached to `frameBuffer` and
// reattaches it (nothing without a map or depth there); depth test on.
void PrefillDepthFromMap(Renderer& renderer, const std::shared_ptr<DepthMapCacheItem>& map, int32_t quality,
                         zytl::gl::ZyFrameBuffer& frameBuffer);

// Builds render items out of render groups (BuildRenderItems): groups join
// the first item they match, then every node's instance matrices are
// appended per sample.
void BuildRenderItems(Renderer& renderer, const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                      int32_t sampleCount, bool cameraCorrection, const Matrix4& inverseView,
                      const MotionBlurSampleList& cameraSamples,
                      std::vector<std::shared_ptr<Model3DRenderItem>>& items);
void AppendNodeInstances(int32_t sample, bool cameraCorrection, const Matrix4& inverseView,
                         const MotionBlurSampleList& cameraSamples, const Model3DRenderGroupNode& node,
                         Renderer& renderer, Model3DRenderItem& item);

// Some group's model has selected materials or groups.
bool HasModelSelection(const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups);
bool IsNodeSelected(const kavo::project::Model3DAsset& asset, const Model3DRenderGroupNode& node);

// Map textures of one frame by key; a key keeps the texture stored first.
struct Model3DTextureCache {
  std::unordered_map<std::wstring, std::shared_ptr<zytl::gl::ZyTexture>> textures;
  // Bytes of the textures inserted since the last clear.
  int64_t byteSize = 0;

  void Clear();
  void Insert(const std::wstring& key, const std::shared_ptr<zytl::gl::ZyTexture>& texture);
  std::shared_ptr<zytl::gl::ZyTexture> Find(const std::wstring& key) const;
};

// Decimal texts of the first batch indices, and the keys of every buffer
// made for animated geometry (each once).
struct Model3DBatchKeyTable {
  static constexpr size_t kCachedIndices = 50;
  Model3DBatchKeyTable();
  std::array<std::wstring, kCachedIndices> indexTexts;
  std::vector<std::wstring> animatedKeys;
};

// Vertices that replace a batch's own when its buffer is made, by buffer
// key (filled by whoever edits model geometry live).
struct Model3DVertexDataOverrides {
  std::unordered_map<std::wstring, std::vector<float>> vertices;
};

// prefix, batch index, "_", layer time, "_", sample index. The separator
// keeps (batch 1, 23 ms) and (batch 12, 3 ms) apart.
std::wstring MakeBatchBufferKey(const Model3DBatchKeyTable& table, const std::wstring& prefix, uint64_t batchIndex,
                                int32_t layerTime, int32_t sampleIndex);

// Binds `texture` on `unit` (GL_TEXTUREn) for the next draw and sets the
// enable uniform to 1, or sets it to 0 without a texture (false). Unit 0 is
// active afterwards and keeps its binding.
bool BindMaterialMap(const std::shared_ptr<zytl::gl::ZyTexture>& texture, int32_t enableUniform, uint32_t unit);

// True when either instance overrides a material's maps with a source other
// than the material's files: such instances never share a render item.
bool HasNonFileMapSource(const kavo::project::Model3DAssetInstance* instanceA,
                         const kavo::project::Model3DAsset* assetA,
                         const kavo::project::Model3DAssetInstance* instanceB,
                         const kavo::project::Model3DAsset* assetB);

// Drops the animated buffers of the layer's instances (keys holding an
// instance ID) from the named resource cache and the key list.
void EvictModel3DLayerResources(Model3DBatchKeyTable& table, ResourceManager* resourceManager,
                                const kavo::project::Model3DLayer& layer);

class Model3DRenderer : public AbstractModel3DDepthRenderer {
 public:
  Model3DRenderer();
  ~Model3DRenderer() override;
  Model3DRenderer(const Model3DRenderer&) = delete;
  Model3DRenderer& operator=(const Model3DRenderer&) = delete;

  // Clears the map cache and loads the maps of every material of the
  // groups' models; stops when the render is aborted.
  void PrepareMaterialMaps(Renderer& renderer, const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups);
  void LoadMaterialMaps(Renderer& renderer, const kavo::project::Model3DMaterial& material,
                        const kavo::project::Model3DMaterialOverride* override, int32_t frame);
  // The map of `kind`; with `load` false only what the cache holds.
  std::shared_ptr<zytl::gl::ZyTexture> GetMaterialMap(int32_t kind, const kavo::project::Model3DMaterial& material,
                                                      const kavo::project::Model3DMaterialOverride* override,
                                                      Renderer& renderer, bool load, int32_t frame);
  void ClearMaterialMaps() { textureCache_.Clear(); }

  // The vertex buffer of a batch, from the named resource cache or made and
  // stored there.
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> GetBatchVertexBuffer(bool isStatic, int32_t layerTime,
                                                                       const std::wstring& assetIDText,
                                                                       const std::wstring& instanceIDText,
                                                                       int32_t sampleIndex, uint64_t batchIndex,
                                                                       const kavo::project::GeometryBatch& batch,
                                                                       Renderer& renderer);

  Model3DTextureCache& TextureCache() { return textureCache_; }
  Model3DBatchKeyTable& KeyTable() { return keyTable_; }

  // --- Programs and drawing (render thread, GL context current). ---

  // The maker runs on the first call of Programs (its failures pass through
  // and it is asked again next time).
  void SetProgramMaker(Model3DProgramMaker maker) { programMaker_ = std::move(maker); }
  bool HasProgramMaker() const { return static_cast<bool>(programMaker_); }
  Model3DProgramTable& Programs();
  // The lighting object in use: the main one, or the light pass's between
  // BeginLightPass and EndLightPass (blend mode 0 there, else 1).
  std::shared_ptr<LightingShader> CurrentLighting();
  void BeginLightPass();
  void EndLightPass();
  int32_t BlendMode() const { return blendMode_; }
  void SetBlendMode(int32_t mode) { blendMode_ = mode; }
  // MaxLights of the main lighting object; 0 without one.
  int32_t MaxLights();

  // The environment whose irradiance the last light pass of a model adds;
  // empty while no environment canvas is held.
  const std::shared_ptr<EnvironmentMapRenderData>& Environment() const { return environment_; }
  void SetEnvironment(std::shared_ptr<EnvironmentMapRenderData> environment) { environment_ = std::move(environment); }

  std::vector<std::shared_ptr<Model3DRenderItem>>& Items() { return items_; }
  void RebuildItems(const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups, int32_t sampleCount,
                    bool cameraCorrection, const Matrix4& inverseView, const MotionBlurSampleList& cameraSamples,
                    Renderer& renderer);

  // Makes variant `variant` current with `data` and uploads the data's
  // camera, colour and lighting uniforms.
  void UseProgramVariant(Renderer& renderer, int32_t variant, const std::shared_ptr<Model3DShaderData>& data);
  void SetMaterialUniforms(int32_t frame, int32_t variant, Renderer& renderer,
                           const kavo::project::Model3DMaterial& material,
                           const kavo::project::Model3DMaterialOverride* override, const TextureEnvMode* layerColor,
                           const std::shared_ptr<Canvas>& reflectionCanvas);
  void ResetMaterialState(Renderer& renderer, int32_t variant, const std::shared_ptr<Canvas>& reflectionCanvas);
  // Every batch of the item for `sample`, each instance matrix one draw.
  void DrawItem(int32_t sample, Renderer& renderer, int32_t variant, const std::shared_ptr<Model3DShaderData>& data,
                Model3DRenderItem& item, bool drawOpaque, bool drawSemiTransparent, const std::wstring& namePrefix);
  void DrawBatch(int32_t sample, Renderer& renderer, int32_t variant, const std::shared_ptr<Model3DShaderData>& data,
                 Model3DRenderItem& item, uint64_t batchIndex, const kavo::project::GeometryBatch* batch,
                 const std::vector<Matrix4>& instances, bool drawOpaque, bool drawSemiTransparent,
                 const std::wstring& namePrefix);
  // Positions and texture coordinates only (depth and geometry passes);
  // locations of -1 (or 0 and below for the flag and alpha) are left out.
  // False when the render was aborted between batches.
  bool DrawItemGeometry(int32_t sample, Renderer& renderer, Model3DRenderItem& item, float alphaScale,
                        int32_t modelMatrixLocation, int32_t diffuseFlagLocation, int32_t alphaLocation,
                        float sampleWeight);
  void DrawBatchGeometry(int32_t sample, Renderer& renderer, Model3DRenderItem& item, uint64_t batchIndex,
                         const kavo::project::GeometryBatch& batch, float alphaScale, int32_t modelMatrixLocation,
                         int32_t diffuseFlagLocation, int32_t alphaLocation, float sampleWeight);
  // The user's selection in red wireframe over the model, unlit.
  void DrawSelection(Renderer& renderer, const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups);
  void DrawSelectedNode(Renderer& renderer, const Model3DRenderGroup& group, const Model3DRenderGroupNode& node,
                        bool selected, const kavo::project::Model3DMaterial& selectionMaterial);

  // --- Render passes of one model layer draw. ---

  // The entry: items, shader data, ambient occlusion, the target, the
  // passes, depth of field, accumulation. 0 done, 2 aborted.
  int32_t Render(Renderer& renderer, const Model3DRenderInputs& inputs);
  // Depth target, samples (motion blur), depth prefill, other models' depth,
  // opaque then semi-transparent batches, the light pass, the selection.
  // `multisampleDepth` (may be empty) is the quality-3 depth buffer to use.
  int32_t RenderPasses(const std::shared_ptr<Camera>& camera, int32_t quality, Renderer& renderer,
                       const std::shared_ptr<Model3DShaderData>& data, const std::shared_ptr<TriangleList>& list,
                       const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups, const DepthMapCache* depthMaps,
                       const std::shared_ptr<Canvas>& depthOfFieldCanvas, int32_t sampleCount,
                       const std::shared_ptr<zytl::gl::ZyRenderBuffer>& multisampleDepth);
  // Occlusion of the items that cast and receive it, over an eye-space
  // position/normal G-buffer; items with equal settings share one map.
  void RenderAmbientOcclusion(int32_t sample, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                              const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups, int32_t quality);
  void RenderPositionNormal(int32_t sample, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                            int32_t quality);
  void DrawItemPositionNormal(int32_t sample, Renderer& renderer, PositionNormalPass& pass, const Camera& camera,
                              Model3DRenderItem& item);
  // The items' depth into the depth textures of the maps (program A).
  void RenderShadowDepth(int32_t sample, Renderer& renderer,
                         const std::vector<std::shared_ptr<AlphaShadowMap>>& shadowMaps, int32_t quality);
  // The per-light shadow pass over the model's own visible pixels.
  void RenderLightPass(int32_t sample, Renderer& renderer, const std::shared_ptr<Model3DShaderData>& data);
  // The nearest depth over all motion-blur samples into the depth-of-field
  // canvas.
  void RenderDepthOfFieldDepth(const std::shared_ptr<Camera>& camera, Renderer& renderer,
                               const std::shared_ptr<Model3DShaderData>& data,
                               const std::shared_ptr<Canvas>& depthOfFieldCanvas, int32_t sampleCount,
                               int32_t quality, const std::shared_ptr<TriangleList>& list);
  // One environment per group, shared between groups with equal settings;
  // the last made becomes the renderer's environment. `time` is the frame
  // a source layer renders at.
  void PrepareEnvironmentMaps(int32_t time, Renderer& renderer, int32_t quality,
                              const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                              const std::shared_ptr<Camera>& camera, const DynamicReflectionsMapCache* reflections,
                              const TriangleList& list);

  // The last ambient-occlusion result (kept between the calls of one
  // light-group sequence) and how often occlusion was computed.
  const std::shared_ptr<Canvas>& AmbientOcclusionCanvas() const { return aoCanvas_; }
  int64_t AmbientOcclusionRuns() const { return aoRuns_; }

  // --- Geometry passes. ---

  // New makers drop the programs made by the old ones.
  void SetGeometryProgramMakers(Model3DGeometryProgramMakers makers);
  const Model3DDepthProgram& DepthProgramA();
  const Model3DDepthProgram& DepthProgramB();
  const Model3DClipPlaneProgram& ClipPlaneProgram();

  // The groups' depth, colour writes off (the depth test's seeds and
  // pre-pass). Quality 3 draws into `depthRenderBuffer` through the
  // multisample framebuffer, other qualities into `depthTexture`.
  void RenderDepth(int32_t sampleCount, const std::shared_ptr<Camera>& camera, const MotionBlurSampleList& samples,
                   Renderer& renderer, const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                   int32_t quality, const std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                   const std::shared_ptr<zytl::gl::ZyRenderBuffer>& depthRenderBuffer,
                   const std::shared_ptr<zytl::gl::ZyRenderBuffer>& colourRenderBuffer, uint32_t depthFunction,
                   bool clearFirst, bool useProgramB, float programBValue);
  // The depth test's entry: the groups of the list's model material (none
  // when its material offers none).
  void RenderDepth(int32_t sampleCount, const std::shared_ptr<Camera>& camera, const MotionBlurSampleList& samples,
                   Renderer& renderer, const std::shared_ptr<TriangleList>& modelList, int32_t quality,
                   const std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                   const std::shared_ptr<zytl::gl::ZyRenderBuffer>& depthRenderBuffer,
                   const std::shared_ptr<zytl::gl::ZyRenderBuffer>& colourRenderBuffer, uint32_t depthFunction,
                   bool clearFirst, bool useProgramB, float programBValue) override;
  // With the caller's program current: every sample of every item, alpha
  // scaled by 1/n under motion blur. Stops at an abort.
  void DrawGroupsGeometry(Renderer& renderer, const MotionBlurSampleList& samples, int32_t sampleCount,
                          const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                          const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups, float alphaScale,
                          int32_t modelMatrixLocation, int32_t diffuseFlagLocation, int32_t samplerLocation,
                          int32_t alphaLocation);
  // The model through the clip-plane program into the back canvas.
  void RenderClipPlanePass(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                           const MotionBlurSampleList& samples, int32_t sampleCount,
                           const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups,
                           const std::vector<std::shared_ptr<HalfPlane>>& clipPlanes);
  // Uploads the planes in eye space to the clip-plane program (current).
  void SetClipPlanes(const Camera& camera, const std::vector<std::shared_ptr<HalfPlane>>& clipPlanes);

 private:
  std::shared_ptr<zytl::gl::ZyTexture> LoadLayerMap(Renderer& renderer, const std::wstring& key,
                                                    const kavo::project::Model3DMaterialOverride& override,
                                                    int32_t kind, int32_t frame);

  // The material of batch `index` of the asset; a default one for an index
  // outside the asset's materials.
  const kavo::project::Model3DMaterial& MaterialAt(const kavo::project::Model3DAsset& asset, int index);
  void PointAttributes(bool withNormalAndTangent) const;

  Model3DTextureCache textureCache_;
  Model3DBatchKeyTable keyTable_;
  Model3DProgramMaker programMaker_;
  std::unique_ptr<Model3DProgramTable> programs_;
  bool lightPass_ = false;
  int32_t blendMode_ = 1;
  std::shared_ptr<EnvironmentMapRenderData> environment_;
  std::vector<std::shared_ptr<Model3DRenderItem>> items_;
  std::shared_ptr<kavo::project::Model3DMaterial> defaultMaterial_;

  // Frees the G-buffer targets made during an entry call.
  void ReleaseTargets();
  // Scratch framebuffers of the quality-3 resolves.
  zytl::gl::ZyFrameBuffer& ResolveDrawFrameBuffer();
  zytl::gl::ZyFrameBuffer& ResolveReadFrameBuffer();

  Model3DGeometryProgramMakers geometryMakers_;
  std::unique_ptr<Model3DDepthProgram> depthA_;
  std::unique_ptr<Model3DDepthProgram> depthB_;
  std::unique_ptr<Model3DClipPlaneProgram> clipPlane_;
  std::shared_ptr<Canvas> aoCanvas_;
  int64_t aoRuns_ = 0;
  // Samples of the entry's items.
  int32_t entrySamples_ = 1;
  std::shared_ptr<Canvas> positionCanvas_;
  std::shared_ptr<Canvas> normalCanvas_;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> positionRenderBuffer_;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> normalRenderBuffer_;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> gBufferDepthRenderBuffer_;
  std::shared_ptr<zytl::gl::ZyTexture> gBufferDepthTexture_;
  std::shared_ptr<zytl::gl::ZyFrameBuffer> resolveDraw_;
  std::shared_ptr<zytl::gl::ZyFrameBuffer> resolveRead_;
};

}  // namespace kavo::lumo::lib
