/*
 * Fills the flat record the layer render reads from a layer's first triangle list. It resets the
 * record first, so no field from an earlier read can remain.
 */
#include "modules/lumo/lumolib/materials/LayerListFacts.h"

#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"

namespace kavo::lumo::lib {

bool ReadLayerListFacts(const std::shared_ptr<TriangleList>& list, LayerListFacts& facts) {
  facts = LayerListFacts{};
  // A null list keeps the defaults and still counts as read; this function returns true on every
  // path.
  if (!list) return true;
  facts.name = list->Name();
  facts.layerID = list->LayerID();
  facts.listKind = list->Kind();
  facts.material = list->Material().get();
  // A list with no extra data receives no reflections.
  facts.receivesReflections = list->ExtraData() && list->ExtraData()->ReceiveReflections();
  facts.localMatrix = list->Geometry().LayerMatrix();
  facts.worldMatrix = list->Geometry().PlacementMatrix();
  return true;
}

}  // namespace kavo::lumo::lib
