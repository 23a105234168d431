#include <GL/glew.h>

#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

#include <mutex>
#include <system_error>
#include <unordered_set>
#include <variant>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/trace/Timer.h"
#include "foundation/trace/TraceRecord.h"
#include "foundation/trace/TraceSettings.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"
#include "platform/gl/EglContext.h"
#include "platform/time/Clock.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyRenderBuffer;
using zytl::gl::ZyRenderBufferImpl;
using zytl::gl::ZyTexture;
using zytl::gl::ZyTextureImpl;
using zytl::gl::ZyVertexBufferObject;
using zytl::gl::ZyVertexBufferObjectImpl;
using zytl::trace::TraceCategory_ResourcePool;
using zytl::trace::TraceRecord;

// A field of the pool's state, which has linkage: so not in the unnamed
// namespace.
namespace pooldetail {
using Resource =
    std::variant<std::shared_ptr<ZyTexture>, std::shared_ptr<ZyRenderBuffer>, std::shared_ptr<ZyVertexBufferObject>>;

struct FreeEntry {
  uint32_t name;
  ResourceKind kind;
  Resource resource;
  // The context current when a texture's fence went in: commands of one
  // context run in order, so a reuse from that context needs no wait.
  void* fenceContext = nullptr;
};
}  // namespace pooldetail

namespace {

using pooldetail::FreeEntry;
using pooldetail::Resource;

struct Request {
  ResourceKind kind;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t internalFormat = 0;
  int32_t sizeMode = 0;
  uint32_t multisampleMode = 0;
  int32_t pixelFormat = 0;
  uint32_t pixelType = 0;
  int32_t unpackAlignment = 0;
  const void* pixels = nullptr;
  uint32_t target = 0;
  int64_t byteSize = 0;
  const void* data = nullptr;
  uint32_t usage = 0;
};

// As ZyTexture::ByteSize counts a texture.
uint32_t TextureBytes(int32_t width, int32_t height, uint32_t internalFormat) {
  uint32_t perTexel = 0;
  switch (internalFormat) {
    case GL_RGBA:
    case GL_DEPTH_COMPONENT32F:
      perTexel = 4;
      break;
    case GL_RGBA16F:
      perTexel = 8;
      break;
    case GL_RGBA32F:
      perTexel = 16;
      break;
    default:
      return 0;
  }
  return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * perTexel;
}

uint32_t RequestBytes(const Request& r) {
  switch (r.kind) {
    case ResourceKind_Texture:
      return TextureBytes(r.width, r.height, r.internalFormat);
    case ResourceKind_RenderBuffer:
      return zytl::gl::ResourceByteSize(r.width, r.height, r.internalFormat, r.multisampleMode);
    default:
      return static_cast<uint32_t>(r.byteSize);
  }
}

uint32_t EntryBytes(const FreeEntry& e) {
  switch (e.kind) {
    case ResourceKind_Texture:
      return std::get<0>(e.resource)->ByteSize();
    case ResourceKind_RenderBuffer: {
      const auto& rb = std::get<1>(e.resource);
      return zytl::gl::ResourceByteSize(rb->width, rb->height, rb->internalFormat, rb->mode);
    }
    default:
      return static_cast<uint32_t>(std::get<2>(e.resource)->byteSize);
  }
}

// Without its release callback the last reference deletes the GL object.
void Detach(FreeEntry& e) {
  std::visit([](auto& r) { r->SetReleaseCallback(nullptr); }, e.resource);
}

void TraceText(uint8_t level, const char* function, int line, const char* text) {
  if (!zytl::trace::TraceWanted(level, TraceCategory_ResourcePool)) return;
  TraceRecord record(level, __FILE__, function, line);
  record.AppendLiteral(text);
  zytl::trace::WriteTrace(record);
}

bool SizeFits(int32_t sizeMode, int32_t haveW, int32_t haveH, int32_t wantW, int32_t wantH) {
  if (sizeMode == SizeMode_Exact || sizeMode == SizeMode_ExactAtLeastMinimum) return haveW == wantW && haveH == wantH;
  if (sizeMode != SizeMode_AtLeast) return false;
  if (haveW == wantW && haveH == wantH) return true;
  return haveW >= wantW && haveH >= wantH && haveW - wantW < static_cast<int32_t>(wantW * 0.2) &&
         haveH - wantH < static_cast<int32_t>(wantH * 0.2);
}

bool DefaultFenceSignalled(zytl::gl::ZyGLsync fence) {
  GLint status = GL_UNSIGNALED;
  glGetSynciv(fence, GL_SYNC_STATUS, 1, nullptr, &status);
  return status == GL_SIGNALED;
}

// A fence placed by the context now current is behind nothing this
// context can still have pending for the texture: deleted, not waited on
// (a software rasteriser's glWaitSync blocks the CPU until the whole
// pipeline up to the fence has drained).
void DropOwnFence(ZyTexture& texture, void* fenceContext) {
  if (!texture.fence || !fenceContext || fenceContext != kavo::platform::CurrentGLContextHandle()) return;
  glDeleteSync(static_cast<GLsync>(texture.fence));
  texture.fence = nullptr;
}

// Keeps the caller's binding: adoption runs inside destructors, mid-render.
// A pooled object is lent again by wrapping its record; no GL call.
std::shared_ptr<ZyTexture> AdoptTexture(const ZyTextureImpl& from) {
  return std::make_shared<ZyTexture>(from);
}

std::shared_ptr<ZyRenderBuffer> AdoptRenderBuffer(const ZyRenderBufferImpl& from) {
  auto adopted = std::make_shared<ZyRenderBuffer>(from);
  adopted->fence = nullptr;
  return adopted;
}

}  // namespace

