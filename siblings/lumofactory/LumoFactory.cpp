#include "siblings/lumofactory/LumoFactory.h"

#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo {

std::shared_ptr<lib::Renderer> CreateLumoRenderer(const LumoRendererOptions& options) {
  auto pool = std::make_shared<lib::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                  options.poolMinimumSize);
  auto manager = std::make_shared<lib::ResourceManager>(options.cacheBudgetBytes, nullptr, pool);
  return std::make_shared<lib::Renderer>(manager, pool, options.settings);
}

}  // namespace kavo::lumo
