/*
 * A 2D node keeps non-null lists and hands them back in insertion order, with no sorting or
 * culling.
 */
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode2D.h"

namespace kavo::lumo::lib {

void PrimitiveTreeNode2D::Insert(const std::shared_ptr<TriangleList>& list) {
  if (list) lists_.push_back(list);
}

void PrimitiveTreeNode2D::AppendTo(std::vector<std::shared_ptr<TriangleList>>& out) const {
  out.insert(out.end(), lists_.begin(), lists_.end());
}

}  // namespace kavo::lumo::lib