struct ResourcePool::State : std::enable_shared_from_this<ResourcePool::State> {
  std::shared_ptr<AbstractUsageListener> listener;
  int32_t minimumSize = 0;
  std::mutex mutex;
  int64_t limit = 0;
  int64_t inUse = 0;
  int64_t freeBytes = 0;
  int64_t freeCap = 0;
  std::unordered_set<uint32_t> inUseNames[3];
  std::vector<FreeEntry> freeList;
  FenceQuery fenceSignalled = &DefaultFenceSignalled;

  ~State() {
    for (FreeEntry& e : freeList) Detach(e);
  }

  // The listener is always called with the mutex released.
  void Notify(std::unique_lock<std::mutex>& lock, int64_t bytes) {
    std::shared_ptr<AbstractUsageListener> l = listener;
    if (!l || bytes == 0) return;
    lock.unlock();
    try {
      l->UsageChanged(bytes);
    } catch (...) {
      lock.lock();
      throw;
    }
    lock.lock();
  }

  // Evicts the oldest free entry; returns its bytes.
  int64_t Locked_EvictOldest(std::unique_lock<std::mutex>& lock) {
    uint32_t bytes = 0;
    {
      FreeEntry doomed = std::move(freeList.front());
      freeList.erase(freeList.begin());
      bytes = EntryBytes(doomed);
      Detach(doomed);
    }
    freeBytes -= bytes;
    Notify(lock, -static_cast<int64_t>(bytes));
    return bytes;
  }

  void Locked_ClearFreeLists(std::unique_lock<std::mutex>& lock) {
    if (freeBytes == 0 && freeList.empty()) return;
    for (FreeEntry& e : freeList) Detach(e);
    freeList.clear();
    int64_t former = freeBytes;
    freeBytes = 0;
    Notify(lock, -former);
  }

  bool Matches(FreeEntry& e, const Request& r) {
    if (e.kind != r.kind) return false;
    switch (r.kind) {
      case ResourceKind_Texture: {
        auto& t = std::get<0>(e.resource);
        if (t->internalFormat != r.internalFormat || t->filter != GL_LINEAR) return false;
        if (!SizeFits(r.sizeMode, t->width, t->height, r.width, r.height)) return false;
        // Another thread's commands on it may still be in flight.
        if (t->fence && t->ownerThread != kavo::platform::CurrentThreadId()) {
          if (!fenceSignalled(t->fence)) return false;
          t->WaitFence();
        }
        return true;
      }
      case ResourceKind_RenderBuffer: {
        auto& rb = std::get<1>(e.resource);
        return rb->internalFormat == r.internalFormat && rb->mode == r.multisampleMode &&
               SizeFits(r.sizeMode, rb->width, rb->height, r.width, r.height);
      }
      default: {
        auto& v = std::get<2>(e.resource);
        if (v->target != r.target) return false;
        if (r.sizeMode == SizeMode_Exact || r.sizeMode == SizeMode_ExactAtLeastMinimum) return v->byteSize == r.byteSize;
        return r.sizeMode == SizeMode_AtLeast && v->byteSize >= r.byteSize;
      }
    }
  }

