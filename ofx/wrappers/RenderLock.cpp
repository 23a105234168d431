/*
 * Picks and holds the mutex that serialises a plug-in's render. Each thread keeps a list of the
 * render mutexes it holds, so a nested render on the same thread skips a mutex it already owns
 * instead of deadlocking. A holder that skipped stays empty and unlocks nothing. The two acquire
 * functions choose the plug-in's or the instance's mutex by the descriptor's render thread safety.
 */
#include "ofx/wrappers/RenderLock.h"

#include <algorithm>
#include <vector>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"

namespace kavo::pendrel::OFX {
namespace {

// The render mutexes the calling thread holds, innermost last.
std::vector<std::mutex*>& HeldRenderMutexes() {
  // thread_local, so each thread sees only its own holdings and the vector needs no lock of its
  // own.
  thread_local std::vector<std::mutex*> held;
  return held;
}

}  // namespace

RenderLock::RenderLock(std::mutex& mutex) {
  std::vector<std::mutex*>& held = HeldRenderMutexes();
  if (std::find(held.begin(), held.end(), &mutex) != held.end()) return;
  mutex.lock();
  held.push_back(&mutex);
  mutex_ = &mutex;
}

RenderLock::~RenderLock() { Release(); }

// The moved-from holder is left empty, so only one destructor unlocks the mutex and erases its
// entry.
RenderLock::RenderLock(RenderLock&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }

RenderLock& RenderLock::operator=(RenderLock&& other) noexcept {
  if (this != &other) {
    Release();
    mutex_ = other.mutex_;
    other.mutex_ = nullptr;
  }
  return *this;
}

void RenderLock::Release() {
  if (mutex_ == nullptr) return;
  std::vector<std::mutex*>& held = HeldRenderMutexes();
  const auto found = std::find(held.rbegin(), held.rend(), mutex_);
  // Searched from the back, where the innermost holder sits; std::next(found).base() turns the
  // reverse iterator into the forward iterator of the same element.
  if (found != held.rend()) held.erase(std::next(found).base());
  mutex_->unlock();
  mutex_ = nullptr;
}

RenderLock AcquireRenderLock(PluginContextInstance& instance) {
  const std::shared_ptr<PluginContext> context = instance.Context();
  Plugin* plugin = context ? context->GetPlugin() : nullptr;
  if (plugin == nullptr) return RenderLock();
  switch (plugin->Descriptor().RenderThreadSafety()) {
    case Properties::RenderFullySafe:
      return RenderLock();
    case Properties::RenderUnsafe:
      return RenderLock(plugin->RenderMutex());
    default:
      // Instance-safe, which is also what a plug-in that says nothing is.
      return RenderLock(instance.RenderMutex());
  }
}

RenderLock AcquireWholeRenderLock(PluginContextInstance& instance) {
  const std::shared_ptr<PluginContext> context = instance.Context();
  Plugin* plugin = context ? context->GetPlugin() : nullptr;
  if (plugin != nullptr && plugin->Descriptor().RenderThreadSafety() == Properties::RenderUnsafe)
    return RenderLock(plugin->RenderMutex());
  return RenderLock(instance.RenderMutex());
}

}  // namespace kavo::pendrel::OFX
