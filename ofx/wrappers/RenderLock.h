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

// The lock a render of `instance` holds from its first action to the
// settling of its images, whose state lives on the instance: the
// instance's own mutex, so that instances of a safe plug-in still render
// side by side. For an unsafe plug-in the plug-in's, which its render
// actions take anyway: taken after the instance's, a render action that
// fetches a layer carrying another instance of the plug-in would wait for
// that instance while that instance's render waits for the plug-in.
RenderLock AcquireWholeRenderLock(PluginContextInstance& instance);

}  // namespace kavo::pendrel::OFX
