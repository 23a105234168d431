#pragma once
// One node of a group of the primitive tree. A 2D group keeps its lists in
// the order they came; a 3D group partitions space by the planes of its lists
// (PrimitiveTreeNode3D). Nodes own their children.
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

class PrimitiveTreeNode3D;
class TriangleList;

class PrimitiveTreeNode {
 public:
  PrimitiveTreeNode() = default;
  PrimitiveTreeNode(const PrimitiveTreeNode&) = delete;
  PrimitiveTreeNode& operator=(const PrimitiveTreeNode&) = delete;

  // Virtual slots in this order: embedders may rely on it.
  virtual bool Is3D() const = 0;
  // Places a list while the group is built.
  virtual void Insert(const std::shared_ptr<TriangleList>& list) = 0;
  virtual bool IsEmpty() const = 0;
  virtual ~PrimitiveTreeNode();

  const std::shared_ptr<PrimitiveTreeNode3D>& FrontChild() const { return front_; }
  const std::shared_ptr<PrimitiveTreeNode3D>& BackChild() const { return back_; }

 protected:
  std::shared_ptr<PrimitiveTreeNode3D> front_;
  std::shared_ptr<PrimitiveTreeNode3D> back_;
};

}  // namespace kavo::lumo::lib
