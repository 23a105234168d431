/*
 * Keeps the model drawer's GPU caches: a per-frame table of material map textures, and vertex
 * buffers of geometry batches stored in the renderer's named resource cache. PrepareMaterialMaps
 * clears the map table and walks every material of every group through GetMaterialMap.
 * GetMaterialMap picks each map's source from the instance's override: the material's file
 * (embedded or on disk), another layer rendered into a pooled texture by LoadLayerMap, or nothing.
 * Batch buffers are keyed by an ID text, batch index, layer time and sample, and animated keys are
 * listed in the key table so EvictModel3DLayerResources can drop them. BindMaterialMap binds a
 * cached map for a draw.
 */
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"

#include <GL/glew.h>

#include <algorithm>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/images/PixelData.h"
#include "modules/lumo/lumolib/images/TextureCacheKey.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/layers/Model3DLayer.h"

namespace kavo::lumo::lib {

using namespace kavo::project;

// Only the table's references are dropped; byteSize restarts at 0 so it counts bytes inserted
// since this clear.
void Model3DTextureCache::Clear() {
  textures.clear();
  textures.rehash(8);
  byteSize = 0;
}

void Model3DTextureCache::Insert(const std::wstring& key, const std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  if (!texture) return;
  // emplace keeps an existing entry and returns false, so a duplicate key neither replaces the
  // stored texture nor counts its bytes twice.
  if (textures.emplace(key, texture).second) byteSize += texture->ByteSize();
}

std::shared_ptr<zytl::gl::ZyTexture> Model3DTextureCache::Find(const std::wstring& key) const {
  const auto found = textures.find(key);
  // A missing key gives nullptr, which GetMaterialMap takes as not loaded yet.
  return found == textures.end() ? nullptr : found->second;
}

Model3DBatchKeyTable::Model3DBatchKeyTable() {
  // Precomputes the texts "0" to "49" so MakeBatchBufferKey skips to_wstring for small batch
  // indices.
  for (size_t i = 0; i < kCachedIndices; ++i) indexTexts[i] = std::to_wstring(i);
}

std::wstring MakeBatchBufferKey(const Model3DBatchKeyTable& table, const std::wstring& prefix, uint64_t batchIndex,
                                int32_t layerTime, int32_t sampleIndex) {
  // Example: prefix "P", batch 3, layer time 40, sample 1 gives "P3_40_1"; static buffers pass 0
  // and 0, giving "P3_0_0".
  std::wstring key = prefix;
  // Indices of 50 and up are formatted on the spot; the text is the same either way.
  if (batchIndex < Model3DBatchKeyTable::kCachedIndices)
    key += table.indexTexts[static_cast<size_t>(batchIndex)];
  else
    key += std::to_wstring(batchIndex);
  key += L'_';
  key += std::to_wstring(layerTime);
  key += L'_';
  key += std::to_wstring(sampleIndex);
  return key;
}

bool BindMaterialMap(const std::shared_ptr<zytl::gl::ZyTexture>& texture, int32_t enableUniform, uint32_t unit) {
  GLint unitZeroBinding = 0;
  // For a unit other than 0, unit 0's current 2D binding is read first so it can be bound there
  // again below.
  if (unit != GL_TEXTURE0) {
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitZeroBinding);
  }
  // Without a texture the map is switched off through the enable uniform; glUniform acts on the
  // program in use, so the caller must have it current.
  if (!texture) {
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(enableUniform, 0);
    return false;
  }
  if (unit != GL_TEXTURE0 && unitZeroBinding > 0) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(unitZeroBinding));
  glUniform1i(enableUniform, 1);
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  // Trilinear filtering only when mipmaps exist and are valid; a mipmap min filter without a
  // complete mip chain would leave the texture incomplete for sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  texture->hasMipmaps && texture->mipmapsValid ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Repeat wrapping lets texture coordinates outside 0..1 tile the map.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glActiveTexture(GL_TEXTURE0);
  return true;
}

