#pragma once
// Recycles the renderer's GL textures, render buffers and vertex buffers: a
// resource whose last user lets go comes back onto a free list and serves a
// later request it fits. Keeps a byte account within a limit, tells a
// listener of every byte of GPU memory it makes or destroys, and guards
// textures crossing threads with GL fences.
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/gl/GLTypes.h"

namespace zytl::gl {
class ZyTexture;
class ZyRenderBuffer;
class ZyVertexBufferObject;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

// Told of every change of the GPU memory the pool holds (made: positive,
// destroyed: negative), always with the pool's mutex released.
class AbstractUsageListener {
 public:
  virtual ~AbstractUsageListener() = default;
  virtual void UsageChanged(int64_t bytes) = 0;
};

enum ResourceKind : int32_t {
  ResourceKind_Texture = 0,
  ResourceKind_RenderBuffer = 1,
  ResourceKind_VertexBuffer = 2,
};

// 0: a larger free resource (less than 20% larger each way) will do;
// 1: exactly the size; 2: exactly the size after raising it to the minimum.
// Modes 0 and 2 raise width and height to the pool's minimum size; any other
// mode is never served from the free list.
enum SizeMode : int32_t {
  SizeMode_AtLeast = 0,
  SizeMode_Exact = 1,
  SizeMode_ExactAtLeastMinimum = 2,
};

struct TextureOptions {
  bool tryFreeList = true;
  bool create = true;
  bool unpooled = false;
  // Written by the pool: 1 from the free list, 2 made within the limit,
  // 3 made without the free list (unpooled, not tried, or nothing fitted).
  int32_t result = 0;
};

class ResourcePool {
 public:
  ResourcePool(int64_t limitBytes, int64_t freeCapBytes, int32_t minimumSize,
               std::shared_ptr<AbstractUsageListener> listener = nullptr);
  // Resources still handed out stay valid and delete themselves when let go.
  ~ResourcePool();
  ResourcePool(const ResourcePool&) = delete;
  ResourcePool& operator=(const ResourcePool&) = delete;

  // Null only when nothing fits and the options forbid creation. The filter
  // is always GL_LINEAR. Pixel data, when given, is uploaded with the unpack
  // alignment (0 skips the upload of a reused texture).
  std::shared_ptr<zytl::gl::ZyTexture> GetTexture(int32_t width, int32_t height, uint32_t internalFormat,
                                                  int32_t sizeMode, int32_t pixelFormat, uint32_t pixelType,
                                                  int32_t unpackAlignment, const void* pixels,
                                                  TextureOptions* options = nullptr);
  std::shared_ptr<zytl::gl::ZyRenderBuffer> GetRenderBuffer(int32_t width, int32_t height, uint32_t internalFormat,
                                                            uint32_t multisampleMode, int32_t sizeMode);
  // A GL_ARRAY_BUFFER for GL_DYNAMIC_DRAW of at least `byteSize` bytes;
  // `data` (may be null) is written at offset 0.
  std::shared_ptr<zytl::gl::ZyVertexBufferObject> GetVertexBufferObject(int64_t byteSize, const void* data);

  // Deletes every free resource.
  void ClearFreeLists();

  // Set by the renderer library.
  void SetLimit(int64_t bytes);
  void SetFreeCap(int64_t bytes);
  void SetMinimumSize(int32_t size);
  void SetUsageListener(std::shared_ptr<AbstractUsageListener> listener);

  int64_t InUseBytes() const;
  int64_t FreeBytes() const;
  size_t FreeCount() const;

  // Whether a fence placed by another thread has signalled. glGetSynciv
  // unless replaced; lets a caller hold a fence unsignalled, which drivers
  // that finish at once never do.
  using FenceQuery = std::function<bool(zytl::gl::ZyGLsync)>;
  void SetFenceQuery(FenceQuery query);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kavo::lumo::lib
