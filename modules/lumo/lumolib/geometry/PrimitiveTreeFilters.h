#pragma once
// What a pass of the primitive tree leaves out of its ordered lists. Each
// predicate answers true for a list to remove; they are applied group by
// group with a remove-if, so the kept lists keep their order. A null list
// is always removed.
#include <algorithm>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/geometry/TriangleList.h"

namespace kavo::lumo::lib {

// Drawing: the layer is invisible, or its 3D mask hides the list.
bool IsHiddenInDrawPass(const std::shared_ptr<TriangleList>& list);
// Depth maps: invisible and not casting shadows although disabled.
bool IsExcludedFromDepthMaps(const std::shared_ptr<TriangleList>& list);
// Reflections: invisible and not casting reflections although disabled.
bool IsExcludedFromReflections(const std::shared_ptr<TriangleList>& list);
bool IsWorldGridList(const std::shared_ptr<TriangleList>& list);
// A list without material properties casts no reflections.
bool LacksCastReflections(const std::shared_ptr<TriangleList>& list);

// Narrows one group of a reflection pass to what the selected list `selected`
// sees: the lists whose material properties cast reflections, and the lists
// sharing material properties with a kind-0 list of the selected layer in
// this group (an effect layer reflects its own pieces even when it casts no
// reflections). Nothing is written into the shared records.
void KeepReflectionCasters(std::vector<std::shared_ptr<TriangleList>>& group, const TriangleList& selected);

template <class Predicate>
void RemoveListsIf(std::vector<std::vector<std::shared_ptr<TriangleList>>>& groups, Predicate predicate) {
  for (auto& group : groups) group.erase(std::remove_if(group.begin(), group.end(), predicate), group.end());
}

}  // namespace kavo::lumo::lib
