#pragma once
// Moving closed paths by a signed distance along their vertex miters, and
// cutting holes that break through their outline.
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

namespace zytl::geometry {

// The meeting point of the edges P->C and C->N moved by `distance` along their
// right-hand normals; unlimited miter.
Point2f MiterOffsetPoint(const Point2f& previous, const Point2f& current, const Point2f& next,
                         float distance);

// Positive moves a counter-clockwise path outwards and a clockwise one
// inwards. Edges that shrink to nothing collapse; a path that vanishes ends
// empty. A non-finite distance leaves the path as it is.
void InsetPath(ZyPath2f& path, float distance);

// The outline becomes its main piece; the result holds its further pieces and
// the holes left inside. `swallowed` tells that the hole was merged into the
// outline (or the outline lay inside the hole and is now empty).
std::vector<ZyPath2f> CutHoleFromOutline(ZyPath2f& outline, ZyPath2f& hole, bool& swallowed);

}  // namespace zytl::geometry
