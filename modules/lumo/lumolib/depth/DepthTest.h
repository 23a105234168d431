#pragma once
// The depth buffer of one depth-tested drawing scope and the GL depth state
// that goes with it. The first Begin at a surface size fills the buffers once:
// copied from a stored layer depth (the depth source), drawn from the model-3D
// seed lists, or cleared to the far value. The scope's layers are then drawn
// against that depth, with depth writes off while mask depth writes is set so
// that the stored depth stays.
//
// A test lives inside a ScopedCacheRegistration, which registers it with the
// renderer's resource manager. The manager may clear it from any thread; a
// clear that arrives while its buffers are attached waits for End (or the
// scope's end), so GL never draws into buffers that went back to the pool.
//
// Calling order: create -> Begin -> draw -> [End -> nested draw -> Enable]*
// -> End -> registration released. Render thread only, except Usage, SetLimit
// and Clear.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace zytl::gl {
class ZyRenderBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class Camera;
class CanvasSurface;
class Renderer;
class ScopedCacheRegistration;
class TriangleList;
struct DepthMapCacheItem;

class DepthTest : public AbstractResourceCache {
 public:
  using TexturePtr = std::shared_ptr<zytl::gl::ZyTexture>;
  using RenderBufferPtr = std::shared_ptr<zytl::gl::ZyRenderBuffer>;
  static constexpr int32_t kLimitMiB = 100;

  // Depth function GL_LEQUAL, mask depth writes on, no buffers. An inactive
  // test ignores Begin, Enable and End.
  DepthTest(bool active, uint32_t modelDepthFunction, const std::shared_ptr<TriangleList>& firstList,
            std::shared_ptr<Camera> camera);
  ~DepthTest() override;

  void Usage(int64_t& usedBytes, int64_t& limitBytes) override;
  void SetLimit(int32_t limitMiB) override;
  // Releases the buffers and the depth source (camera and seed lists stay);
  // used bytes read 0 and the next Begin allocates again. Deferred while
  // the buffers are attached.
  void Clear() override;

  // PrepareBuffers with the multisample framebuffer's colour-0 render
  // buffer, then Enable.
  void Begin(Renderer& renderer, int32_t quality, CanvasSurface& surface);
  // Attaches the buffer of the quality (render buffer at 3 on the
  // multisample framebuffer, else texture on the main one: the one bound),
  // depth test on with the depth function, depth writes off when masking.
  void Enable(int32_t quality, CanvasSurface& surface);
  // Detaches it; depth test off, GL_LEQUAL, depth writes on when masking.
  void End(int32_t quality, CanvasSurface& surface);
  // For callers that do End's GL steps themselves: the buffers count as
  // detached from now on.
  void Detached();
  // Draws the depth of the model-3D lists among `lists` into the buffers
  // (GL_ALWAYS, the alternative depth program with `value`) while colour goes
  // to a scratch canvas.
  void RenderDepthPrepass(Renderer& renderer, int32_t quality,
                          const std::vector<std::shared_ptr<TriangleList>>& lists, float value);
  // Allocates and fills the buffers unless those of the surface's size are
  // there already.
  void PrepareBuffers(Renderer& renderer, int32_t quality, const RenderBufferPtr& colourRenderBuffer);

  bool IsActive() const { return active_; }
  uint32_t DepthFunction() const { return depthFunction_; }
  void SetDepthFunction(uint32_t function) { depthFunction_ = function; }
  uint32_t ModelDepthFunction() const { return modelDepthFunction_; }
  bool MaskDepthWrites() const { return maskDepthWrites_; }
  void SetMaskDepthWrites(bool mask) { maskDepthWrites_ = mask; }
  const std::shared_ptr<Camera>& GetCamera() const { return camera_; }
  const std::vector<std::shared_ptr<TriangleList>>& SeedLists() const { return seedLists_; }
  std::shared_ptr<DepthMapCacheItem> DepthSource() const;
  void SetDepthSource(std::shared_ptr<DepthMapCacheItem> source);

  TexturePtr CopyTexture() const;
  TexturePtr AttachedTexture() const;
  RenderBufferPtr AttachedRenderBuffer() const;
  // Fills since creation (allocations at a new size).
  int32_t FillCount() const { return fillCount_; }

 private:
  struct Buffers {
    TexturePtr copyTexture;
    TexturePtr attachedTexture;
    RenderBufferPtr attachedRenderBuffer;
  };
  Buffers Snapshot() const;
  void Locked_Recount();
  // The buffers and the source, moved out when no longer attached.
  void Locked_TakeForRelease(Buffers& buffers, std::shared_ptr<DepthMapCacheItem>& source);
  bool SeedFromSource(Renderer& renderer, int32_t quality, const Buffers& buffers);
  bool DrawSeedLists(Renderer& renderer, int32_t quality, const Buffers& buffers,
                     const RenderBufferPtr& colourRenderBuffer, bool seeded);
  void ReleaseIfDeferred();

  uint32_t depthFunction_;
  uint32_t modelDepthFunction_;
  TexturePtr copyTexture_;
  TexturePtr attachedTexture_;
  RenderBufferPtr attachedRenderBuffer_;
  bool active_;
  std::vector<std::shared_ptr<TriangleList>> seedLists_;
  std::shared_ptr<Camera> camera_;
  bool maskDepthWrites_ = true;
  std::shared_ptr<DepthMapCacheItem> depthSource_;

  mutable std::mutex mutex_;
  bool attached_ = false;
  bool clearDeferred_ = false;
  int32_t fillCount_ = 0;
};

// An inactive test, held and registered by `registration`.
void CreateDepthTest(ScopedCacheRegistration& registration, std::shared_ptr<DepthTest>& out);
// An active test seeded from `firstList` (when given) through `camera`.
void CreateDepthTestWithBuffers(ScopedCacheRegistration& registration, std::shared_ptr<DepthTest>& out,
                                const std::shared_ptr<TriangleList>& firstList, const std::shared_ptr<Camera>& camera,
                                uint32_t modelDepthFunction);

}  // namespace kavo::lumo::lib
