#pragma once
// Serialises renders by the plug-in's render thread safety: unsafe
// plug-ins on one mutex per plug-in, instance-safe ones on one per
// instance, fully safe ones not at all. A thread that already holds the
// mutex (a render fetching a layer on demand that carries the same
// plug-in) is not made to wait for itself: its inner holder stays empty.
#include <mutex>

namespace kavo::pendrel::OFX {

class PluginContextInstance;

class RenderLock {
 public:
  RenderLock() = default;
  // Locks `mutex` unless the calling thread already holds it through a
  // RenderLock.
  explicit RenderLock(std::mutex& mutex);
  ~RenderLock();
  RenderLock(RenderLock&& other) noexcept;
  RenderLock& operator=(RenderLock&& other) noexcept;
  RenderLock(const RenderLock&) = delete;
  RenderLock& operator=(const RenderLock&) = delete;

  bool OwnsLock() const { return mutex_ != nullptr; }
  void Release();

 private:
  std::mutex* mutex_ = nullptr;
};

// The lock a render of `instance` holds around its render actions; empty
// without a context or for fully safe plug-ins.
RenderLock AcquireRenderLock(PluginContextInstance& instance);

}  // namespace kavo::pendrel::OFX
