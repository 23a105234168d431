#pragma once
// The node of a 2D group: its flat lists in insertion order.
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode.h"

namespace kavo::lumo::lib {

class PrimitiveTreeNode2D : public PrimitiveTreeNode {
 public:
  bool Is3D() const override { return false; }
  void Insert(const std::shared_ptr<TriangleList>& list) override;
  // A 2D node never has a child.
  bool IsEmpty() const override { return lists_.empty(); }

  void AppendTo(std::vector<std::shared_ptr<TriangleList>>& out) const;
  const std::vector<std::shared_ptr<TriangleList>>& Lists() const { return lists_; }

 private:
  std::vector<std::shared_ptr<TriangleList>> lists_;
};

}  // namespace kavo::lumo::lib