namespace {

// The map sources are read in this order.
constexpr int kMapsInOrder[Model3DMaterial::kTextureMapCount] = {Model3DMaterial::DiffuseMap,
                                                                 Model3DMaterial::SpecularMap,
                                                                 Model3DMaterial::NormalMap, Model3DMaterial::BumpMap};

// True when an override of an override-enabled material sets any of the four maps to None or
// Layer; overrides pair with materials by index, and extras on either side are ignored.
bool OverridesWithNonFileSource(const Model3DAssetInstance* instance, const Model3DAsset* asset) {
  if (!instance || !asset) return false;
  const auto overrides = instance->MaterialOverrides();
  const auto& materials = asset->Materials();
  for (size_t j = 0; j < overrides.size() && j < materials.size(); ++j) {
    // Null entries and materials without OverrideMaterial are skipped, matching GetMaterialMap,
    // which reads no override for them.
    if (!overrides[j] || !materials[j] || !materials[j]->OverrideMaterial()) continue;
    for (int map : kMapsInOrder) {
      const int source = overrides[j]->MapSource(map);
      if (source == Model3DMaterialOverride::None || source == Model3DMaterialOverride::Layer) return true;
    }
  }
  return false;
}

}  // namespace

bool HasNonFileMapSource(const Model3DAssetInstance* instanceA, const Model3DAsset* assetA,
                         const Model3DAssetInstance* instanceB, const Model3DAsset* assetB) {
  return OverridesWithNonFileSource(instanceA, assetA) || OverridesWithNonFileSource(instanceB, assetB);
}

void EvictModel3DLayerResources(Model3DBatchKeyTable& table, ResourceManager* resourceManager,
                                const Model3DLayer& layer) {
  // Without a resource manager, or when its own cache is not a NamedResourceCache, only the key
  // list is trimmed.
  const auto cache = resourceManager ? std::dynamic_pointer_cast<NamedResourceCache>(resourceManager->OwnCache())
                                     : nullptr;
  for (const auto& instance : layer.Model3DAssetInstances()) {
    const std::wstring id = instance->ID().ToWString();
    // The cache takes its own lock; holding it here would deadlock.
    if (cache) cache->RemoveMatching(id);
    // Animated keys begin with the instance ID text (see GetBatchVertexBuffer), so any key
    // containing it is dropped.
    auto& keys = table.animatedKeys;
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [&](const std::wstring& key) { return key.find(id) != std::wstring::npos; }),
               keys.end());
  }
}

void Model3DRenderer::PrepareMaterialMaps(Renderer& renderer,
                                          const std::vector<std::shared_ptr<Model3DRenderGroup>>& groups) {
  // Clearing first means maps of earlier frames never carry over; every map is looked up afresh
  // for these groups.
  textureCache_.Clear();
  for (const auto& group : groups) {
    if (!group) continue;
    const auto model = group->asset.lock();
    if (!model) continue;
    const auto instance = group->instance.lock();
    // No live instance means no overrides, so its materials read their own files.
    const auto overrides = instance ? instance->MaterialOverrides() : std::vector<std::shared_ptr<Model3DMaterialOverride>>();
    const auto& materials = model->Materials();
    for (size_t j = 0; j < materials.size(); ++j) {
      // The abort check runs per material; maps loaded before it stay cached.
      if (renderer.IsRenderAborted()) return;
      if (!materials[j]) continue;
      // Overrides pair with materials by index; a material past the end has none.
      const Model3DMaterialOverride* override = j < overrides.size() ? overrides[j].get() : nullptr;
      LoadMaterialMaps(renderer, *materials[j], override, group->frame);
    }
  }
}

void Model3DRenderer::LoadMaterialMaps(Renderer& renderer, const Model3DMaterial& material,
                                       const Model3DMaterialOverride* override, int32_t frame) {
  // Loads all four kinds with load set; the results are dropped because only filling the cache
  // matters here.
  for (int kind : {Model3DMaterial::DiffuseMap, Model3DMaterial::SpecularMap, Model3DMaterial::NormalMap,
                   Model3DMaterial::BumpMap})
    GetMaterialMap(kind, material, override, renderer, true, frame);
}