  void Locked_Make(std::unique_lock<std::mutex>& lock, const Request& r, Resource& out);

  // 0 nothing, 1 from the free list, 2 made. The caller declares `out`
  // before taking the lock: a pooled resource must never be let go with the
  // mutex held (its release callback takes the mutex).
  int Locked_TryGetResource(std::unique_lock<std::mutex>& lock, const Request& r, Resource& out) {
    for (size_t i = freeList.size(); i-- > 0;) {
      if (!Matches(freeList[i], r)) continue;
      uint32_t bytes = EntryBytes(freeList[i]);
      inUseNames[r.kind].insert(freeList[i].name);
      freeBytes -= bytes;
      inUse += bytes;
      out = std::move(freeList[i].resource);
      if (r.kind == ResourceKind_Texture) DropOwnFence(*std::get<0>(out), freeList[i].fenceContext);
      freeList.erase(freeList.begin() + static_cast<ptrdiff_t>(i));
      return 1;
    }
    const int64_t needed = RequestBytes(r);
    if (inUse + freeBytes + needed <= limit) {
      Locked_Make(lock, r, out);
      return 2;
    }
    if (freeBytes < needed) return 0;
    TraceText(zytl::trace::TraceLevel_Debug, __func__, __LINE__, "Popping resource pool free list");
    int64_t evicted = 0;
    while (evicted < needed) {
      if (freeList.empty()) return 0;
      evicted += Locked_EvictOldest(lock);
    }
    Locked_Make(lock, r, out);
    return 2;
  }

  template <typename Record>
  void TakeOwnership(ResourceKind kind, uint32_t name, Record* record);
};

namespace {

template <typename Record>
std::function<void(uint32_t, Record*)> Callback(const std::weak_ptr<ResourcePool::State>& pool, ResourceKind kind) {
  return [pool, kind](uint32_t name, Record* record) {
    // A pool that is gone leaves the resource to delete itself.
    if (auto state = pool.lock()) state->TakeOwnership(kind, name, record);
  };
}

}  // namespace

void ResourcePool::State::Locked_Make(std::unique_lock<std::mutex>& lock, const Request& r, Resource& out) {
  uint32_t bytes = 0;
  uint32_t name = 0;
  switch (r.kind) {
    case ResourceKind_Texture: {
      auto t = std::make_shared<ZyTexture>(r.internalFormat, r.width, r.height, r.pixelFormat, r.pixelType,
                                           r.unpackAlignment, r.pixels, GL_LINEAR);
      t->SetReleaseCallback(Callback<ZyTextureImpl>(weak_from_this(), r.kind));
      bytes = t->ByteSize();
      name = t->name;
      out = std::move(t);
      break;
    }
    case ResourceKind_RenderBuffer: {
      auto rb = std::make_shared<ZyRenderBuffer>(r.multisampleMode, r.internalFormat, r.width, r.height);
      rb->SetReleaseCallback(Callback<ZyRenderBufferImpl>(weak_from_this(), r.kind));
      bytes = RequestBytes(r);
      name = rb->name;
      out = std::move(rb);
      break;
    }
    default: {
      auto v = std::make_shared<ZyVertexBufferObject>(r.target, r.byteSize, r.data, r.usage);
      v->SetReleaseCallback(Callback<ZyVertexBufferObjectImpl>(weak_from_this(), r.kind));
      bytes = RequestBytes(r);
      name = v->name;
      out = std::move(v);
      break;
    }
  }
  inUseNames[r.kind].insert(name);
  inUse += bytes;
  Notify(lock, bytes);
}

