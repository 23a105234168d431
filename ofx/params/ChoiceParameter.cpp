/*
 * Keeps an OpenFX choice parameter as the index of one of its options in an int property, shown as
 * a combo box. Sets are checked against the option count before the shared time-setting path
 * stores them. The UI joins the options into one item string, pairs it with a shared array of
 * indices from ChoiceItemValues, and turns off interpolation between keys.
 */
#include "ofx/params/ChoiceParameter.h"

#include <map>
#include <memory>
#include <mutex>
#include <numeric>

#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUIPickers.h"

namespace kavo::pendrel::OFX {

// One array per count, built once under the mutex and never freed: count 3 yields {0, 1, 2}, and
// every later call with 3 returns the same pointer.
const int* ChoiceItemValues(size_t count) {
  static std::mutex mutex;
  static std::map<size_t, std::unique_ptr<int[]>> sequences;
  std::lock_guard<std::mutex> lock(mutex);
  auto& values = sequences[count];
  if (!values) {
    // A count of 0 still allocates one element; iota then writes none.
    values = std::make_unique<int[]>(count == 0 ? 1 : count);
    std::iota(values.get(), values.get() + count, 0);
  }
  return values.get();
}

ChoiceParameter::ChoiceParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ValueParameter(set, kOfxParamTypeChoice, name, descriptor) {
  AddIntProperty(&default_, false);
  AddStringProperty(&options_, false);
}

ChoiceParameter::~ChoiceParameter() = default;

OfxStatus ChoiceParameter::GetValueAtTime(va_list args, double time) {
  const auto properties = EffectProperties(nullptr);
  if (GetParamSet() == nullptr || GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  int* out = va_arg(args, int*);
  if (out == nullptr) return kOfxStatErrUnknown;
  *out = project::ValueAtTimeAs<int>(*properties, PropertyKey(), ToMs(time));
  return kOfxStatOK;
}

OfxStatus ChoiceParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  const int index = va_arg(args, int);
  // The application's combo box holds only the options' indices.
  if (index < 0 || static_cast<size_t>(index) >= options_.Values().size()) return kOfxStatErrValue;
  return SetValueAtTimeAs(index, time, PropertyKey(), atTime);
}

std::shared_ptr<Parameter> ChoiceParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<ChoiceParameter>(owner, Name(), descriptor);
  copy->ValueParameter::Assign(*this);
  // The choice default holds a single index, so only element 0 is copied.
  copy->default_[0] = default_[0];
  copy->options_.Values() = options_.Values();
  return copy;
}

std::wstring ChoiceParameter::ItemsText() const {
  std::wstring items;
  bool first = true;
  for (const std::string& option : options_.Values()) {
    // The separator goes before every option but the first: options "a" and "b|c" give "a|b/c".
    if (!first) items += L'|';
    first = false;
    std::wstring text = platform::Utf8ToWide(option);
    for (wchar_t& c : text)
      if (c == L'|') c = L'/';
    items += text;
  }
  return items;
}

void ChoiceParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const size_t count = options_.Values().size();
  // With no options no property is made either, so no value can ever be stored for this key.
  if (count == 0) return;
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  if (!CreateValueProperty(properties, key, default_[0], nullptr)) return;
  // A failure to reach the key frames is ignored so the combo box is still built.
  try {
    // An index between two options means nothing.
    if (const auto keys = properties->KeyFrames(key)) keys->SetCanTemporallyInterpolate(false);
  } catch (const std::exception&) {
  }
  ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  const std::wstring items = ItemsText();
  // The pointer outlives this call and this parameter, as the combo box keeps it.
  const int* values = ChoiceItemValues(count);
  AppendControl(node, [&] {
    return std::make_shared<project::PluginUIComboBox>(node, label, key, flags, items, values);
  });
}

}  // namespace kavo::pendrel::OFX
