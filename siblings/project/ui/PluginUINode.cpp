/*
 * Builds root and group nodes. A root has no parent and an empty label, and neither factory
 * appends the new node to a parent.
 */
#include "siblings/project/ui/PluginUINode.h"

namespace kavo::project {

AbstractPluginUITreeNode::Ptr PluginUINode::CreateRoot() {
  return std::make_shared<PluginUINode>(nullptr, std::wstring(), true);
}

AbstractPluginUITreeNode::Ptr PluginUINode::CreatePropertyGroup(const Ptr& parent, const std::wstring& label) {
  return std::make_shared<PluginUINode>(parent, label, false);
}

}  // namespace kavo::project
