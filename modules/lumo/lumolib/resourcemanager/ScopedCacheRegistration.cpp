/*
 * Ties a cache's registration with the renderer's resource manager to this holder. Register first
 * releases any earlier cache, then registers the new one when there is a manager; Release
 * deregisters with rate limiting, runs the scope-end step and drops the reference.
 */
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"

#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"

namespace kavo::lumo::lib {

namespace {

ResourceManager* ManagerOf(Renderer* renderer) {
  return renderer ? renderer->GetResourceManager().get() : nullptr;
}

}  // namespace

void ScopedCacheRegistration::Register(std::shared_ptr<AbstractResourceCache> cache) {
  Release();
  cache_ = std::move(cache);
  if (!cache_) return;
  if (ResourceManager* manager = ManagerOf(renderer_)) manager->RegisterCache(cache_.get());
}

void ScopedCacheRegistration::Release() noexcept {
  if (!cache_) return;
  if (ResourceManager* manager = ManagerOf(renderer_)) manager->DeregisterCache(cache_.get(), true);
  // Moving the step out and nulling the member makes it run at most once, even when Release is
  // reached again.
  std::function<void()> step = std::move(scopeEnd_);
  scopeEnd_ = nullptr;
  if (step) {
    try {
      step();
    } catch (...) {
      // A scope that ends while an exception unwinds must not throw again.
    }
  }
  cache_.reset();
}

}  // namespace kavo::lumo::lib
