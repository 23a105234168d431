/*
 * Values live in the effect instance's property manager under this parameter's property key, read
 * and written at the OpenFX time converted to milliseconds. Each new parameter set gets a copy
 * that carries the value-level state and the default. BuildUI creates the int property with that
 * default before it attaches a slider bound to the same key.
 */
#pragma once
// A minimal value parameter over an int property, made of the shared pieces
// of the value level only, so the base classes can be tried on their own.
#include <memory>

#include "ofx/params/ValueParameter.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel::ofxtest {

class TestIntParameter : public OFX::ValueParameter {
 public:
  TestIntParameter(OFX::ParamSet* set, const std::string& name, bool descriptor)
      : ValueParameter(set, kOfxParamTypeInteger, name, descriptor) {}

  // The int pointer is the first variadic argument. Without an attached effect instance, or with a
  // null pointer, it fails with kOfxStatErrUnknown and writes nothing.
  OfxStatus GetValueAtTime(va_list args, double time) override {
    int* out = va_arg(args, int*);
    project::AbstractPluginInstance* effect = GetEffectInstance();
    if (effect == nullptr || out == nullptr) return kOfxStatErrUnknown;
    *out = project::ValueAtTimeAs<int>(*effect->Properties(), PropertyKey(), ToMs(time));
    return kOfxStatOK;
  }

  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override {
    return SetValueAtTimeAs(va_arg(args, int), time, PropertyKey(), atTime);
  }

  std::shared_ptr<Parameter> CreateInstance(OFX::ParamSet* owner, bool descriptor) override {
    auto copy = std::make_shared<TestIntParameter>(owner, Name(), descriptor);
    // Assign copies only the value-level state, so this class's own defaultValue is copied next;
    // without that, every copy would default to 0.
    copy->ValueParameter::Assign(*this);
    copy->defaultValue = defaultValue;
    return copy;
  }

  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override {
    const NodePtr node = ParentNodeFor(parent);
    const std::string key = PropertyKey();
    // If the property cannot be created, it returns before applying notifications or adding a
    // control, so no slider exists for a missing key.
    if (!CreateValueProperty(properties, key, defaultValue, nullptr)) return;
    ApplyNotificationSetting(properties, key);
    const std::wstring label = DisplayLabelWide();
    const int flags = ValueControlFlags();
    AppendControl(node, [&] {
      return std::make_shared<project::PluginUISliderInt>(node, label, L"", key, flags, 0, 100, 0, 100);
    });
  }

  int defaultValue = 0;
};

}  // namespace kavo::pendrel::ofxtest