template <typename Record>
void ResourcePool::State::TakeOwnership(ResourceKind kind, uint32_t name, Record* record) {
  // Runs inside the resource's destructor: nothing may escape. Whatever the
  // record still names when we return is deleted by the wrapper.
  try {
    int64_t size = 0;
    if constexpr (std::is_same_v<Record, ZyTextureImpl>) {
      size = TextureBytes(record->width, record->height, record->internalFormat);
    } else if constexpr (std::is_same_v<Record, ZyRenderBufferImpl>) {
      size = zytl::gl::ResourceByteSize(record->width, record->height, record->internalFormat, record->mode);
    } else {
      size = static_cast<uint32_t>(record->byteSize);
    }

    Resource fresh;  // declared before the lock, like every pooled resource here
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    try {
      lock.lock();
    } catch (const std::system_error&) {
      if (zytl::trace::TraceWanted(zytl::trace::TraceLevel_Error, TraceCategory_ResourcePool)) {
        TraceRecord trace(zytl::trace::TraceLevel_Error, __FILE__, __func__, __LINE__);
        trace.AppendCannotLockTag();
        zytl::trace::WriteTrace(trace);
      }
      return;
    }

    // At the cap the oldest free entry goes first; its memory goes with it,
    // so the listener hears of it like of every other eviction.
    if (freeBytes >= freeCap && !freeList.empty()) Locked_EvictOldest(lock);

    const bool wasInUse = inUseNames[kind].erase(name) > 0;
    if (wasInUse) {
      inUse -= size;
      if constexpr (std::is_same_v<Record, ZyTextureImpl>) {
        if (record->fence) {
          glWaitSync(record->fence, 0, GL_TIMEOUT_IGNORED);
          glDeleteSync(record->fence);
        }
        record->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // Another thread waits on this fence; a fence still in this
        // context's unflushed commands may never signal there.
        glFlush();
        record->ownerThread = kavo::platform::CurrentThreadId();
      }
    }

    // Room is made among the older free entries first: the resource just
    // let go is the one the next request of its kind and size wants (a
    // frame's scratch canvas, a cache's eviction serving its next store),
    // where the oldest entry has waited longest for a taker. Deleting it
    // instead, with caches holding most of the limit, would make the pool
    // create it again on the next request.
    if (inUse + size <= limit)
      while (inUse + freeBytes + size > limit && !freeList.empty()) Locked_EvictOldest(lock);
    if (inUse + freeBytes + size > limit) {
      if (zytl::trace::TraceWanted(zytl::trace::TraceLevel_Debug, TraceCategory_ResourcePool)) {
        TraceRecord trace(zytl::trace::TraceLevel_Debug, __FILE__, __func__, __LINE__);
        trace.AppendLiteral("No free space for ");
        trace.AppendInt64(size);
        zytl::trace::WriteTrace(trace);
      }
      // The wrapper deletes the object; the listener counted it when made.
      if (wasInUse) Notify(lock, -size);
      return;
    }

    try {
      // The append below must not throw. Reserved here, past the evictions:
      // their listener runs with the lock let go, and a release on another
      // thread meanwhile could take the room.
      freeList.reserve(freeList.size() + 1);
      if constexpr (std::is_same_v<Record, ZyTextureImpl>) {
        auto t = AdoptTexture(*record);
        record->name = 0;
        record->fence = nullptr;
        t->SetReleaseCallback(Callback<ZyTextureImpl>(weak_from_this(), kind));
        fresh = std::move(t);
      } else if constexpr (std::is_same_v<Record, ZyRenderBufferImpl>) {
        if (record->fence) {
          glWaitSync(record->fence, 0, GL_TIMEOUT_IGNORED);
          glDeleteSync(record->fence);
          record->fence = nullptr;
        }
        auto rb = AdoptRenderBuffer(*record);
        record->name = 0;
        rb->SetReleaseCallback(Callback<ZyRenderBufferImpl>(weak_from_this(), kind));
        fresh = std::move(rb);
      } else {
        auto v = std::make_shared<ZyVertexBufferObject>();
        v->name = record->name;
        v->target = record->target;
        v->byteSize = record->byteSize;
        v->usage = record->usage;
        record->name = 0;
        v->SetReleaseCallback(Callback<ZyVertexBufferObjectImpl>(weak_from_this(), kind));
        fresh = std::move(v);
      }
    } catch (...) {
      // No room, or could not take the object over (a GL error pending on
      // the context): the wrapper deletes it, and its memory leaves the
      // account.
      if (wasInUse) Notify(lock, -size);
      return;
    }
    void* fenceContext = nullptr;
    if constexpr (std::is_same_v<Record, ZyTextureImpl>) {
      if (wasInUse) fenceContext = kavo::platform::CurrentGLContextHandle();
    }
    freeList.push_back({name, kind, std::move(fresh), fenceContext});
    freeBytes += size;
    if (zytl::trace::TraceWanted(zytl::trace::TraceLevel_Debug, TraceCategory_ResourcePool)) {
      TraceRecord trace(zytl::trace::TraceLevel_Debug, __FILE__, __func__, __LINE__);
      trace.AppendLiteral("Used: ");
      trace.AppendInt64(inUse);
      trace.AppendLiteral(" Free: ");
      trace.AppendInt64(freeBytes);
      zytl::trace::WriteTrace(trace);
    }
  } catch (...) {
  }
}

