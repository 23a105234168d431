#pragma once
// A node of a contour tree: a path plus the paths nested inside it. Outlines
// and holes alternate by depth; a root may hold no points.
#include <vector>

#include "modules/lumo/lumolib/text/geometry/ZyPath.h"

namespace zytl::geometry {

template <typename T, class PathT>
class ZyShape;

template <>
class ZyShape<float, ZyPath2f> : public ZyPath2f {
 public:
  std::vector<ZyShape> children;

  ZyShape() = default;
  explicit ZyShape(ZyPath2f path) : ZyPath2f(std::move(path)) {}

  // Inserts into the containment tree below this shape. A shape without
  // points only brings its children.
  void Insert(ZyShape shape);
  // On this shape and all descendants.
  void SetMaterialIndex(int32_t index);
  // Reverses this shape and all descendants, swapping orientation 0 and 1.
  void Reverse();

  // Grows (positive) or shrinks this shape by `distance`, and its children
  // first when recursing; returns further outlines the offset split off.
  // A non-finite distance changes nothing.
  std::vector<ZyShape> Offset(float distance, bool recurse);
  // Offsets every child; their further outlines become further children.
  void OffsetChildren(float distance);
  // Cuts this shape's holes out of it and out of `outlines`; pieces a hole
  // cuts off an outline join `outlines`.
  void ResolveHoles(std::vector<ZyShape>& outlines);
};

using ZyShape2f = ZyShape<float, ZyPath2f>;

}  // namespace zytl::geometry
