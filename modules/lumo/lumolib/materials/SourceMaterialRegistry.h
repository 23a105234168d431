#pragma once
// The materials the scene builder made for particle sources during one
// build: one entry per source (a composition or asset), holding one
// material per blend mode it was asked for.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavo::project {
class AbstractAsset;
}

namespace kavo::lumo::lib {

class AbstractMaterial;

struct SourceMaterialEntry {
  std::shared_ptr<kavo::project::AbstractAsset> source;
  std::vector<std::shared_ptr<AbstractMaterial>> materials;
};

using SourceMaterialRegistry = std::map<std::wstring, SourceMaterialEntry>;

// The last of the entry's materials drawn with `blendMode`; empty when none.
std::shared_ptr<AbstractMaterial> FindSourceMaterial(const SourceMaterialEntry& entry, int32_t blendMode);
void AddSourceMaterial(SourceMaterialEntry& entry, const std::shared_ptr<AbstractMaterial>& material);
// A new entry of `source` with `material`, under `key` (replacing an entry
// the key had).
void RegisterSourceMaterials(const std::wstring& key, const std::shared_ptr<kavo::project::AbstractAsset>& source,
                             const std::shared_ptr<AbstractMaterial>& material, SourceMaterialRegistry& registry);

}  // namespace kavo::lumo::lib