std::shared_ptr<zytl::gl::ZyTexture> Model3DRenderer::GetMaterialMap(int32_t kind, const Model3DMaterial& material,
                                                                     const Model3DMaterialOverride* override,
                                                                     Renderer& renderer, bool load, int32_t frame) {
  // File is the default; the override's source is read only when the material enables overriding.
  int source = Model3DMaterialOverride::File;
  if (override && material.OverrideMaterial()) source = override->MapSource(kind);
  if (source == Model3DMaterialOverride::File) {
    const std::wstring path = material.TextureMapFilename(kind);
    if (path.empty()) return nullptr;
    ImageTextureOptions options;
    // A bump map is loaded as a normal map with strength 1 when the renderer's bump maps are off.
    options.normalMap = kind == Model3DMaterial::BumpMap && !renderer.BumpMapsEnabled();
    options.normalStrength = 1.0f;
    options.modelTexture = true;
    // The key folds in the path and the options, so one file loaded as a bump map and as a plain
    // map gets two entries.
    const std::wstring key = BuildTextureCacheKey(path, options, PixelFormat_Byte, false);
    auto texture = textureCache_.Find(key);
    // With load false a miss returns nullptr without loading anything.
    if (texture || !load) return texture;
    // Drawn with GL's row order: texture coordinates of model files start at the bottom row.
    // A map the model file carries is keyed by the model file and its index there.
    std::shared_ptr<ImageAsset> embedded = material.EmbeddedMap(kind);
    const bool loaded = embedded ? renderer.LoadImageAssetTexture(embedded, true, texture, options, false, path, true)
                                 : renderer.GetTextureFromFile(path, true, texture, options, false, true);
    // Failed loads are not cached, so the next call tries again.
    if (loaded && texture) textureCache_.Insert(key, texture);
    return texture;
  }
  if (source == Model3DMaterialOverride::Layer) {
    // Layer maps are keyed by the layer ID alone, without the frame, so two overrides using one
    // layer at different frames share whichever is made first this frame.
    const zytl::ZyID layer = override->LayerID(kind);
    if (layer.IsNull()) return nullptr;
    const std::wstring key = layer.ToWString();
    auto texture = textureCache_.Find(key);
    if (!texture && load) texture = LoadLayerMap(renderer, key, *override, kind, frame);
    return texture;
  }
  // A None source, or any other value, gives no map.
  return nullptr;
}

