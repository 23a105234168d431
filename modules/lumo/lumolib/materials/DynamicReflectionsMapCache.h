#pragma once
// A composition's dynamic reflection maps for one frame, by receiver key:
// cube maps seen from the centre of a reflecting model and planar maps seen
// through the camera mirrored about a receiving plane. The reflection
// pre-pass fills it; the frame render empties it before that pass; models
// and text boxes look their maps up under the same keys.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace zytl::gl {
class ZyCubeTexture;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class ResourceManager;
class ResourcePool;
class TriangleList;

enum DynamicReflectionsMapKind : int32_t {
  DynamicReflectionsMap_Cube = 0,
  DynamicReflectionsMap_Planar = 1,
};

class AbstractDynamicReflectionsMap {
 public:
  explicit AbstractDynamicReflectionsMap(int32_t kind) : kind(kind) {}
  virtual ~AbstractDynamicReflectionsMap();

  const int32_t kind;
};

class DynamicReflectionsCubeMap : public AbstractDynamicReflectionsMap {
 public:
  DynamicReflectionsCubeMap() : AbstractDynamicReflectionsMap(DynamicReflectionsMap_Cube) {}

  std::shared_ptr<zytl::gl::ZyCubeTexture> texture;
  std::shared_ptr<TriangleList> receiver;
  // Edge of every face in pixels and the faces' internal format.
  int32_t size = 0;
  uint32_t internalFormat = 0;
};

class DynamicReflectionsPlanarMap : public AbstractDynamicReflectionsMap {
 public:
  DynamicReflectionsPlanarMap() : AbstractDynamicReflectionsMap(DynamicReflectionsMap_Planar) {}

  // A pool texture; it goes back to the pool with the last holder.
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  // Carries the mirror plane (its generator's centre and normal).
  std::shared_ptr<TriangleList> receiver;
};

class DynamicReflectionsMapCache : public AbstractResourceCache {
 public:
  static constexpr int32_t kLimitMiB = 100;

  // `cubeSize`: the edge of every cube map (the settings' reflection-map
  // size over the quality divisor). Planar maps come from `pool`.
  DynamicReflectionsMapCache(std::weak_ptr<ResourceManager> resources, int32_t cubeSize,
                             std::weak_ptr<ResourcePool> pool = {});
  ~DynamicReflectionsMapCache() override;
  DynamicReflectionsMapCache(const DynamicReflectionsMapCache&) = delete;
  DynamicReflectionsMapCache& operator=(const DynamicReflectionsMapCache&) = delete;

  void Usage(int64_t& usedBytes, int64_t& limitBytes) override;
  void SetLimit(int32_t limitMiB) override;
  // Forgets every map (holders keep theirs) and counts 0 bytes.
  void Clear() override;

  // The map under `key`; otherwise a new cube of cubeSize per face in
  // `internalFormat` (GL_RGBA takes bytes, other formats floats), stored
  // with `receiver`. Counts 4, 8 or 16 bytes per texel per face for
  // GL_RGBA, GL_RGBA16F and GL_RGBA32F, nothing for other formats. Empty
  // when the key holds a planar map.
  std::shared_ptr<DynamicReflectionsCubeMap> GetCubeMap(const std::shared_ptr<TriangleList>& receiver,
                                                        const std::wstring& key, uint32_t internalFormat);
  // The map under `key`; otherwise a pool texture of width x height,
  // stored with `receiver`. Throws std::runtime_error when there is no pool
  // or it gives nothing; empty when the key holds a cube map.
  std::shared_ptr<DynamicReflectionsPlanarMap> GetPlanarMap(int32_t width, int32_t height,
                                                            const std::shared_ptr<TriangleList>& receiver,
                                                            const std::wstring& key, uint32_t internalFormat);
  // Empty unless the key holds a planar map.
  std::shared_ptr<DynamicReflectionsPlanarMap> FindPlanarMap(const std::wstring& key) const;
  // Either kind; empty when absent.
  std::shared_ptr<AbstractDynamicReflectionsMap> FindMap(const std::wstring& key) const;
  bool Contains(const std::wstring& key) const { return FindMap(key) != nullptr; }
  size_t MapCount() const;

  int32_t CubeSize() const { return cubeSize_; }
  int32_t MapSize() const { return cubeSize_; }
  std::shared_ptr<ResourceManager> Resources() const { return resources_.lock(); }

  // Bytes per texel of one face in `internalFormat`, as the cache counts them.
  static int32_t CubeTexelBytes(uint32_t internalFormat);

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<ResourceManager> resources_;
  std::weak_ptr<ResourcePool> pool_;
  int32_t cubeSize_;
  std::unordered_map<std::wstring, std::shared_ptr<AbstractDynamicReflectionsMap>> maps_;
};

}  // namespace kavo::lumo::lib
