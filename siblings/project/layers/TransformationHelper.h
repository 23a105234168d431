#pragma once
// Questions about how layers' transformations depend on each other.
#include <memory>
#include <utility>
#include <vector>

#include "foundation/zytl/ZyID.h"

namespace kavo::project {

class CompositionAsset;
class Project;

class TransformationHelper {
 public:
  // A parent link (child, parent) that replaces the child's stored parent
  // during the test; a null child means no replacement.
  using ParentLink = std::pair<zytl::ZyID, zytl::ZyID>;

  // True when `target` is a parent, grandparent, ... of `layer` in
  // `composition` (with `includeSelf`, also when both are the same layer).
  // `visited` receives `layer` and every ancestor walked, in order. A loop
  // in the parent links ends the walk; an unknown layer has no parent.
  static bool TargetLayerIsAncestor(const Project& project, const std::shared_ptr<CompositionAsset>& composition,
                                    std::vector<zytl::ZyID>& visited, const zytl::ZyID& target,
                                    const zytl::ZyID& layer, const ParentLink& link1, const ParentLink& link2,
                                    bool includeSelf);
};

}  // namespace kavo::project
