/*
 * Walks a layer's chain of parents upward until it meets the target, runs out of parents or
 * revisits a layer, with two parent links allowed to override stored parents.
 */
#include "siblings/project/layers/TransformationHelper.h"

#include <algorithm>

#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::project {

bool TransformationHelper::TargetLayerIsAncestor(const Project&, const std::shared_ptr<CompositionAsset>& composition,
                                                 std::vector<zytl::ZyID>& visited, const zytl::ZyID& target,
                                                 const zytl::ZyID& layer, const ParentLink& link1,
                                                 const ParentLink& link2, bool includeSelf) {
  visited.push_back(layer);
  if (layer.IsNull() || target.IsNull() || !composition) return false;
  if (includeSelf && layer == target) return true;
  // Loop detection searches only the entries this call added, so IDs a caller left in `visited` do
  // not stop the walk.
  const auto start = visited.size() - 1;
  zytl::ZyID current = layer;
  for (;;) {
    zytl::ZyID parent;
    if (!link1.first.IsNull() && link1.first == current) {
      parent = link1.second;
    } else if (!link2.first.IsNull() && link2.first == current) {
      parent = link2.second;
    } else {
      const auto found = composition->FindLayerByID(current);
      if (!found) return false;
      parent = found->ParentLayerID();
    }
    if (parent.IsNull()) return false;
    // A repeat means a cycle and the walk fails: for A→B→A, visited holds A and B when A comes up
    // again. So without includeSelf, a layer is never its own ancestor.
    if (std::find(visited.begin() + static_cast<std::ptrdiff_t>(start), visited.end(), parent) != visited.end())
      return false;
    visited.push_back(parent);
    if (parent == target) return true;
    current = parent;
  }
}

}  // namespace kavo::project
