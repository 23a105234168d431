#pragma once
// The renderer's model drawer, as far as its GPU caches go: the maps of the
// model materials drawn this frame (from the model's files, from other
// layers, or switched off by an instance's overrides) and the vertex buffers
// of model batches in the renderer's named resource cache, shared by every
// instance of a static model and made per layer time and sample for
// animated geometry.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zytl::gl {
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

class Renderer;
class ResourceManager;
struct Model3DRenderGroup;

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

 private:
  std::shared_ptr<zytl::gl::ZyTexture> LoadLayerMap(Renderer& renderer, const std::wstring& key,
                                                    const kavo::project::Model3DMaterialOverride& override,
                                                    int32_t kind, int32_t frame);

  Model3DTextureCache textureCache_;
  Model3DBatchKeyTable keyTable_;
};

}  // namespace kavo::lumo::lib
