/*
 * A push button: a non-animatable property created with false, and a button control bound to its
 * key. It has no value operations of its own; those come from NoValueOperations.
 */
#include "ofx/params/PushButtonParameter.h"

#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

PushButtonParameter::PushButtonParameter(ParamSet* set, const std::string& name, bool descriptor)
    : NoValueOperations<ControlParam>(set, kOfxParamTypePushButton, name, descriptor) {}

PushButtonParameter::~PushButtonParameter() = default;

std::shared_ptr<Parameter> PushButtonParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<PushButtonParameter>(owner, Name(), descriptor);
  // Only the ControlParam properties are copied, since a button adds none.
  copy->ControlParam::Assign(*this);
  return copy;
}

void PushButtonParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  // With no property manager, or when the property cannot be created, no control is built.
  if (!properties) return;
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  try {
    properties->CreateProperty(key, false, project::PropertyManager::NotAnimatable);
  } catch (const std::exception&) {
    return;
  }
  const std::wstring label = DisplayLabelWide();
  // Bit 0x02 is set when the parameter is not shown or is host-controlled, and 0x40 when it cannot
  // be undone. Unlike value controls, bit 0x01 is never used.
  int flags = IsShown() ? 0 : 0x02;
  if (!canUndo_.Value()) flags |= 0x40;
  if (IsHostControlled()) flags |= 0x02;
  AppendControl(node, [&] { return std::make_shared<project::PluginUIButton>(node, label, key, flags); });
}

}  // namespace kavo::pendrel::OFX
