/*
 * Keeps an OpenFX RGB parameter as a colour property, shown as a colour picker. Reads, writes and
 * integrals go through the shared colour helpers with a component count of three, so this file
 * only unpacks the plug-in's arguments. The default and range settings are registered at
 * construction and copied into each instance.
 */
#include "ofx/params/ColourRGBParameter.h"

#include "ofx/params/ColourValueAccess.h"
#include "ofx/params/NumericSupport.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUISimpleControls.h"

namespace kavo::pendrel::OFX {

ColourRGBParameter::ColourRGBParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ValueParameter(set, kOfxParamTypeRGB, name, descriptor) {
  AddDoubleProperty(&default_, false);
  // The range settings are registered on this parameter alongside the default.
  ranges_.Register(*this);
}

ColourRGBParameter::~ColourRGBParameter() = default;

OfxStatus ColourRGBParameter::GetValueAtPropertyTime(int ms, double* r, double* g, double* b) {
  // Gathered in the order OpenFX passes them, so the helper can fill them by index.
  double* const out[3] = {r, g, b};
  return ReadColourAtMs(*this, ms, out, 3);
}

OfxStatus ColourRGBParameter::GetValueAtTime(va_list args, double time) {
  // Fails before taking any argument when there is no owning instance.
  if (GetOwnerInstance() == nullptr) return kOfxStatErrUnknown;
  double* r = va_arg(args, double*);
  double* g = va_arg(args, double*);
  double* b = va_arg(args, double*);
  return GetValueAtPropertyTime(ToMs(time), r, g, b);
}

OfxStatus ColourRGBParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  double rgb[3];
  // Three doubles, in red, green, blue order; float arguments arrive promoted to double.
  for (double& component : rgb) component = va_arg(args, double);
  return WriteColour(*this, rgb, 3, time, atTime);
}

OfxStatus ColourRGBParameter::GetIntegral(va_list args, double time1, double time2) {
  return IntegrateColour(*this, args, time1, time2, 3);
}

std::shared_ptr<Parameter> ColourRGBParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<ColourRGBParameter>(owner, Name(), descriptor);
  copy->ValueParameter::Assign(*this);
  // Only three default components exist for RGB.
  for (int i = 0; i < 3; ++i) copy->default_[i] = default_[i];
  copy->ranges_ = ranges_;
  return copy;
}

void ColourRGBParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  // The stored colour has four components, so alpha is fixed at 1.0 while red, green and blue go
  // through FloatClamp.
  const project::KavoColor defaultColour(FloatClamp(default_[0]), FloatClamp(default_[1]), FloatClamp(default_[2]),
                                         1.0f, false);
  if (!CreateValueProperty(properties, key, defaultColour, nullptr)) return;
  ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  AppendControl(node, [&] { return std::make_shared<project::PluginUIColorPicker>(node, label, key, flags); });
}

}  // namespace kavo::pendrel::OFX