ResourcePool::ResourcePool(int64_t limitBytes, int64_t freeCapBytes, int32_t minimumSize,
                           std::shared_ptr<AbstractUsageListener> listener)
    : state_(std::make_shared<State>()) {
  state_->limit = limitBytes;
  state_->freeCap = freeCapBytes;
  state_->minimumSize = minimumSize;
  state_->listener = std::move(listener);
}

ResourcePool::~ResourcePool() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (FreeEntry& e : state_->freeList) Detach(e);
  state_->freeList.clear();
}

std::shared_ptr<ZyTexture> ResourcePool::GetTexture(int32_t width, int32_t height, uint32_t internalFormat,
                                                    int32_t sizeMode, int32_t pixelFormat, uint32_t pixelType,
                                                    int32_t unpackAlignment, const void* pixels,
                                                    TextureOptions* options) {
  ZY_SCOPE_TIMER(TraceCategory_ResourcePool, "GetTexture");
  TextureOptions defaults;
  TextureOptions& o = options ? *options : defaults;
  State& s = *state_;
  Request r{ResourceKind_Texture};
  r.sizeMode = sizeMode;
  r.internalFormat = internalFormat;
  r.pixelFormat = pixelFormat;
  r.pixelType = pixelType;
  r.unpackAlignment = unpackAlignment;
  r.pixels = pixels;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    r.width = width;
    r.height = height;
    if (sizeMode == SizeMode_AtLeast || sizeMode == SizeMode_ExactAtLeastMinimum) {
      r.width = std::max(width, s.minimumSize);
      r.height = std::max(height, s.minimumSize);
    }
  }

  if (o.unpooled) {
    TraceText(zytl::trace::TraceLevel_Debug, __func__, __LINE__, "Create unpooled texture");
    o.result = 3;
    return std::make_shared<ZyTexture>(r.internalFormat, r.width, r.height, pixelFormat, pixelType, unpackAlignment,
                                       pixels, GL_LINEAR);
  }

  Resource out;  // declared before the lock: let go only with the mutex released
  int code = 0;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (o.tryFreeList) code = s.Locked_TryGetResource(lock, r, out);
    if (code == 0) {
      if (!o.create) return nullptr;
      TraceText(zytl::trace::TraceLevel_Debug, __func__, __LINE__, "Create new texture");
      s.Locked_Make(lock, r, out);
      code = 3;
    }
  }
  o.result = code;
  auto texture = std::get<0>(std::move(out));
  if (code == 1) {
    // Reused: fresh parameters, and the caller's pixels.
    texture->format = pixelFormat;
    texture->type = pixelType;
    texture->mipmapsValid = false;
    texture->filter = GL_LINEAR;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The caller's binding comes back also when a check throws.
    zytl::ScopeExit restore([bound] {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    });
    glBindTexture(GL_TEXTURE_2D, texture->name);
    GLCheckRuntimeErrors();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A holder (a plug-in lent the texture) may have turned its channels
    // about or moved its first level: the next one samples it as made.
    static const GLint kIdentity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, kIdentity);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    GLCheckRuntimeErrors();
    const bool upload = pixels && unpackAlignment > 0;
    if (upload) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r.width, r.height, static_cast<GLenum>(pixelFormat), pixelType, pixels);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      GLCheckRuntimeErrors();
    }
    restore.Dismiss();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glFlush();
    // Only new pixels need the pipeline drained (another context may sample
    // them next); new parameters reach other contexts with the flush and
    // their next binding, and a texture released on another thread comes
    // with its fence, waited on below.
    if (upload) glFinish();
    GLCheckRuntimeErrors();
  }
  texture->WaitFence();
  return texture;
}

