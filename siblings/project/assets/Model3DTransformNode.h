#pragma once
// A node of a model instance's transform tree. It places the model group
// whose ID it carries; its local matrix is its base matrix followed by the
// translation of its "position" property (animatable, so nodes move over
// time), and its world matrix is its parent's times its local one.
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

class AbstractLayer;
class CompositionAsset;
class Project;

class Model3DTransformNode : public std::enable_shared_from_this<Model3DTransformNode> {
 public:
  using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

  Model3DTransformNode(const zytl::ZyID& groupID, const Matrix& base = Matrix(),
                       const zytl::ZyID& id = zytl::ZyID());

  const zytl::ZyID& ID() const { return id_; }
  const zytl::ZyID& GroupID() const { return groupID_; }
  const std::vector<std::shared_ptr<Model3DTransformNode>>& ChildNodes() const { return children_; }
  // The child's parent becomes this node.
  void AddChildNode(const std::shared_ptr<Model3DTransformNode>& child);
  const std::shared_ptr<PropertyManager>& Properties() const { return properties_; }
  // A deep copy of the subtree with new node IDs and copied properties.
  std::shared_ptr<Model3DTransformNode> Clone() const;
  const Matrix& BaseMatrix() const { return base_; }

  Matrix LocalTransformationAtTime(int time) const;
  // The node's world matrix at a time of its layer. Given a layer (and the
  // project), the layer's world transformation at that time is applied on
  // top: with its parents when `includeParents`, its behaviour effects (its
  // own and its parents') when `includeBehaviors` and its origin when
  // `includeOrigin`. The composition is not needed: the layer knows its own.
  Matrix WorldTransformationAtTime(int time, const Project* project, const CompositionAsset* composition,
                                   const AbstractLayer* layer, bool includeParents, bool includeBehaviors,
                                   bool includeOrigin) const;

 private:
  zytl::ZyID id_;
  zytl::ZyID groupID_;
  Matrix base_;
  std::shared_ptr<PropertyManager> properties_;
  std::weak_ptr<Model3DTransformNode> parent_;
  std::vector<std::shared_ptr<Model3DTransformNode>> children_;
};

}  // namespace kavo::project
