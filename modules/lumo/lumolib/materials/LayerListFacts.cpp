#include "modules/lumo/lumolib/materials/LayerListFacts.h"

namespace kavo::lumo::lib {

bool ReadLayerListFacts(const std::shared_ptr<TriangleList>& list, LayerListFacts& facts) {
  facts = LayerListFacts{};
  // Reading a real list needs its class; until it is linked in, a list is
  // refused rather than read as a list of no layer.
  return !list;
}

}  // namespace kavo::lumo::lib
