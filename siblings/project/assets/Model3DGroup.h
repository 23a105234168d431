#pragma once
// A node of a model's group hierarchy: the batches drawn with the group's
// transform node and the groups below it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/project/ObjectID.h"

namespace kavo::project {

class Model3DGroup {
 public:
  explicit Model3DGroup(std::wstring name = std::wstring(), const zytl::ZyID& id = zytl::ZyID())
      : id_(id.IsNull() ? NewObjectID() : id), name_(std::move(name)) {}

  const zytl::ZyID& ID() const { return id_; }
  const std::wstring& Name() const { return name_; }
  // Indexes into the asset's geometry batches.
  const std::vector<uint64_t>& GeometryBatches() const { return batches_; }
  void AddGeometryBatch(uint64_t index) { batches_.push_back(index); }
  const std::vector<std::shared_ptr<Model3DGroup>>& ChildGroups() const { return children_; }
  void AddChildGroup(std::shared_ptr<Model3DGroup> child) {
    if (child) children_.push_back(std::move(child));
  }

 private:
  zytl::ZyID id_;
  std::wstring name_;
  std::vector<uint64_t> batches_;
  std::vector<std::shared_ptr<Model3DGroup>> children_;
};

}  // namespace kavo::project
