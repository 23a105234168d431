/*
 * Makes a group parameter whose one setting is whether the group starts open, true by default. Its
 * BuildUI adds a property group node, which the controls of children defined later attach to.
 */
#include "ofx/params/GroupParameter.h"

#include "siblings/project/ui/PluginUINode.h"

namespace kavo::pendrel::OFX {

GroupParameter::GroupParameter(ParamSet* set, const std::string& name, bool descriptor)
    : NoValueOperations<Parameter>(set, kOfxParamTypeGroup, name, descriptor) {
  groupOpen_.SetDirect(true);
  AddIntProperty(&groupOpen_, false);
}

GroupParameter::~GroupParameter() = default;

std::shared_ptr<Parameter> GroupParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<GroupParameter>(owner, Name(), descriptor);
  // Only Parameter-level settings and the open flag are copied, as a group has no value settings.
  copy->Parameter::Assign(*this);
  copy->groupOpen_.SetDirect(groupOpen_.Value());
  return copy;
}

void GroupParameter::BuildUI(const PropertyManagerPtr&, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::wstring label = DisplayLabelWide();
  // A host-controlled group gets no node, and uiNode_ keeps whatever it held.
  if (IsHostControlled()) return;
  // Children defined later find this node through UINode.
  uiNode_ = AppendControl(node, [&] { return project::PluginUINode::CreatePropertyGroup(node, label); });
}

}  // namespace kavo::pendrel::OFX