std::shared_ptr<ZyRenderBuffer> ResourcePool::GetRenderBuffer(int32_t width, int32_t height, uint32_t internalFormat,
                                                              uint32_t multisampleMode, int32_t sizeMode) {
  ZY_SCOPE_TIMER(TraceCategory_ResourcePool, "GetRenderBuffer");
  State& s = *state_;
  Request r{ResourceKind_RenderBuffer};
  r.internalFormat = internalFormat;
  r.multisampleMode = multisampleMode;
  r.sizeMode = sizeMode;
  Resource out;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    r.width = width;
    r.height = height;
    if (sizeMode == SizeMode_AtLeast || sizeMode == SizeMode_ExactAtLeastMinimum) {
      r.width = std::max(width, s.minimumSize);
      r.height = std::max(height, s.minimumSize);
    }
    if (s.Locked_TryGetResource(lock, r, out) == 0) {
      TraceText(zytl::trace::TraceLevel_Debug, __func__, __LINE__, "Create new render buffer");
      s.Locked_Make(lock, r, out);
    }
  }
  return std::get<1>(std::move(out));
}

std::shared_ptr<ZyVertexBufferObject> ResourcePool::GetVertexBufferObject(int64_t byteSize, const void* data) {
  ZY_SCOPE_TIMER(TraceCategory_ResourcePool, "GetVertexBufferObject");
  State& s = *state_;
  Request r{ResourceKind_VertexBuffer};
  r.target = GL_ARRAY_BUFFER;
  r.byteSize = byteSize;
  r.data = data;
  r.usage = GL_DYNAMIC_DRAW;
  r.sizeMode = SizeMode_AtLeast;
  Resource out;
  int code = 0;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    code = s.Locked_TryGetResource(lock, r, out);
    if (code == 0) {
      TraceText(zytl::trace::TraceLevel_Debug, __func__, __LINE__, "Create new vbo");
      s.Locked_Make(lock, r, out);
    }
  }
  auto buffer = std::get<2>(std::move(out));
  if (code == 1 && data && byteSize > 0) {
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    glBindBuffer(buffer->target, buffer->name);
    glBufferSubData(buffer->target, 0, static_cast<GLsizeiptr>(byteSize), data);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    GLCheckRuntimeErrors();
  }
  return buffer;
}

void ResourcePool::ClearFreeLists() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->Locked_ClearFreeLists(lock);
}

void ResourcePool::SetLimit(int64_t bytes) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->limit = bytes;
}

void ResourcePool::SetFreeCap(int64_t bytes) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->freeCap = bytes;
}

void ResourcePool::SetMinimumSize(int32_t size) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->minimumSize = size;
}

void ResourcePool::SetUsageListener(std::shared_ptr<AbstractUsageListener> listener) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->listener = std::move(listener);
}

void ResourcePool::SetFenceQuery(FenceQuery query) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->fenceSignalled = query ? std::move(query) : FenceQuery(&DefaultFenceSignalled);
}

int64_t ResourcePool::InUseBytes() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->inUse;
}

int64_t ResourcePool::FreeBytes() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->freeBytes;
}

size_t ResourcePool::FreeCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->freeList.size();
}

}  // namespace kavo::lumo::lib