std::shared_ptr<zytl::gl::ZyTexture> Model3DRenderer::LoadLayerMap(Renderer& renderer, const std::wstring& key,
                                                                   const Model3DMaterialOverride& override,
                                                                   int32_t kind, int32_t frame) {
  const auto& surface = renderer.Surface();
  // Both the surface and the shader state are needed to copy the layer's texture into a canvas
  // texture.
  if (!surface || !renderer.ShaderStateRef()) return nullptr;
  const zytl::ZyID layer = override.LayerID(kind);
  const int32_t quality = renderer.Settings().qualityIndex;
  surface->Bind();
  // Rendering another layer may change them.
  const MotionBlurRenderer motionBlur = *renderer.MotionBlur();
  const Fog fog = *renderer.FogRef();
  tagKavoTexture rendered{};
  // Every texture the requests reserve (the blank ones of failed requests
  // too) is released, whatever happens after; what others reserved stays.
  std::vector<uint32_t> reserved;
  auto release = [&] {
    if (renderer.GetResourceManager())
      for (uint32_t name : reserved) renderer.GetResourceManager()->ClearReservedTexture(name);
    reserved.clear();
  };
  std::shared_ptr<zytl::gl::ZyTexture> made;
  try {
    int32_t result = 0;
    {
      // The log records texture names reserved while it is in scope; TakeNames hands them to
      // reserved for release below.
      Renderer::ReservationLog log(renderer);
      // The layer is tried in the current composition first; a nonzero result retries with
      // GetLayerTexture on a fresh record.
      result = renderer.GetLayerTextureInCurrentComposition(layer, frame, false, quality, 0, &rendered);
      if (result != 0) {
        rendered = tagKavoTexture{};
        result = renderer.GetLayerTexture(layer, false, frame, quality, 1, zytl::ZyID(), &rendered, false);
      }
      reserved = log.TakeNames();
    }
    surface->Unbind(false);
    renderer.SetMotionBlurRenderer(motionBlur);
    renderer.SetFog(fog);
    // The content size is used when positive, else the allocated size; content 0 with 512
    // allocated gives 512.
    const int32_t width = rendered.contentWidth > 0 ? rendered.contentWidth : rendered.allocatedWidth;
    const int32_t height = rendered.contentHeight > 0 ? rendered.contentHeight : rendered.allocatedHeight;
    // The rendered texture's reservation is released below, so its pixels are copied into a pool
    // texture that the cache keeps.
    if (result == 0 && rendered.name != 0 && width > 0 && height > 0 && renderer.GetResourcePool()) {
      made = renderer.GetResourcePool()->GetTexture(width, height, static_cast<uint32_t>(rendered.internalFormat),
                                                    SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
      if (made) {
        DrawPluginTextureIntoCanvas(renderer.Settings().linearColor, static_cast<uint32_t>(width),
                                    static_cast<uint32_t>(height), static_cast<uint32_t>(width),
                                    static_cast<uint32_t>(height), quality, made, rendered, *surface->FrameBuffer(),
                                    *renderer.ShaderStateRef(), kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f), zytl::matl::ZyMatrix<4, 4, float>());
        // Mipmaps here let BindMaterialMap choose trilinear filtering.
        if (renderer.MipmapsEnabled()) made->GenerateMipmaps();
      }
    }
  } catch (...) {
    // Reserved names are released on the way out, then the error passes on.
    release();
    throw;
  }
  release();
  // Only a made texture is cached; a failure is retried on the next lookup.
  if (made) textureCache_.Insert(key, made);
  return made;
}

std::shared_ptr<zytl::gl::ZyVertexBufferObject> Model3DRenderer::GetBatchVertexBuffer(
    bool isStatic, int32_t layerTime, const std::wstring& assetIDText, const std::wstring& instanceIDText,
    int32_t sampleIndex, uint64_t batchIndex, const GeometryBatch& batch, Renderer& renderer) {
  // Static batches use the asset ID with time and sample 0, so every instance shares one buffer;
  // animated ones use the instance ID, layer time and sample.
  const std::wstring key = isStatic ? MakeBatchBufferKey(keyTable_, assetIDText, batchIndex, 0, 0)
                                    : MakeBatchBufferKey(keyTable_, instanceIDText, batchIndex, layerTime, sampleIndex);
  const auto cache = renderer.GetNamedResourceCache();
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> buffer;
  // A cache hit returns before the vertex overrides are read, so an override added later applies
  // only once the cached buffer is evicted.
  if (cache && cache->Find(key, buffer)) return buffer;
  const auto& pool = renderer.GetResourcePool();
  if (!pool) return nullptr;
  bool made = false;
  if (const auto& overrides = renderer.VertexDataOverrides()) {
    const auto found = overrides->vertices.find(key);
    if (found != overrides->vertices.end()) {
      // Byte count is floats times four bytes with 4-byte float; 300 floats give 1200 bytes.
      buffer = pool->GetVertexBufferObject(static_cast<int64_t>(found->second.size() * sizeof(float)),
                                           found->second.data());
      made = true;
    }
  }
  if (!made)
    buffer = pool->GetVertexBufferObject(static_cast<int64_t>(batch.FloatData().size() * sizeof(float)),
                                         batch.FloatData().data());
  // Without a named cache the buffer is not stored and is made again on every call.
  if (buffer && cache) cache->Insert(key, buffer);
  if (!isStatic) {
    auto& keys = keyTable_.animatedKeys;
    // A key already in the list by substring match is not added again.
    const bool listed = std::any_of(keys.begin(), keys.end(),
                                    [&](const std::wstring& listedKey) { return listedKey.find(key) != std::wstring::npos; });
    if (!listed) keys.push_back(key);
  }
  return buffer;
}

}  // namespace kavo::lumo::lib
