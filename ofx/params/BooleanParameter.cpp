/*
 * Keeps an OpenFX boolean parameter in a project property under its property key and shows it as a
 * check box. Gets read the bool at the given time, converted to milliseconds, and hand it back as
 * an int; sets take an int off the argument list and pass a bool on to the shared time-setting
 * path.
 */
#include "ofx/params/BooleanParameter.h"

#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

BooleanParameter::BooleanParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ValueParameter(set, kOfxParamTypeBoolean, name, descriptor) {
  // Registered as an int property, the way OpenFX exchanges booleans.
  AddIntProperty(&default_, false);
}

BooleanParameter::~BooleanParameter() = default;

OfxStatus BooleanParameter::GetValueAtTime(va_list args, double time) {
  const auto properties = EffectProperties(nullptr);
  // Without a set, an owning instance or the effect's properties there is nothing to read, so this
  // fails before any argument is taken.
  if (GetParamSet() == nullptr || GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  int* out = va_arg(args, int*);
  // A null destination is refused rather than written through.
  if (out == nullptr) return kOfxStatErrUnknown;
  *out = project::ValueAtTimeAs<bool>(*properties, PropertyKey(), ToMs(time)) ? 1 : 0;
  return kOfxStatOK;
}

OfxStatus BooleanParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  // A bool passed through varargs arrives promoted to int, so an int is read: 2 and -1 both store
  // true.
  const bool value = va_arg(args, int) != 0;
  return SetValueAtTimeAs(value, time, PropertyKey(), atTime);
}

std::shared_ptr<Parameter> BooleanParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  // The copy gets the same name under the new owner, then the base settings and the stored
  // default.
  auto copy = std::make_shared<BooleanParameter>(owner, Name(), descriptor);
  copy->ValueParameter::Assign(*this);
  copy->default_.SetDirect(default_.Value());
  return copy;
}

void BooleanParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  if (!CreateValueProperty(properties, key, default_.Value(), nullptr)) return;
  ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  AppendControl(node, [&] { return std::make_shared<project::PluginUICheckBox>(node, label, key, flags); });
}

}  // namespace kavo::pendrel::OFX
