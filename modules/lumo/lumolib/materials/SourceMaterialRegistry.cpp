/*
 * Lookup and registration helpers for the per-source material registry. Each entry keeps its
 * materials in the order they were added, so a lookup searches from the back.
 */
#include "modules/lumo/lumolib/materials/SourceMaterialRegistry.h"

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::lumo::lib {

std::shared_ptr<AbstractMaterial> FindSourceMaterial(const SourceMaterialEntry& entry, int32_t blendMode) {
  // Searching from the back makes a later material with the same blend mode shadow an earlier one.
  // Null slots are skipped.
  for (auto it = entry.materials.rbegin(); it != entry.materials.rend(); ++it)
    if (*it && (*it)->BlendMode() == blendMode) return *it;
  return nullptr;
}

void AddSourceMaterial(SourceMaterialEntry& entry, const std::shared_ptr<AbstractMaterial>& material) {
  entry.materials.push_back(material);
}

void RegisterSourceMaterials(const std::wstring& key, const std::shared_ptr<kavo::project::AbstractAsset>& source,
                             const std::shared_ptr<AbstractMaterial>& material, SourceMaterialRegistry& registry) {
  SourceMaterialEntry entry;
  entry.source = source;
  entry.materials.push_back(material);
  // insert_or_assign drops any previous entry under the key, along with all its materials.
  registry.insert_or_assign(key, std::move(entry));
}

}  // namespace kavo::lumo::lib
