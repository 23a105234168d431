/*
 * Keeps plug-in data as text in one property. Reads and writes go through the shared UTF-8 string
 * helpers, and each read returns a pointer into a per-thread buffer. Defaults are checked as UTF-8
 * before the base ValueParameter stores them. Instances copy the default and the interpolation
 * callback from the descriptor, and the UI is a string control.
 */
#include "ofx/params/CustomParameter.h"

#include "ofx/params/StringValueAccess.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

CustomParameter::CustomParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ValueParameter(set, kOfxParamTypeCustom, name, descriptor) {
  AddStringProperty(&default_, false);
  AddPointerProperty(&interpolationCallback_, false);
}

CustomParameter::~CustomParameter() = default;

OfxStatus CustomParameter::GetValueAtTime(va_list args, double time) {
  // The check comes before the va_list is read, so a descriptor answers kOfxStatErrUnknown without
  // touching the caller's pointer.
  if (GetParamSet() == nullptr || GetOwnerInstance() == nullptr || GetEffectInstance() == nullptr)
    return kOfxStatErrUnknown;
  char** out = va_arg(args, char**);
  // The returned text lives in readBuffers_, so each thread's pointer stays valid until that
  // thread reads again.
  return GetUtf8StringValue(*this, time, readBuffers_, out);
}

OfxStatus CustomParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  const char* text = va_arg(args, const char*);
  return SetUtf8StringValue(*this, text, time, atTime);
}

OfxStatus CustomParameter::CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) {
  // Both the type string and the dynamic type must match; either mismatch answers
  // kOfxStatErrBadHandle.
  if (source == nullptr || source->GetType() != GetType()) return kOfxStatErrBadHandle;
  if (dynamic_cast<CustomParameter*>(source) == nullptr) return kOfxStatErrBadHandle;
  // The keys of the single property are copied, shifted by offset and limited by range.
  return CopyKeysFrom(PropertyKey(), source->PropertyKey(), offset, range);
}

OfxStatus CustomParameter::SetString(const char* name, int index, const char* value) {
  // A single value is checked as a count of 1; only an OK check lets the base class store it.
  if (const OfxStatus refused = CheckUtf8Default(name, 1, &value); refused != kOfxStatOK) return refused;
  return ValueParameter::SetString(name, index, value);
}

OfxStatus CustomParameter::SetStringN(const char* name, int count, const char* const* values) {
  if (const OfxStatus refused = CheckUtf8Default(name, count, values); refused != kOfxStatOK) return refused;
  return ValueParameter::SetStringN(name, count, values);
}

std::shared_ptr<Parameter> CustomParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<CustomParameter>(owner, Name(), descriptor);
  copy->ValueParameter::Assign(*this);
  // The default has one slot, so only index 0 is copied.
  copy->default_.SetDirect(0, default_.Value());
  copy->interpolationCallback_[0] = interpolationCallback_[0];
  return copy;
}

void CustomParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  // If the property cannot be created, no notification setting and no control are added.
  if (!CreateValueProperty(properties, key, platform::Utf8ToWide(default_.Value()), nullptr)) return;
  ApplyNotificationSetting(properties, key);
  // Plug-in data is never shown, whatever the secret and enabled states.
  int flags = 0x02 | (Animates() ? 0x01 : 0);
  // When undo is off, bit 0x01 is cleared and 0x40 is set, so a parameter that cannot be undone
  // never carries the animating bit.
  if (!canUndo_.Value()) flags = (flags & ~0x01) | 0x40;
  const std::wstring label = DisplayLabelWide();
  AppendControl(node, [&] { return std::make_shared<project::PluginUIString>(node, label, key, flags); });
}

}  // namespace kavo::pendrel::OFX
