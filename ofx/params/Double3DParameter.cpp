/*
 * Keeps a three-component double parameter in three float properties, one per ComponentKeys entry,
 * and reads and writes them with no unit conversion. GetValueAtTime turns the host time into a
 * property time with ToMs and hands off to GetValueAtPropertyTime, while SetValueAtTime and
 * GetIntegral walk the same keys in x, y, z order. The value calls return kOfxStatErrUnknown until
 * an owner instance with effect properties exists. CreateInstance clones the descriptor settings
 * onto a fresh object, and CopyFrom accepts only another parameter of this class.
 */
#include "ofx/params/Double3DParameter.h"

#include <algorithm>

#include "ofx/params/NumericSupport.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel::OFX {

using namespace Properties;

// Limits, increment and digits are reset, and the double type and coordinate system start as plain
// and canonical until the plug-in sets them.
Double3DParameter::Double3DParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ComponentParameter(set, kOfxParamTypeDouble3D, name, descriptor, 3) {
  min_.Reset();
  max_.Reset();
  displayMin_.Reset();
  displayMax_.Reset();
  increment_.Reset();
  digits_.Reset();
  doubleType_.SetDirect(DoubleTypePlain);
  coordinateSystem_.SetDirect(CoordinatesCanonical);
  AddDoubleProperty(&default_, false);
  AddDoubleProperty(&min_, false);
  AddDoubleProperty(&max_, false);
  AddDoubleProperty(&displayMin_, false);
  AddDoubleProperty(&displayMax_, false);
  AddDoubleProperty(&increment_, false);
  AddIntProperty(&digits_, false);
  AddStringProperty(&doubleType_, false);
  AddStringProperty(&coordinateSystem_, false);
}

Double3DParameter::~Double3DParameter() = default;

OfxStatus Double3DParameter::GetValueAtTime(va_list args, double time) {
  // The three pointers are taken in x, y, z order; a null one is passed on and skipped by
  // GetValueAtPropertyTime.
  double* x = va_arg(args, double*);
  double* y = va_arg(args, double*);
  double* z = va_arg(args, double*);
  return GetValueAtPropertyTime(ToMs(time), x, y, z);
}

OfxStatus Double3DParameter::GetValueAtPropertyTime(int ms, double* x, double* y, double* z) {
  const auto properties = EffectProperties(nullptr);
  // A missing owner instance or missing effect properties gives kOfxStatErrUnknown with no output
  // written.
  if (GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  const std::vector<std::string> keys = ComponentKeys();
  double* outs[3] = {x, y, z};
  // Each stored float widens to double unchanged, so a stored 0.1f reaches the caller as about
  // 0.100000001, not 0.1.
  for (int c = 0; c < 3; ++c)
    if (outs[c] != nullptr) *outs[c] = project::ValueAtTimeAs<float>(*properties, keys[c], ms);
  return kOfxStatOK;
}

OfxStatus Double3DParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  double values[3];
  for (double& value : values) value = va_arg(args, double);
  const std::vector<std::string> keys = ComponentKeys();
  // Stores stop at the first non-OK status, so a failure on y leaves x already changed and z
  // untouched.
  for (int c = 0; c < 3; ++c)
    if (const OfxStatus status = SetValueAtTimeAs(FloatClamp(values[c]), time, keys[c], atTime); status != kOfxStatOK)
      return status;
  return kOfxStatOK;
}

