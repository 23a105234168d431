/*
 * Keeps a composition's reflection maps for one frame in a keyed map behind one mutex, and counts
 * their bytes against a limit of kLimitMiB MiB. GetCubeMap and GetPlanarMap first look the key up
 * through FindMap and return what is stored, cast to the requested kind. Otherwise they create a
 * cube texture of cubeSize per face, or take a texture from the resource pool, then store it and
 * add its bytes. Clear drops every entry and resets the count, while holders of a returned map
 * keep it alive.
 */
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"

#include <GL/glew.h>

#include <stdexcept>

#include "foundation/gl/ZyCubeTexture.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo::lib {

AbstractDynamicReflectionsMap::~AbstractDynamicReflectionsMap() = default;

DynamicReflectionsMapCache::DynamicReflectionsMapCache(std::weak_ptr<ResourceManager> resources, int32_t cubeSize,
                                                       std::weak_ptr<ResourcePool> pool)
    : resources_(std::move(resources)), pool_(std::move(pool)), cubeSize_(cubeSize) {
  // limitBytes_ belongs to the base cache; SetLimit can change it later under the same mutex.
  limitBytes_ = kLimitMiB * kMiB;
  maps_.rehash(8);
}

DynamicReflectionsMapCache::~DynamicReflectionsMapCache() = default;

// The lock keeps the base class's byte counters consistent with the inserts in GetCubeMap and
// GetPlanarMap, which add to usedBytes_ under this mutex.
void DynamicReflectionsMapCache::Usage(int64_t& usedBytes, int64_t& limitBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::Usage(usedBytes, limitBytes);
}

void DynamicReflectionsMapCache::SetLimit(int32_t limitMiB) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::SetLimit(limitMiB);
}

void DynamicReflectionsMapCache::Clear() {
  // Textures are released outside the lock.
  std::unordered_map<std::wstring, std::shared_ptr<AbstractDynamicReflectionsMap>> dropped;
  // The guard is declared after `dropped`, so it unlocks first and the swapped-out maps are
  // destroyed only after the mutex is free.
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(maps_);
  maps_.rehash(8);
  usedBytes_ = 0;
}

int32_t DynamicReflectionsMapCache::CubeTexelBytes(uint32_t internalFormat) {
  switch (internalFormat) {
    case GL_RGBA:
      return 4;
    case GL_RGBA16F:
      return 8;
    case GL_RGBA32F:
      return 16;
    default:
      return 0;
  }
}

std::shared_ptr<DynamicReflectionsCubeMap> DynamicReflectionsMapCache::GetCubeMap(
    const std::shared_ptr<TriangleList>& receiver, const std::wstring& key, uint32_t internalFormat) {
  if (const auto found = FindMap(key)) return std::dynamic_pointer_cast<DynamicReflectionsCubeMap>(found);
  const int32_t size = cubeSize_;
  // Null face data makes the cube allocate its six faces without uploading any pixels.
  const void* const faces[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  const uint32_t type = internalFormat == GL_RGBA ? GL_UNSIGNED_BYTE : GL_FLOAT;
  auto map = std::make_shared<DynamicReflectionsCubeMap>();
  map->texture = std::make_shared<zytl::gl::ZyCubeTexture>(
      zytl::gl::ZyCubeTexture::Create(internalFormat, size, GL_RGBA, type, faces, GL_LINEAR));
  map->receiver = receiver;
  map->size = size;
  map->internalFormat = internalFormat;
  // The first factor is widened to 64 bits, so the whole product is too; for example, 256 per face
  // in GL_RGBA16F counts 256*256*8*6 = 3,145,728 bytes.
  const int64_t bytes = int64_t{size} * size * CubeTexelBytes(internalFormat) * 6;
  // The lock is taken only for the insert, after the texture already exists.
  std::lock_guard<std::mutex> lock(mutex_);
  maps_[key] = map;
  usedBytes_ += bytes;
  return map;
}

std::shared_ptr<DynamicReflectionsPlanarMap> DynamicReflectionsMapCache::GetPlanarMap(
    int32_t width, int32_t height, const std::shared_ptr<TriangleList>& receiver, const std::wstring& key,
    uint32_t internalFormat) {
  if (const auto found = FindMap(key)) return std::dynamic_pointer_cast<DynamicReflectionsPlanarMap>(found);
  // The pool is held weakly; once it has expired, no planar map can be made.
  const auto pool = pool_.lock();
  if (!pool) throw std::runtime_error("The reflection maps have no resource pool");
  const uint32_t type = internalFormat == GL_RGBA ? GL_UNSIGNED_BYTE : GL_FLOAT;
  auto map = std::make_shared<DynamicReflectionsPlanarMap>();
  // SizeMode_Exact asks the pool for exactly width x height.
  map->texture = TakePooledTexture(pool.get(), width, height, internalFormat, SizeMode_Exact, GL_RGBA, type);
  if (!map->texture) throw std::runtime_error("The resource pool gave no texture for a reflection map");
  map->receiver = receiver;
  // The count comes from the texture's own size, since a pooled texture's bytes are not computed
  // here as the cube's are.
  const int64_t bytes = map->texture->ByteSize();
  std::lock_guard<std::mutex> lock(mutex_);
  maps_[key] = map;
  usedBytes_ += bytes;
  return map;
}

std::shared_ptr<DynamicReflectionsPlanarMap> DynamicReflectionsMapCache::FindPlanarMap(const std::wstring& key) const {
  const auto found = FindMap(key);
  // The kind tag, set by each subclass constructor, stands in for a dynamic cast before the static
  // cast.
  if (!found || found->kind != DynamicReflectionsMap_Planar) return nullptr;
  return std::static_pointer_cast<DynamicReflectionsPlanarMap>(found);
}

std::shared_ptr<AbstractDynamicReflectionsMap> DynamicReflectionsMapCache::FindMap(const std::wstring& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = maps_.find(key);
  // A copy of the shared pointer is returned, so the caller keeps the map even after Clear.
  return found != maps_.end() ? found->second : nullptr;
}

size_t DynamicReflectionsMapCache::MapCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maps_.size();
}

}  // namespace kavo::lumo::lib
