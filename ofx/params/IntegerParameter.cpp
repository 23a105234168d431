/*
 * Implements the one-dimensional integer parameter. The constructor registers the default and the
 * four limit properties. Reads and writes go to the project property under PropertyKey(), at the
 * frame time converted to milliseconds. CreateInstance carries the descriptor's values into a
 * copy. BuildUI creates the stored property with the min/max range and adds an integer slider
 * under the parent's node.
 */
#include "ofx/params/IntegerParameter.h"

#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel::OFX {

IntegerParameter::IntegerParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ValueParameter(set, kOfxParamTypeInteger, name, descriptor) {
  // The limits are reset before they are registered, so they stay in their reset state until the
  // plug-in sets them.
  min_.Reset();
  max_.Reset();
  displayMin_.Reset();
  displayMax_.Reset();
  AddIntProperty(&default_, false);
  AddIntProperty(&min_, false);
  AddIntProperty(&max_, false);
  AddIntProperty(&displayMin_, false);
  AddIntProperty(&displayMax_, false);
}

IntegerParameter::~IntegerParameter() = default;

OfxStatus IntegerParameter::GetValueAtTime(va_list args, double time) {
  const auto properties = EffectProperties(nullptr);
  // Without an owning instance or effect properties there is nothing to read, so both cases answer
  // kOfxStatErrUnknown before the out pointer is taken.
  if (GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  int* out = va_arg(args, int*);
  if (out == nullptr) return kOfxStatErrUnknown;
  *out = project::ValueAtTimeAs<int>(*properties, PropertyKey(), ToMs(time));
  return kOfxStatOK;
}

OfxStatus IntegerParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  return SetValueAtTimeAs(va_arg(args, int), time, PropertyKey(), atTime);
}

std::shared_ptr<Parameter> IntegerParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<IntegerParameter>(owner, Name(), descriptor);
  copy->ValueParameter::Assign(*this);
  // Only index 0 of each property is carried over, which is the index BuildUI reads.
  copy->default_[0] = default_[0];
  copy->min_[0] = min_[0];
  copy->max_[0] = max_[0];
  copy->displayMin_[0] = displayMin_[0];
  copy->displayMax_[0] = displayMax_[0];
  return copy;
}

void IntegerParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  const project::PropertyValueRange range(min_[0], max_[0]);
  // If the property cannot be created, no slider is added, so a control never refers to a missing
  // key.
  if (!CreateValueProperty(properties, key, default_[0], &range)) return;
  ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  // The hard min/max bound the slider's value and the display limits are passed alongside; the
  // lambda captures by reference.
  AppendControl(node, [&] {
    return std::make_shared<project::PluginUISliderInt>(node, label, L"", key, flags, min_[0], max_[0],
                                                        displayMin_[0], displayMax_[0]);
  });
}

}  // namespace kavo::pendrel::OFX
