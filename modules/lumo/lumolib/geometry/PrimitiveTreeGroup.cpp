/*
 * Thin wrappers over the group's LightDataMap: adding skips null lights, and both lookups scan the
 * ordered light vector linearly, passing over null entries.
 */
#include "modules/lumo/lumolib/geometry/PrimitiveTreeGroup.h"

namespace kavo::lumo::lib {

void PrimitiveTreeGroup::AddLight(const std::shared_ptr<LightData>& light) {
  if (light) lights_.Add(light);
}

bool PrimitiveTreeGroup::HasLightWithID(const zytl::ZyID& id) const {
  for (const auto& light : lights_.lights)
    if (light && light->id == id) return true;
  return false;
}

bool PrimitiveTreeGroup::HasEqualLight(const LightData& light) const {
  for (const auto& own : lights_.lights)
    if (own && *own == light) return true;
  return false;
}

}  // namespace kavo::lumo::lib
