// The one place where the fitted cameras meet the triangle lists.
#include "modules/lumo/lumolib/camera/SceneBounds.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"

namespace kavo::lumo::lib {

bool ExtendSceneBounds(const LayerGroups& groups, const ViewFrustum& frustum, SceneBounds& bounds) {
  bool widened = false;
  for (const auto& group : groups) {
    for (const auto& list : group) {
      if (list && list->ExtendBounds(frustum, bounds.min, bounds.max)) widened = true;
    }
  }
  if (widened) bounds.widened = true;
  return widened;
}

}  // namespace kavo::lumo::lib
