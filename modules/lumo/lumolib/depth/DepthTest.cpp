/*
 * Manages the depth buffers of one depth-tested scope and the GL depth state around them. The
 * buffers are a single-sample copy texture plus the attached buffer: a texture below quality 3, a
 * render buffer at 3. Begin marks the buffers attached, then PrepareBuffers reallocates them when
 * the size changed and fills them by copying the depth source, drawing the model-3D seed lists, or
 * clearing to the far value; Enable attaches and End detaches. One mutex guards the buffers, the
 * source and the attached/deferred flags. A Clear arriving while attached only sets a flag, which
 * ReleaseIfDeferred carries out; that is reached from End, Detached, a failed Begin and the
 * registration's scope-end step.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/depth/DepthTest.h"

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/GLVendor.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/depth/AbstractModel3DDepthRenderer.h"
#include "modules/lumo/lumolib/depth/DepthBufferCopier.h"
#include "modules/lumo/lumolib/depth/DepthClears.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyFrameBuffer;

namespace {

// Every depth texture and render buffer made here uses this one format.
constexpr uint32_t kDepthFormat = GL_DEPTH_COMPONENT32F;

// Quality 3 means the multisample framebuffer and any other value the main one; Enable, End and
// SeedFromSource must agree on the quality they are given.
ZyFrameBuffer& FrameBufferOf(CanvasSurface& surface, int32_t quality) {
  return quality == 3 ? *surface.MultisampleFrameBuffer() : *surface.FrameBuffer();
}

std::shared_ptr<zytl::gl::ZyTexture> TakeDepthTexture(Renderer& renderer, int32_t width, int32_t height) {
  return TakePooledTexture(renderer.GetResourcePool().get(), width, height, kDepthFormat, SizeMode_Exact,
                           GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE);
}

// Compares width and height only. PrepareBuffers keeps the attached texture when this holds
// against the back canvas's texture.
bool SameSize(const zytl::gl::ZyTexture& a, const zytl::gl::ZyTexture& b) {
  return a.width == b.width && a.height == b.height;
}

// False for a null list, a list without material, or any material kind but model 3D; only true
// lists are drawn by the model depth renderer here.
bool IsModelList(const std::shared_ptr<TriangleList>& list) {
  return list && list->Material() && list->Material()->Kind() == MaterialKind_Model3D;
}

// Throws rather than dereferencing a null surface.
CanvasSurface& SurfaceOf(Renderer& renderer) {
  if (!renderer.Surface()) throw std::logic_error("DepthTest: the renderer has no canvas surface");
  return *renderer.Surface();
}

}  // namespace

// The depth function starts at GL_LEQUAL whatever modelDepthFunction is; that one is used only for
// the seed-list draws. A null firstList leaves the seed lists empty.
DepthTest::DepthTest(bool active, uint32_t modelDepthFunction, const std::shared_ptr<TriangleList>& firstList,
                     std::shared_ptr<Camera> camera)
    : depthFunction_(GL_LEQUAL), modelDepthFunction_(modelDepthFunction), active_(active),
      camera_(std::move(camera)) {
  limitBytes_ = kLimitMiB * kMiB;
  if (firstList) seedLists_.push_back(firstList);
}

DepthTest::~DepthTest() = default;

void DepthTest::Usage(int64_t& usedBytes, int64_t& limitBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::Usage(usedBytes, limitBytes);
}

void DepthTest::SetLimit(int32_t limitMiB) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractResourceCache::SetLimit(limitMiB);
}

// Recomputes the count from every buffer held instead of adjusting it. A buffer kept from a fill
// at another quality, e.g. the attached texture after a switch to quality 3, still counts. The
// caller holds mutex_.
void DepthTest::Locked_Recount() {
  int64_t bytes = 0;
  if (copyTexture_) bytes += copyTexture_->ByteSize();
  if (attachedTexture_) bytes += attachedTexture_->ByteSize();
  if (const auto& rb = attachedRenderBuffer_)
    bytes += zytl::gl::ResourceByteSize(rb->width, rb->height, rb->internalFormat, rb->mode);
  usedBytes_ = bytes;
}

// The caller holds mutex_ and keeps `buffers` and `source` past the unlock, so they are released
// outside the lock. This also resets the deferred flag, since the clear is now done.
void DepthTest::Locked_TakeForRelease(Buffers& buffers, std::shared_ptr<DepthMapCacheItem>& source) {
  buffers.copyTexture = std::move(copyTexture_);
  buffers.attachedTexture = std::move(attachedTexture_);
  buffers.attachedRenderBuffer = std::move(attachedRenderBuffer_);
  source = std::move(depthSource_);
  copyTexture_.reset();
  attachedTexture_.reset();
  attachedRenderBuffer_.reset();
  depthSource_.reset();
  usedBytes_ = 0;
  clearDeferred_ = false;
}

// While attached, nothing is released and the bytes keep counting; the flag makes the next
// ReleaseIfDeferred do the release.
void DepthTest::Clear() {
  // Declared before the lock: released after it, outside.
  Buffers released;
  std::shared_ptr<DepthMapCacheItem> source;
  std::lock_guard<std::mutex> lock(mutex_);
  if (attached_) {
    clearDeferred_ = true;
    return;
  }
  Locked_TakeForRelease(released, source);
}

// Always marks the buffers detached, even with no deferred clear. Two Clears while attached still
// release once, because Locked_TakeForRelease resets the flag.
void DepthTest::ReleaseIfDeferred() {
  Buffers released;
  std::shared_ptr<DepthMapCacheItem> source;
  std::lock_guard<std::mutex> lock(mutex_);
  attached_ = false;
  if (clearDeferred_) Locked_TakeForRelease(released, source);
}

void DepthTest::Detached() { ReleaseIfDeferred(); }

// Copies the three references under the lock; the caller's copies keep the buffers alive even if a
// Clear moves the members out meanwhile.
DepthTest::Buffers DepthTest::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Buffers{copyTexture_, attachedTexture_, attachedRenderBuffer_};
}

DepthTest::TexturePtr DepthTest::CopyTexture() const { return Snapshot().copyTexture; }
DepthTest::TexturePtr DepthTest::AttachedTexture() const { return Snapshot().attachedTexture; }
DepthTest::RenderBufferPtr DepthTest::AttachedRenderBuffer() const { return Snapshot().attachedRenderBuffer; }

std::shared_ptr<DepthMapCacheItem> DepthTest::DepthSource() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return depthSource_;
}

void DepthTest::SetDepthSource(std::shared_ptr<DepthMapCacheItem> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  depthSource_ = std::move(source);
}

// attached_ is set before PrepareBuffers, so a Clear from another thread during allocation and
// filling is deferred. If PrepareBuffers throws, the buffers count as detached again and any
// deferred clear runs before the exception goes on.
void DepthTest::Begin(Renderer& renderer, int32_t quality, CanvasSurface& surface) {
  if (!active_) return;
  {
    // From here the buffers are in GL's hands until End.
    std::lock_guard<std::mutex> lock(mutex_);
    attached_ = true;
  }
  try {
    // This colour render buffer gives the size and sample mode of the quality-3 depth render
    // buffer and is passed on to the seed-list draws.
    PrepareBuffers(renderer, quality, surface.MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0));
  } catch (...) {
    ReleaseIfDeferred();
    throw;
  }
  Enable(quality, surface);
}

// Sets attached_ too, so Enable after a nested End marks the buffers as in GL's hands again. A
// missing buffer is simply not attached, yet the depth test is still enabled.
void DepthTest::Enable(int32_t quality, CanvasSurface& surface) {
  if (!active_) return;
  Buffers buffers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    attached_ = true;
    buffers = Buffers{copyTexture_, attachedTexture_, attachedRenderBuffer_};
  }
  ZyFrameBuffer& frameBuffer = FrameBufferOf(surface, quality);
  if (quality == 3) {
    if (buffers.attachedRenderBuffer) frameBuffer.AttachRenderBuffer(buffers.attachedRenderBuffer, GL_DEPTH_ATTACHMENT);
  } else if (buffers.attachedTexture) {
    frameBuffer.AttachTexture(buffers.attachedTexture, GL_DEPTH_ATTACHMENT);
  }
  glEnable(GL_DEPTH_TEST);
  GLCheckRuntimeErrors();
  glDepthFunc(depthFunction_);
  GLCheckRuntimeErrors();
  if (maskDepthWrites_) {
    glDepthMask(GL_FALSE);
    GLCheckRuntimeErrors();
  }
}

// The depth function goes back to GL_LEQUAL, not to depthFunction_. Depth writes come back on only
// while maskDepthWrites_ still reads as it did at Enable.
void DepthTest::End(int32_t quality, CanvasSurface& surface) {
  if (!active_) return;
  // Whatever a check throws, the buffers count as detached afterwards.
  struct Finish {
    DepthTest* test;
    ~Finish() { test->ReleaseIfDeferred(); }
  } finish{this};
  // The framebuffer follows `quality`, so End must get the quality Enable got, or the depth
  // attachment stays on the other framebuffer.
  FrameBufferOf(surface, quality).Detach(GL_DEPTH_ATTACHMENT);
  glDepthFunc(GL_LEQUAL);
  GLCheckRuntimeErrors();
  glDisable(GL_DEPTH_TEST);
  GLCheckRuntimeErrors();
  if (maskDepthWrites_) {
    glDepthMask(GL_TRUE);
    GLCheckRuntimeErrors();
  }
}

// Buffers are kept below quality 3 when the attached texture matches the back canvas's texture. At
// 3 they are kept when the held render buffer matches the colour render buffer, or when there is
// no colour buffer. Otherwise new buffers are taken outside the lock and swapped in, keeping the
// other quality's attached buffer. The fill then goes copy from source, then draw seed lists, then
// clear.
void DepthTest::PrepareBuffers(Renderer& renderer, int32_t quality, const RenderBufferPtr& colourRenderBuffer) {
  CanvasSurface& surface = SurfaceOf(renderer);
  const zytl::gl::ZyTexture& backTexture = *surface.BackCanvas()->texture;
  Buffers buffers = Snapshot();
  if (quality != 3) {
    if (buffers.attachedTexture && SameSize(*buffers.attachedTexture, backTexture)) return;
    buffers.attachedTexture = TakeDepthTexture(renderer, backTexture.width, backTexture.height);
    buffers.copyTexture = TakeDepthTexture(renderer, backTexture.width, backTexture.height);
  } else {
    if (!colourRenderBuffer) return;
    const RenderBufferPtr& held = buffers.attachedRenderBuffer;
    if (held && held->width == colourRenderBuffer->width && held->height == colourRenderBuffer->height) return;
    ResourcePool* pool = renderer.GetResourcePool().get();
    RenderBufferPtr renderBuffer =
        pool ? pool->GetRenderBuffer(colourRenderBuffer->width, colourRenderBuffer->height, kDepthFormat,
                                     colourRenderBuffer->mode, SizeMode_Exact)
             : nullptr;
    // Thrown before anything is swapped, so the previous buffers stay in place and counted.
    if (!renderBuffer) throw zytl::gl::ZyGLexception("Could not create a render buffer", GL_OUT_OF_MEMORY);
    buffers.attachedRenderBuffer = std::move(renderBuffer);
    buffers.copyTexture = TakeDepthTexture(renderer, backTexture.width, backTexture.height);
  }
  {
    // What they replace goes back to the pool when `buffers` goes.
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(copyTexture_, buffers.copyTexture);
    std::swap(attachedTexture_, buffers.attachedTexture);
    std::swap(attachedRenderBuffer_, buffers.attachedRenderBuffer);
    Locked_Recount();
    // Counts allocations only; a call that returned early above does not add.
    ++fillCount_;
  }
  const Buffers now = Snapshot();
  const bool seeded = SeedFromSource(renderer, quality, now);
  const bool drawn = DrawSeedLists(renderer, quality, now, colourRenderBuffer, seeded);
  if (seeded || drawn) return;
  // Far is the depth where nothing was drawn. With GL_GREATER nearer depth is larger, so empty is
  // 0.0; with any other function it is 1.0. The clears run only when nothing was seeded or drawn.
  const float far = depthFunction_ == GL_GREATER ? 0.0f : 1.0f;
  ClearDepthTexture(renderer, quality, now.copyTexture, far);
  ClearDepthTexture(renderer, quality, now.attachedTexture, far);
  // The copy texture is cleared at every quality; the render buffer only at quality 3.
  if (quality == 3) ClearDepthRenderBuffer(renderer, quality, now.attachedRenderBuffer, far);
}

// Below 3, both textures copy from the source texture. At 3 on an Intel GL vendor, the source
// texture feeds the render buffer and the copy texture. At 3 elsewhere, the source render buffer
// feeds both. A missing copier throws only when a copy would actually happen.
bool DepthTest::SeedFromSource(Renderer& renderer, int32_t quality, const Buffers& buffers) {
  const std::shared_ptr<DepthMapCacheItem> source = DepthSource();
  if (!source) return false;
  const bool intel = quality == 3 && zytl::gl::IsIntelGLVendor();
  // A source without the buffer this path copies from seeds nothing: the
  // test then draws or clears its own depth.
  const bool fromTexture = quality != 3 || intel;
  if (fromTexture ? !source->depthTexture : !source->depthRenderBuffer) return false;
  DepthBufferCopier* copier = renderer.DepthCopier().get();
  if (!copier) throw std::logic_error("DepthTest: the renderer has no depth buffer copier");

  CanvasSurface& surface = SurfaceOf(renderer);
  ZyFrameBuffer& frameBuffer = FrameBufferOf(surface, quality);
  // The framebuffer and the active canvas's texture are unbound during the copies, then bound
  // again afterwards, the framebuffer as GL_FRAMEBUFFER.
  frameBuffer.Unbind();
  surface.ActiveCanvas()->UnbindTexture();
  if (quality != 3) {
    copier->CopyTextureToTexture(renderer, source->depthTexture, buffers.attachedTexture);
    copier->CopyTextureToTexture(renderer, source->depthTexture, buffers.copyTexture);
  } else if (intel) {
    copier->CopyTextureToRenderBuffer(renderer, source->depthTexture, buffers.attachedRenderBuffer);
    copier->CopyTextureToTexture(renderer, source->depthTexture, buffers.copyTexture);
  } else {
    copier->CopyRenderBufferToRenderBuffer(renderer, source->depthRenderBuffer, buffers.attachedRenderBuffer);
    copier->CopyRenderBufferToTexture(renderer, source->depthRenderBuffer, buffers.copyTexture);
  }
  surface.ActiveCanvas()->BindTexture();
  frameBuffer.Bind(GL_FRAMEBUFFER);
  return true;
}

// Each model-3D seed list is drawn twice, with the count of its sample placement matrices. The
// first draw goes into the attached buffer at `quality`. The second goes into the copy texture at
// quality 2 when quality is 3, with the main framebuffer bound. The flag after modelDepthFunction_
// is true only when no source depth was copied. Returns false with no model depth renderer or no
// model list.
bool DepthTest::DrawSeedLists(Renderer& renderer, int32_t quality, const Buffers& buffers,
                              const RenderBufferPtr& colourRenderBuffer, bool seeded) {
  AbstractModel3DDepthRenderer* models = renderer.Model3DDepth().get();
  if (!models) return false;
  CanvasSurface& surface = SurfaceOf(renderer);
  // MotionBlur() must not be null; its sample list is copied once for every draw.
  const MotionBlurSampleList samples = renderer.MotionBlur()->samples;
  bool drawn = false;
  for (const std::shared_ptr<TriangleList>& list : seedLists_) {
    if (!IsModelList(list)) continue;
    const auto count = static_cast<int32_t>(list->Geometry().SamplePlacementMatrices().size());
    models->RenderDepth(count, camera_, samples, renderer, list, quality, buffers.attachedTexture,
                        buffers.attachedRenderBuffer, colourRenderBuffer, modelDepthFunction_, !seeded, false, 2.0f);
    // The copy texture gets the same depth, drawn single-sample.
    if (quality == 3) {
      surface.MultisampleFrameBuffer()->Unbind();
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    }
    models->RenderDepth(count, camera_, samples, renderer, list, quality == 3 ? 2 : quality, buffers.copyTexture,
                        nullptr, nullptr, modelDepthFunction_, !seeded, false, 2.0f);
    if (quality == 3) {
      surface.FrameBuffer()->Unbind();
      surface.MultisampleFrameBuffer()->Bind(GL_FRAMEBUFFER);
    }
    drawn = true;
  }
  return drawn;
}

// Needs a model depth renderer and a prepared copy texture, and returns early when no list is
// model 3D. In those cases nothing is drawn and no canvas is swapped.
void DepthTest::RenderDepthPrepass(Renderer& renderer, int32_t quality,
                                   const std::vector<std::shared_ptr<TriangleList>>& lists, float value) {
  AbstractModel3DDepthRenderer* models = renderer.Model3DDepth().get();
  const Buffers buffers = Snapshot();
  if (!models || !buffers.copyTexture) return;
  bool any = false;
  for (const auto& list : lists) any = any || IsModelList(list);
  if (!any) return;
  CanvasSurface& surface = SurfaceOf(renderer);
  const MotionBlurSampleList samples = renderer.MotionBlur()->samples;
  const RenderBufferPtr colourRenderBuffer = surface.MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0);

  // Colour goes to a scratch canvas, not into the composition.
  const int32_t w = buffers.copyTexture->width;
  const int32_t h = buffers.copyTexture->height;
  // At least the copy texture's size from the pool, then set to exactly w by h at `quality`.
  CanvasPtr scratch = MakePooledCanvas(renderer.GetResourcePool().get(), w, h, GL_RGBA, SizeMode_AtLeast, GL_RGBA,
                                       GL_UNSIGNED_BYTE);
  scratch->SetSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h), quality);
  // AttachCanvas attaches to the framebuffer bound: at quality 3 that is the
  // multisample one, whose colour buffer must stay. The canvas swap is the
  // main framebuffer's.
  auto attachOnMain = [&surface, quality](const CanvasPtr& canvas) {
    if (quality == 3) {
      surface.MultisampleFrameBuffer()->Unbind();
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    }
    surface.AttachCanvas(canvas);
    if (quality == 3) {
      surface.FrameBuffer()->Unbind();
      surface.MultisampleFrameBuffer()->Bind(GL_FRAMEBUFFER);
    }
  };
  attachOnMain(scratch);
  // If a draw throws, putBack attaches the scratch canvas again, which puts the surface's canvas
  // back. On the normal path it is dismissed and the same call is made directly, so the put-back
  // happens once.
  zytl::ScopeExit putBack([&] { attachOnMain(scratch); });

  for (const std::shared_ptr<TriangleList>& list : lists) {
    if (!IsModelList(list)) continue;
    const auto count = static_cast<int32_t>(list->Geometry().SamplePlacementMatrices().size());
    models->RenderDepth(count, camera_, samples, renderer, list, quality, buffers.attachedTexture,
                        buffers.attachedRenderBuffer, colourRenderBuffer, GL_ALWAYS, false, true, value);
    // As in DrawSeedLists, the second draw per list goes to the copy texture single-sample, on the
    // main framebuffer at quality 3.
    if (quality == 3) {
      surface.MultisampleFrameBuffer()->Unbind();
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    }
    models->RenderDepth(count, camera_, samples, renderer, list, quality == 3 ? 2 : quality, buffers.copyTexture,
                        nullptr, nullptr, GL_ALWAYS, false, true, value);
    if (quality == 3) {
      surface.FrameBuffer()->Unbind();
      surface.MultisampleFrameBuffer()->Bind(GL_FRAMEBUFFER);
    }
  }
  putBack.Dismiss();
  attachOnMain(scratch);
}

namespace {

// The scope-end step holds only a weak reference, so it neither keeps the test alive nor does
// anything once the test is gone.
void Hold(ScopedCacheRegistration& registration, const std::shared_ptr<DepthTest>& test,
          std::shared_ptr<DepthTest>& out) {
  registration.Register(test);
  // A clear deferred to End also ends with the scope, for callers that do
  // End's GL steps themselves.
  std::weak_ptr<DepthTest> weak = test;
  registration.SetScopeEndStep([weak] {
    if (auto held = weak.lock()) held->Detached();
  });
  out = test;
}

}  // namespace

// Inactive, so Begin, Enable and End return at once for it.
void CreateDepthTest(ScopedCacheRegistration& registration, std::shared_ptr<DepthTest>& out) {
  Hold(registration, std::make_shared<DepthTest>(false, GL_LEQUAL, nullptr, nullptr), out);
}

void CreateDepthTestWithBuffers(ScopedCacheRegistration& registration, std::shared_ptr<DepthTest>& out,
                                const std::shared_ptr<TriangleList>& firstList, const std::shared_ptr<Camera>& camera,
                                uint32_t modelDepthFunction) {
  // Active, with modelDepthFunction for the seed draws; the test's own depth function still starts
  // at GL_LEQUAL.
  Hold(registration, std::make_shared<DepthTest>(true, modelDepthFunction, firstList, camera), out);
}

}  // namespace kavo::lumo::lib
