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

namespace zytl::gl {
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

class Canvas;
class EnvironmentMapRenderData;
class LightingShader;
class Model3DShaderData;
class Renderer;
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

class Model3DRenderer {
 public:
  Model3DRenderer() = default;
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
};

}  // namespace kavo::lumo::lib
