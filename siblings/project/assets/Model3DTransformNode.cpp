/*
 * Each node holds a base matrix, an animated position property and a weak link to its parent. The
 * local transform applies the position to the base. The world transform chains the parents' locals
 * and, when a layer and project are given, the layer's own placement.
 */
#include "siblings/project/assets/Model3DTransformNode.h"

#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::project {

Model3DTransformNode::Model3DTransformNode(const zytl::ZyID& groupID, const Matrix& base, const zytl::ZyID& id)
    : id_(id.IsNull() ? NewObjectID() : id),
      groupID_(groupID),
      base_(base),
      properties_(std::make_shared<PropertyManager>()) {
  // The position starts at the origin, so an unanimated node's local transform equals its base.
  properties_->CreateProperty("position", PropertyValue(Point3D(0.0f, 0.0f, 0.0f)));
}

void Model3DTransformNode::AddChildNode(const std::shared_ptr<Model3DTransformNode>& child) {
  if (!child || child.get() == this) return;
  // weak_from_this is empty unless this node is owned by a shared_ptr, so a parent is found only
  // for nodes made through one.
  child->parent_ = weak_from_this();
  children_.push_back(child);
}

// Copies the group, base matrix, properties and the whole child subtree. The ID is not carried
// over, and the copy's root has no parent.
std::shared_ptr<Model3DTransformNode> Model3DTransformNode::Clone() const {
  auto copy = std::make_shared<Model3DTransformNode>(groupID_, base_);
  copy->properties_ = properties_->Copy();
  for (const auto& child : children_) copy->AddChildNode(child->Clone());
  return copy;
}

Model3DTransformNode::Matrix Model3DTransformNode::LocalTransformationAtTime(int time) const {
  Matrix local = base_;
  const Point3D p = ValueAtTimeAs<Point3D>(*properties_, "position", time);
  Matrix move;
  move.Translate(p.x, p.y, p.z);
  // move * local places the animated offset on top of the base matrix.
  return move * local;
}

Model3DTransformNode::Matrix Model3DTransformNode::WorldTransformationAtTime(int time, const Project* project,
                                                                              const CompositionAsset*,
                                                                              const AbstractLayer* layer,
                                                                              bool includeParents,
                                                                              bool includeBehaviors,
                                                                              bool includeOrigin) const {
  Matrix world = LocalTransformationAtTime(time);
  // A parent chain that loops is cut where it meets the node again.
  int guard = 0;
  // Each parent's local is multiplied on the left, so the root's ends up leftmost. The walk stops
  // at a missing parent, at this node again, or after 65536 steps.
  for (auto parent = parent_.lock(); parent && parent.get() != this && guard < 1 << 16;
       parent = parent->parent_.lock(), ++guard)
    world = parent->LocalTransformationAtTime(time) * world;
  // The model lives in its layer's space: the layer carries it about the
  // scene like any other 3D layer's content.
  if (layer && project) {
    // This step runs only when both layer and project are given. includeOrigin appends the layer's
    // origin transform to the right of its own transform.
    Matrix placed = layer->OwnTransformationAtTime(time, *project, includeBehaviors, includeParents);
    if (includeOrigin) placed *= layer->OriginTransformationAtTime(time, *project);
    world = placed * world;
  }
  return world;
}

}  // namespace kavo::project
