#pragma once
// The lights of one group of the primitive tree: in the order they were
// added, and by layer ID. The group's primitives are lit with these.
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/lighting/LightDataMap.h"

namespace kavo::lumo::lib {

class PrimitiveTreeGroup {
 public:
  // Appends the light and stores it under its ID, replacing what was stored
  // there; whether to add a light twice is the caller's decision. A null
  // light is ignored.
  void AddLight(const std::shared_ptr<LightData>& light);

  const std::vector<std::shared_ptr<LightData>>& Lights() const { return lights_.lights; }
  // The lights keyed by layer ID, as the materials take them.
  const LightDataMap& LightMap() const { return lights_; }
  bool HasLights() const { return !lights_.lights.empty(); }
  bool HasLightWithID(const zytl::ZyID& id) const;
  // True when a light equal to `light` (whole record) is in the group.
  bool HasEqualLight(const LightData& light) const;

 private:
  LightDataMap lights_;
};

}  // namespace kavo::lumo::lib
