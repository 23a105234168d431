#pragma once
// Effect-3D and model-3D layers can cast shadows and reflections while they
// are hidden: two static bool properties, off by default.
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

inline void CreateCastIfDisabledProperties(PropertyManager& properties) {
  properties.CreateProperty("castShadowsIfLayerDisabled", false, PropertyManager::NotAnimatable);
  properties.CreateProperty("castReflectionsIfLayerDisabled", false, PropertyManager::NotAnimatable);
}

}  // namespace kavo::project
