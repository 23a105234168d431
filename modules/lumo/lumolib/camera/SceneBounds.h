#pragma once
// The world-space box of a scene's geometry, which the fitted cameras frame.
#include <limits>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/Rotations.h"

namespace kavo::lumo::lib {

class TriangleList;
class ViewFrustum;

// A composition's drawable lists, grouped as the layer groups draw them.
using LayerGroups = std::vector<std::vector<std::shared_ptr<TriangleList>>>;

struct SceneBounds {
  Point3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::max()};
  Point3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
             -std::numeric_limits<float>::max()};
  // Set once something has given the box an extent.
  bool widened = false;

  void Extend(const Point3& p) {
    min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
    max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    widened = true;
  }
};

// Widens `bounds` by every list of every group in order, as `frustum` sees
// them (TriangleList::ExtendBounds); true when any list widened it.
bool ExtendSceneBounds(const LayerGroups& groups, const ViewFrustum& frustum, SceneBounds& bounds);

}  // namespace kavo::lumo::lib