OfxStatus Double3DParameter::GetIntegral(va_list args, double time1, double time2) {
  double* outs[3];
  for (double*& out : outs) out = va_arg(args, double*);
  const auto properties = EffectProperties(nullptr);
  if (GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  const std::vector<std::string> keys = ComponentKeys();
  // All three integrals are finished before any output is written, and a failed check returns
  // before any is.
  double results[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    std::vector<int> locations;
    bool interpolates = true;
    // A static component has no keyframes: it integrates with an empty location list and
    // interpolation allowed.
    if (!properties->IsStatic(keys[c])) {
      const auto list = properties->KeyFrames(keys[c]);
      locations = list->Locations();
      std::sort(locations.begin(), locations.end());
      interpolates = list->CanTemporallyInterpolate();
    }
    results[c] = IntegrateOverFrames(*this, time1, time2, locations, interpolates, [&](int ms) {
      return static_cast<double>(project::ValueAtTimeAs<float>(*properties, keys[c], ms));
    });
  }
  for (int c = 0; c < 3; ++c)
    if (outs[c] != nullptr) *outs[c] = results[c];
  return kOfxStatOK;
}

OfxStatus Double3DParameter::CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) {
  // A null source, a different type string or a failed dynamic_cast each give
  // kOfxStatErrBadHandle.
  if (source == nullptr || source->GetType() != GetType()) return kOfxStatErrBadHandle;
  auto* other = dynamic_cast<Double3DParameter*>(source);
  if (other == nullptr) return kOfxStatErrBadHandle;
  return CopyComponentsFrom(*other, offset, range);
}

std::shared_ptr<Parameter> Double3DParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<Double3DParameter>(owner, Name(), descriptor);
  // Base settings come through ValueParameter::Assign; defaults, limits and labels are then copied
  // index by index, while increment and digits hold one value at index 0.
  copy->ValueParameter::Assign(*this);
  for (int c = 0; c < 3; ++c) {
    copy->default_[c] = default_[c];
    copy->min_[c] = min_[c];
    copy->max_[c] = max_[c];
    copy->displayMin_[c] = displayMin_[c];
    copy->displayMax_[c] = displayMax_[c];
    copy->dimensionLabel_.SetDirect(c, dimensionLabel_.Value(c));
  }
  copy->increment_[0] = increment_[0];
  copy->digits_[0] = digits_[0];
  copy->doubleType_.SetDirect(doubleType_.Value());
  copy->coordinateSystem_.SetDirect(coordinateSystem_.Value());
  return copy;
}

void Double3DParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::vector<std::string> keys = ComponentKeys();
  // Every component property is created before any control; if one fails BuildUI stops, keeping
  // the ones already made but building no group or controls.
  for (int c = 0; c < 3; ++c)
    if (!CreateValueProperty(properties, keys[c], FloatClamp(default_[c]), nullptr)) return;
  for (const std::string& key : keys) ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  const NodePtr group = AppendGroupNode(node, label);
  if (!group) return;
  const ParamDoubleTypeEnum type = DoubleType();
  // Dials are used only if the type is an angle and all three display ranges pass
  // IsAngleDisplayRange; one failing range turns every component into a slider.
  bool dials = type == DoubleTypeAngle;
  for (int c = 0; c < 3; ++c) dials = dials && IsAngleDisplayRange(displayMin_[c], displayMax_[c]);
  try {
    for (int c = 0; c < 3; ++c) {
      const std::wstring componentLabel = DimensionLabel(c);
      if (dials) {
        // Rotations may turn several times whatever their minimum.
        const float low = boost::get<float>(project::PropertyValueRange::Min::Degrees());
        const float high = boost::get<float>(project::PropertyValueRange::Max::Degrees());
        properties->SetRange(keys[c], project::PropertyValueRange(low, high));
        AppendControl(group, [&] {
          return std::make_shared<project::PluginUIAngle>(group, componentLabel, keys[c], flags, low, high, true);
        });
        continue;
      }
      // Slider limits come from min and max through FloatClamp, and the property range is set to
      // match before the control is made.
      const float low = FloatClamp(min_[c]);
      const float high = FloatClamp(max_[c]);
      properties->SetRange(keys[c], project::PropertyValueRange(low, high));
      const std::wstring unit = SliderUnit(type, 3);
      AppendControl(group, [&] {
        return std::make_shared<project::PluginUISliderFloat>(group, componentLabel, unit, keys[c], flags, low,
                                                              high, FloatClamp(displayMin_[c]),
                                                              FloatClamp(displayMax_[c]), SliderDigits(digits_[0]));
      });
    }
  } catch (const std::exception&) {
    // The properties stay; later components get no control.
  }
}

}  // namespace kavo::pendrel::OFX
