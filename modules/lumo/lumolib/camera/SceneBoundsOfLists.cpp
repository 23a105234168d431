// The one place where the fitted cameras meet the triangle lists.
//
// Triangle lists are not part of this build yet, so no list can widen the
// box: a fit over layer groups finds no geometry and the fitted cameras
// answer empty, as they do for an empty scene. When the lists land, the
// loop body becomes `TriangleList::ExtendBounds(*list, frustum, min, max)`.
#include "modules/lumo/lumolib/camera/SceneBounds.h"

namespace kavo::lumo::lib {

bool ExtendSceneBounds(const LayerGroups& groups, const ViewFrustum&, SceneBounds&) {
  bool widened = false;
  for (const auto& group : groups) {
    for (const auto& list : group) {
      if (!list) continue;
      // No list extends the box until TriangleList::ExtendBounds exists.
    }
  }
  return widened;
}

}  // namespace kavo::lumo::lib
