#pragma once
// GL buffer object wrapper made by the resource pool. On destruction a set
// release callback gets (name, record) first; a callback that takes the
// buffer sets record->name to 0 and nothing is deleted.
#include <cstdint>
#include <functional>

namespace zytl::gl {

struct ZyVertexBufferObjectImpl {
  using ReleaseCallback = std::function<void(uint32_t name, ZyVertexBufferObjectImpl* record)>;

  uint32_t name = 0;
  uint32_t target = 0;
  int64_t byteSize = 0;
  uint32_t usage = 0;
  ReleaseCallback releaseCallback;
};

class ZyVertexBufferObject : public ZyVertexBufferObjectImpl {
 public:
  // An empty record (no GL object), for a pool adopting a buffer.
  ZyVertexBufferObject() = default;
  // glGenBuffers, glBufferData with `data` (may be null) and an
  // unconditional error check: a failed allocation throws ZyGLexception
  // and leaves no buffer behind. The target is unbound afterwards.
  ZyVertexBufferObject(uint32_t target, int64_t byteSize, const void* data, uint32_t usage);
  ~ZyVertexBufferObject();
  ZyVertexBufferObject(const ZyVertexBufferObject&) = delete;
  ZyVertexBufferObject& operator=(const ZyVertexBufferObject&) = delete;

  void SetReleaseCallback(ReleaseCallback callback) { releaseCallback = std::move(callback); }
  uint32_t Name() const { return name; }
  int64_t ByteSize() const { return byteSize; }
};

}  // namespace zytl::gl
