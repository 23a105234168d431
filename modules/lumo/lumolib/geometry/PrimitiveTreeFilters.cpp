/*
 * Each predicate reads only a list's layer options, its 3D mask, its material kind or its
 * material-properties record. KeepReflectionCasters builds on LacksCastReflections in two passes:
 * it first gathers the records of the selected layer's kind-0 lists in the group, then removes
 * casters-lacking lists unless they point at one of those records.
 */
#include "modules/lumo/lumolib/geometry/PrimitiveTreeFilters.h"

#include <algorithm>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"

namespace kavo::lumo::lib {

bool IsHiddenInDrawPass(const std::shared_ptr<TriangleList>& list) {
  // A disabled layer has no override here, unlike the depth-map and reflection tests, and a
  // visible layer can still be hidden by its 3D mask.
  return !list || list->Options().layerVisible == 0 || list->HiddenByMask3D() != 0;
}

bool IsExcludedFromDepthMaps(const std::shared_ptr<TriangleList>& list) {
  return !list || (list->Options().layerVisible == 0 && list->Options().castShadowsIfLayerDisabled == 0);
}

bool IsExcludedFromReflections(const std::shared_ptr<TriangleList>& list) {
  return !list || (list->Options().layerVisible == 0 && list->Options().castReflectionsIfLayerDisabled == 0);
}

bool IsWorldGridList(const std::shared_ptr<TriangleList>& list) {
  // A null list counts as grid, so removing grid lists also drops nulls; a list without a material
  // is never grid.
  return !list || (list->Material() && list->Material()->Kind() == MaterialKind_WorldGrid);
}

bool LacksCastReflections(const std::shared_ptr<TriangleList>& list) {
  return !list || !list->ExtraData() || !list->ExtraData()->castReflections;
}

void KeepReflectionCasters(std::vector<std::shared_ptr<TriangleList>>& group, const TriangleList& selected) {
  // The records of the selected layer's own lists count as casting here,
  // and so does every list that shares one of them.
  std::vector<const MaterialProperties*> selectedRecords;
  for (const auto& list : group)
    if (list && list->Kind() == 0 && list->LayerID() == selected.LayerID() && list->ExtraData())
      selectedRecords.push_back(list->ExtraData().get());
  // Records are matched by address, not content. Example: the selected layer L has a kind-0 list A
  // with record R that casts nothing; a list C of another layer pointing at R is kept, while a
  // list with an equal but separate record is removed.
  const auto lacks = [&](const std::shared_ptr<TriangleList>& list) {
    if (!LacksCastReflections(list)) return false;
    const MaterialProperties* record = list ? list->ExtraData().get() : nullptr;
    return !record || std::find(selectedRecords.begin(), selectedRecords.end(), record) == selectedRecords.end();
  };
  group.erase(std::remove_if(group.begin(), group.end(), lacks), group.end());
}

}  // namespace kavo::lumo::lib
