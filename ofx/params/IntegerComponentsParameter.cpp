/*
 * Implements the integer component parameter once for both Limits types, each component an int
 * property keyed by ComponentKeys. Reads and writes go straight to the properties with no
 * conversion or clamping, and CopyOwnProperties serves the subclasses' CreateInstance. The
 * definitions live in this file, so only the two Limits types instantiated at its end can be used.
 */
#include "ofx/params/IntegerComponentsParameter.h"

#include "ofx/params/Integer2DParameter.h"
#include "ofx/params/Integer3DParameter.h"
#include "ofx/params/NumericSupport.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel::OFX {

template <class Limits>
IntegerComponentsParameter<Limits>::IntegerComponentsParameter(ParamSet* set, const std::string& name,
                                                               bool descriptor)
    : ComponentParameter(set, Limits::kTypeString, name, descriptor, kDimensions) {
  // Only min, max and the display range are reset; the default keeps its constructed value.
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

template <class Limits>
IntegerComponentsParameter<Limits>::~IntegerComponentsParameter() = default;

template <class Limits>
OfxStatus IntegerComponentsParameter<Limits>::GetValueAtTime(va_list args, double time) {
  const auto properties = EffectProperties(nullptr);
  if (GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  const std::vector<std::string> keys = ComponentKeys();
  const int ms = ToMs(time);
  for (int c = 0; c < kDimensions; ++c) {
    // Each pointer is read and written in turn, so a null y returns kOfxStatErrUnknown after x has
    // already been written.
    int* out = va_arg(args, int*);
    if (out == nullptr) return kOfxStatErrUnknown;
    *out = project::ValueAtTimeAs<int>(*properties, keys[c], ms);
  }
  return kOfxStatOK;
}

template <class Limits>
OfxStatus IntegerComponentsParameter<Limits>::SetValueAtTime(va_list args, double time, bool atTime) {
  int values[kDimensions];
  // All ints are read before any write; a failed component stops the loop, leaving earlier ones
  // changed.
  for (int& value : values) value = va_arg(args, int);
  const std::vector<std::string> keys = ComponentKeys();
  for (int c = 0; c < kDimensions; ++c)
    if (const OfxStatus status = SetValueAtTimeAs(values[c], time, keys[c], atTime); status != kOfxStatOK)
      return status;
  return kOfxStatOK;
}

template <class Limits>
void IntegerComponentsParameter<Limits>::CopyOwnProperties(IntegerComponentsParameter& copy) const {
  copy.ValueParameter::Assign(*this);
  for (int c = 0; c < kDimensions; ++c) {
    copy.default_[c] = default_[c];
    copy.min_[c] = min_[c];
    copy.max_[c] = max_[c];
    copy.displayMin_[c] = displayMin_[c];
    copy.displayMax_[c] = displayMax_[c];
  }
  for (int c = 0; c < 3; ++c) copy.dimensionLabel_.SetDirect(c, dimensionLabel_.Value(c));
}

template <class Limits>
void IntegerComponentsParameter<Limits>::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::vector<std::string> keys = ComponentKeys();
  for (int c = 0; c < kDimensions; ++c) {
    // Each property gets min and max as its range when created; a failure stops BuildUI before any
    // group or control.
    const project::PropertyValueRange range(min_[c], max_[c]);
    if (!CreateValueProperty(properties, keys[c], default_[c], &range)) return;
  }
  for (const std::string& key : keys) ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  const NodePtr group = AppendGroupNode(node, label);
  if (!group) return;
  for (int c = 0; c < kDimensions; ++c) {
    const std::wstring componentLabel = DimensionLabel(c);
    // Sliders take the display range as given, with an empty unit string.
    AppendControl(group, [&] {
      return std::make_shared<project::PluginUISliderInt>(group, componentLabel, L"", keys[c], flags, min_[c],
                                                          max_[c], displayMin_[c], displayMax_[c]);
    });
  }
}

// Explicit instantiations for the two Limits types; any other Limits would have no definitions to
// link against.
template class IntegerComponentsParameter<Integer2DLimits>;
template class IntegerComponentsParameter<Integer3DLimits>;

}  // namespace kavo::pendrel::OFX
