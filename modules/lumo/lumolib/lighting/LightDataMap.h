#pragma once
// The lights of one layer group: in the order they were added, and by layer
// ID. Whoever adds keeps the two in step (Add does).
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/lighting/LightData.h"

namespace kavo::lumo::lib {

class LightDataMap {
 public:
  LightDataMap();

  // Appends the light and stores it under its ID, replacing a light stored
  // there before (whether to add a light twice is the caller's decision).
  void Add(const std::shared_ptr<LightData>& light);
  bool Contains(const zytl::ZyID& id) const { return map.count(id) != 0; }
  size_t Size() const { return lights.size(); }

  // std::invalid_argument("ID not found") for an absent ID.
  const std::shared_ptr<LightData>& Get(const zytl::ZyID& id) const;

  // Same number of lights, and every light of `a` has an equal light under
  // its ID in `b`; the order plays no part. Never throws for absent IDs.
  static bool Equals(const LightDataMap& a, const LightDataMap& b);
  bool Equals(const LightDataMap& other) const { return Equals(*this, other); }

  std::vector<std::shared_ptr<LightData>> lights;
  std::unordered_map<zytl::ZyID, std::shared_ptr<LightData>> map;
};

}  // namespace kavo::lumo::lib
