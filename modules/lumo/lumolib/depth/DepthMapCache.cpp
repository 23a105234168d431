/*
 * Keeps two maps under one mutex, both keyed by DepthMapKey: items of stored layer depth, and
 * layer depth-map canvases. The byte count follows what the maps hold. An empty new item costs
 * nothing, FillItem moves the count by the buffer change only while the map still holds that item,
 * and GetDepthMap adds a canvas's texture bytes once, when it is stored. Clear swaps both maps out
 * under the lock and zeroes the count, so the buffers drop after unlocking.
 */
#include "modules/lumo/lumolib/depth/DepthMapCache.h"

#include <GL/glew.h>

#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"

namespace kavo::lumo::lib {

namespace {

// Sums the sizes of whichever depth buffers the item has; an unfilled item counts 0.
int64_t BytesOf(const DepthMapCacheItem& item) {
  int64_t bytes = 0;
  if (item.depthTexture) bytes += item.depthTexture->ByteSize();
  if (const auto& rb = item.depthRenderBuffer)
    bytes += zytl::gl::ResourceByteSize(rb->width, rb->height, rb->internalFormat, rb->mode);
  return bytes;
}

}  // namespace

// There is no separator, so Find's prefix + suffix matches this key whenever the two parts join to
// the same text.
std::wstring DepthMapKey(const TriangleList& list) { return list.Name() + list.LayerID().ToWString(); }

DepthMapCache::DepthMapCache() { limitBytes_ = kLimitMiB * kMiB; }

DepthMapCache::~DepthMapCache() = default;

// Locked because the manager may ask from any thread while the render thread changes usedBytes_.
void DepthMapCache::Usage(int64_t& usedBytes, int64_t& limitBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::Usage(usedBytes, limitBytes);
}

void DepthMapCache::SetLimit(int32_t limitMiB) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::SetLimit(limitMiB);
}

void DepthMapCache::Clear() {
  std::unordered_map<std::wstring, std::shared_ptr<DepthMapCacheItem>> dropped;
  std::unordered_map<std::wstring, std::shared_ptr<Canvas>> droppedMaps;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(items_);
    droppedMaps.swap(depthMaps_);
    usedBytes_ = 0;
  }
  // The buffers go back to the pool outside the lock.
}

// operator[] inserts an empty slot for a new key. A second call with the same key returns the same
// item and keeps the first list as its owner. The new item adds no bytes until FillItem.
std::shared_ptr<DepthMapCacheItem> DepthMapCache::GetOrCreateItem(const std::shared_ptr<TriangleList>& list) {
  std::wstring key = DepthMapKey(*list);
  std::lock_guard<std::mutex> lock(mutex_);
  std::shared_ptr<DepthMapCacheItem>& slot = items_[std::move(key)];
  if (!slot) {
    slot = std::make_shared<DepthMapCacheItem>();
    slot->owner = list;
  }
  return slot;
}

std::shared_ptr<DepthMapCacheItem> DepthMapCache::Find(const std::wstring& prefix, const std::wstring& suffix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = items_.find(prefix + suffix);
  return it == items_.end() ? nullptr : it->second;
}

// `replaced` is declared before the lock guard, so the old buffers are destroyed after unlocking.
// `held` is true only when the owner's key still maps to this very item; after a Clear, the bytes
// stay untouched. Example: a held item whose 8 MiB texture becomes a 4 MiB one lowers the count by
// 8 MiB, then raises it by 4 MiB.
void DepthMapCache::FillItem(const std::shared_ptr<DepthMapCacheItem>& item,
                             std::shared_ptr<zytl::gl::ZyRenderBuffer> depthRenderBuffer,
                             std::shared_ptr<zytl::gl::ZyTexture> depthTexture) {
  if (!item) return;
  DepthMapCacheItem replaced;
  std::lock_guard<std::mutex> lock(mutex_);
  bool held = false;
  if (item->owner) {
    const auto it = items_.find(DepthMapKey(*item->owner));
    held = it != items_.end() && it->second == item;
  }
  if (held) usedBytes_ -= BytesOf(*item);
  replaced.depthRenderBuffer = std::move(item->depthRenderBuffer);
  replaced.depthTexture = std::move(item->depthTexture);
  item->depthRenderBuffer = std::move(depthRenderBuffer);
  item->depthTexture = std::move(depthTexture);
  if (held) usedBytes_ += BytesOf(*item);
}

// The active canvas's texture is unbound while the pool makes the new texture, then bound again,
// so it is the one left bound on return. The size comes from the back canvas's texture.
std::shared_ptr<Canvas> MakeLayerMapCanvas(Renderer& renderer, int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  const Canvas& active = *surface.ActiveCanvas();
  const Canvas& back = *surface.BackCanvas();
  active.UnbindTexture();
  auto texture = renderer.GetResourcePool()->GetTexture(back.Texture()->width, back.Texture()->height, GL_RGBA,
                                                        SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
  auto canvas = std::make_shared<Canvas>(std::move(texture));
  canvas->SetSize(back.Width(), back.Height(), quality);
  active.BindTexture();
  return canvas;
}

// There are two lock scopes, the lookup and the store, with the canvas made between them on the
// caller's thread. Bytes are added only when the new canvas fills the slot. A canvas that is made
// but not stored is dropped after the lock goes.
std::shared_ptr<Canvas> DepthMapCache::GetDepthMap(Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                                                   int32_t quality) {
  const std::wstring key = DepthMapKey(*list);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = depthMaps_.find(key);
    if (found != depthMaps_.end()) return found->second;
  }
  auto canvas = MakeLayerMapCanvas(renderer, quality);
  std::lock_guard<std::mutex> lock(mutex_);
  // A clear from another thread meanwhile leaves nothing to collide with;
  // a map stored meanwhile under the key wins.
  auto& slot = depthMaps_[key];
  if (!slot) {
    slot = std::move(canvas);
    usedBytes_ += slot->Texture()->ByteSize();
  }
  return slot;
}

size_t DepthMapCache::DepthMapCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return depthMaps_.size();
}

size_t DepthMapCache::ItemCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}

}  // namespace kavo::lumo::lib
