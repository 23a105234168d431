/*
 * Defines the tree node's construction and copying. Children are held by shared pointers and the
 * parent only by a weak one.
 */
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::project {

AbstractPluginUITreeNode::AbstractPluginUITreeNode(const Ptr& parent, std::wstring label, std::string name,
                                                   int flags)
    : parent_(parent), label_(std::move(label)), name_(std::move(name)), flags_(flags) {}

// Shallow: the copy points to the same parent and the same child objects, not duplicates of them.
AbstractPluginUITreeNode::AbstractPluginUITreeNode(const AbstractPluginUITreeNode& other)
    : std::enable_shared_from_this<AbstractPluginUITreeNode>(),
      parent_(other.parent_),
      label_(other.label_),
      name_(other.name_),
      flags_(other.flags_),
      children_(other.children_) {}

AbstractPluginUITreeNode::~AbstractPluginUITreeNode() = default;

}  // namespace kavo::project
