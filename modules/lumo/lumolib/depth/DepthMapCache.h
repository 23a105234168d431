#pragma once
// The composition's cache of stored layer depth (DepthMapCacheItem) and of
// the layers' depth-map canvases, both by the lists' keys. Its bytes are those of the buffers of the items it holds, so
// the resource manager's budget sees them. Any thread may ask its usage or
// clear it; the GL work of filling items stays on the render thread.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace kavo::lumo::lib {

class Canvas;
class Renderer;

// A layer map canvas: an RGBA8 pool texture exactly the size of the
// surface's back-canvas texture, sized like the back canvas at `quality`.
// The active texture stays bound on unit 0. Render thread.
std::shared_ptr<Canvas> MakeLayerMapCanvas(Renderer& renderer, int32_t quality);

class DepthMapCache : public AbstractResourceCache {
 public:
  static constexpr int32_t kLimitMiB = 100;

  DepthMapCache();
  ~DepthMapCache() override;

  void Usage(int64_t& usedBytes, int64_t& limitBytes) override;
  void SetLimit(int32_t limitMiB) override;
  // Forgets every item (holders keep theirs) and counts 0 bytes.
  void Clear() override;

  // The item stored under the list's key, made empty with the list as its
  // owner when there is none. A shared copy: the manager may clear the map
  // from another thread at any time.
  std::shared_ptr<DepthMapCacheItem> GetOrCreateItem(const std::shared_ptr<TriangleList>& list);
  // The item under prefix + suffix, or empty.
  std::shared_ptr<DepthMapCacheItem> Find(const std::wstring& prefix, const std::wstring& suffix) const;
  // Gives `item` its buffers. While the cache holds the item its bytes count
  // (those of the buffers replaced no longer do).
  void FillItem(const std::shared_ptr<DepthMapCacheItem>& item,
                std::shared_ptr<zytl::gl::ZyRenderBuffer> depthRenderBuffer,
                std::shared_ptr<zytl::gl::ZyTexture> depthTexture);
  size_t ItemCount() const;

  // The list's depth-map canvas, made when missing: a pooled texture of the
  // surface's back-canvas size, sized like the back canvas at `quality`.
  // Its bytes count once however often it is asked for. Render thread.
  std::shared_ptr<Canvas> GetDepthMap(Renderer& renderer, const std::shared_ptr<TriangleList>& list, int32_t quality);
  size_t DepthMapCount() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::wstring, std::shared_ptr<DepthMapCacheItem>> items_;
  std::unordered_map<std::wstring, std::shared_ptr<Canvas>> depthMaps_;
};

}  // namespace kavo::lumo::lib
