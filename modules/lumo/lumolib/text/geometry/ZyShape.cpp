#include "modules/lumo/lumolib/text/geometry/ZyShape.h"

#include <algorithm>
#include <utility>

namespace zytl::geometry {

void ZyShape<float, ZyPath2f>::Insert(ZyShape shape) {
  if (shape.points.empty()) {
    for (auto& child : shape.children) Insert(std::move(child));
    return;
  }
  for (auto& child : children) {
    if (shape.IsInside(child, true)) {
      if (shape.orientation == child.orientation && shape.materialIndex == child.materialIndex &&
          SameBoundary(shape, child)) {
        // A copy of a contour (composite glyphs repeat their parts) adds
        // nothing to what is filled; nested in its twin, it would make the
        // twin's holes holes of a hole, which fill nothing.
        for (auto& inner : shape.children) child.Insert(std::move(inner));
        return;
      }
      child.Insert(std::move(shape));
      return;
    }
  }
  std::vector<ZyShape> aside = std::move(shape.children);
  shape.children.clear();
  // The children the new shape holds move into it; the others close up in
  // place, in their order.
  size_t kept = 0;
  for (size_t k = 0; k < children.size(); ++k) {
    if (children[k].IsInside(shape, true)) {
      shape.Insert(std::move(children[k]));
    } else {
      if (kept != k) children[kept] = std::move(children[k]);
      ++kept;
    }
  }
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(kept), children.end());
  for (auto& a : aside) shape.Insert(std::move(a));
  if (shape.orientation == kClockwise) {
    // A clockwise area holding a clockwise area of another material is
    // that material's outline turned round.
    for (const auto& child : shape.children) {
      if (child.orientation == kClockwise && child.materialIndex != shape.materialIndex) {
        std::reverse(shape.points.begin(), shape.points.end());
        shape.orientation = kCounterClockwise;
        shape.materialIndex = child.materialIndex;
        break;
      }
    }
  }
  children.push_back(std::move(shape));
}

void ZyShape<float, ZyPath2f>::SetMaterialIndex(int32_t index) {
  materialIndex = index;
  for (auto& child : children) child.SetMaterialIndex(index);
}

void ZyShape<float, ZyPath2f>::Reverse() {
  ReversePath(*this);
  for (auto& child : children) child.Reverse();
}

}  // namespace zytl::geometry
