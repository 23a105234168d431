#pragma once
// Root and group nodes of a control tree.
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::project {

class PluginUINode : public AbstractPluginUITreeNode {
 public:
  PluginUINode(const Ptr& parent, std::wstring label, bool root)
      : AbstractPluginUITreeNode(parent, std::move(label), std::string(), 0), root_(root) {}

  NodeKind NodeType() const override { return root_ ? KindRoot : KindGroup; }

  // The root of a new, empty tree.
  static Ptr CreateRoot();
  // A group under `parent` (not yet appended to it).
  static Ptr CreatePropertyGroup(const Ptr& parent, const std::wstring& label);

 private:
  bool root_;
};

}  // namespace kavo::project
