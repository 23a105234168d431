#pragma once
// Registers one GPU cache with the renderer's resource manager for as long as
// a drawing scope lasts. The registration ends when the holder is released or
// destroyed, also when an exception leaves the scope.
#include <functional>
#include <memory>

namespace kavo::lumo::lib {

class AbstractResourceCache;
class Renderer;

class ScopedCacheRegistration {
 public:
  // Without a renderer the cache is held but registered nowhere.
  explicit ScopedCacheRegistration(Renderer* renderer) : renderer_(renderer) {}
  ~ScopedCacheRegistration() { Release(); }
  ScopedCacheRegistration(const ScopedCacheRegistration&) = delete;
  ScopedCacheRegistration& operator=(const ScopedCacheRegistration&) = delete;

  // Holds `cache` and registers it; a cache held before is released first.
  void Register(std::shared_ptr<AbstractResourceCache> cache);
  // `step` runs once when the scope ends, after the cache is deregistered
  // and before the reference goes.
  void SetScopeEndStep(std::function<void()> step) { scopeEnd_ = std::move(step); }
  // Deregisters (rebalancing the budgets) and drops the reference. Never
  // throws; a second call does nothing.
  void Release() noexcept;

  Renderer* GetRenderer() const { return renderer_; }
  const std::shared_ptr<AbstractResourceCache>& Cache() const { return cache_; }

 private:
  Renderer* renderer_;
  std::shared_ptr<AbstractResourceCache> cache_;
  std::function<void()> scopeEnd_;
};

}  // namespace kavo::lumo::lib
