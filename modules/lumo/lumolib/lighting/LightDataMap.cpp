/*
 * Keeps a group's lights in two views, a vector in insertion order and a hash map by ID, which Add
 * fills together; Get and Equals read through the map.
 */
#include "modules/lumo/lumolib/lighting/LightDataMap.h"

#include <stdexcept>

namespace kavo::lumo::lib {

// Starts with eight buckets and rehashes once the average bucket holds more than one light.
LightDataMap::LightDataMap() : map(8) { map.max_load_factor(1.0f); }

void LightDataMap::Add(const std::shared_ptr<LightData>& light) {
  if (!light) throw std::invalid_argument("LightDataMap::Add: no light");
  lights.push_back(light);
  // A repeated ID appends a second vector entry but overwrites the map entry, so Size counts both.
  map[light->id] = light;
}

const std::shared_ptr<LightData>& LightDataMap::Get(const zytl::ZyID& id) const {
  const auto it = map.find(id);
  if (it == map.end()) throw std::invalid_argument("ID not found");
  return it->second;
}

bool LightDataMap::Equals(const LightDataMap& a, const LightDataMap& b) {
  if (a.lights.size() != b.lights.size()) return false;
  for (const auto& light : a.lights) {
    if (!light) return false;
    const auto it = b.map.find(light->id);
    if (it == b.map.end() || !it->second) return false;
    if (!(*light == *it->second)) return false;
  }
  return true;
}

}  // namespace kavo::lumo::lib
