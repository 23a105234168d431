/*
 * Keeps an OpenFX RGBA parameter as a colour property, shown as a colour picker. Reading, writing
 * and integrating all go through the shared colour helpers with a component count of four, so this
 * file only unpacks the plug-in's arguments. The default and the range settings are registered at
 * construction and copied into each instance made from a descriptor.
 */
#include "ofx/params/ColourRGBAParameter.h"

#include "ofx/params/ColourValueAccess.h"
#include "ofx/params/NumericSupport.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

ColourRGBAParameter::ColourRGBAParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ValueParameter(set, kOfxParamTypeRGBA, name, descriptor) {
  AddDoubleProperty(&default_, false);
  // The range settings are registered on this parameter alongside the default.
  ranges_.Register(*this);
}

ColourRGBAParameter::~ColourRGBAParameter() = default;

OfxStatus ColourRGBAParameter::GetValueAtPropertyTime(int ms, double* r, double* g, double* b, double* a) {
  // Gathered in the order OpenFX passes them, so the helper can fill them by index.
  double* const out[4] = {r, g, b, a};
  return ReadColourAtMs(*this, ms, out, 4);
}

OfxStatus ColourRGBAParameter::GetValueAtTime(va_list args, double time) {
  // Fails before taking any argument when there is no owning instance.
  if (GetOwnerInstance() == nullptr) return kOfxStatErrUnknown;
  double* r = va_arg(args, double*);
  double* g = va_arg(args, double*);
  double* b = va_arg(args, double*);
  double* a = va_arg(args, double*);
  return GetValueAtPropertyTime(ToMs(time), r, g, b, a);
}

OfxStatus ColourRGBAParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  double rgba[4];
  // Four doubles, taken in red, green, blue, alpha order; float arguments arrive promoted to
  // double.
  for (double& component : rgba) component = va_arg(args, double);
  return WriteColour(*this, rgba, 4, time, atTime);
}

OfxStatus ColourRGBAParameter::GetIntegral(va_list args, double time1, double time2) {
  return IntegrateColour(*this, args, time1, time2, 4);
}

std::shared_ptr<Parameter> ColourRGBAParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<ColourRGBAParameter>(owner, Name(), descriptor);
  copy->ValueParameter::Assign(*this);
  // All four default components are copied, not only the first.
  for (int i = 0; i < 4; ++i) copy->default_[i] = default_[i];
  copy->ranges_ = ranges_;
  return copy;
}

void ColourRGBAParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  // Each default component goes through FloatClamp before it becomes the initial colour.
  const project::KavoColor defaultColour(FloatClamp(default_[0]), FloatClamp(default_[1]), FloatClamp(default_[2]),
                                         FloatClamp(default_[3]), false);
  if (!CreateValueProperty(properties, key, defaultColour, nullptr)) return;
  ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  AppendControl(node, [&] { return std::make_shared<project::PluginUIColorPicker>(node, label, key, flags); });
}

}  // namespace kavo::pendrel::OFX
