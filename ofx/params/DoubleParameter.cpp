/*
 * Holds a one-dimensional double parameter in one float property and converts between the
 * plug-in's units and the stored value on each read and write. GetValueAtPropertyTime reads the
 * float, then DoubleFromStored applies the double type with the project size and pixel aspect
 * ratio; SetValueAtTime does the reverse with DoubleToStored before storing. GetIntegral samples
 * through GetValueAtPropertyTime, so integrals are in the plug-in's units. BuildUI creates the
 * property with an angle dial or a slider, and RescalePosition rewrites stored positions when the
 * project frame size changes.
 */
#include "ofx/params/DoubleParameter.h"

#include <algorithm>

#include "ofx/params/NumericSupport.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel::OFX {

using namespace Properties;

namespace {

// True for the four absolute position types, normalised or not; BuildUI shifts their default by
// half a frame.
bool IsAbsolutePosition(ParamDoubleTypeEnum type) {
  return type == DoubleTypeNormalisedXAbsolute || type == DoubleTypeNormalisedYAbsolute ||
         type == DoubleTypeXAbsolute || type == DoubleTypeYAbsolute;
}

}  // namespace

DoubleParameter::DoubleParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ValueParameter(set, kOfxParamTypeDouble, name, descriptor) {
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
  AddIntProperty(&showTimeMarker_, false);
}

DoubleParameter::~DoubleParameter() = default;

OfxStatus DoubleParameter::GetValueAtTime(va_list args, double time) {
  // Unlike GetValueAtPropertyTime, this also needs an effect instance, and a null output pointer
  // is an error rather than skipped.
  if (GetOwnerInstance() == nullptr || GetEffectInstance() == nullptr) return kOfxStatErrUnknown;
  double* out = va_arg(args, double*);
  if (out == nullptr) return kOfxStatErrUnknown;
  return GetValueAtPropertyTime(ToMs(time), out);
}

OfxStatus DoubleParameter::GetValueAtPropertyTime(int ms, double* out) {
  project::AbstractPluginInstance* effect = nullptr;
  const auto properties = EffectProperties(&effect);
  if (GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  const float stored = project::ValueAtTimeAs<float>(*properties, PropertyKey(), ms);
  // Project width and height feed the conversion of positional types together with the pixel
  // aspect ratio.
  const project::Point2D size = ReadableProjectSize(*properties);
  const double value = DoubleFromStored(DoubleType(), stored, size.x, size.y, PixelAspectRatio());
  if (out != nullptr) *out = value;
  return kOfxStatOK;
}

OfxStatus DoubleParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  const double value = va_arg(args, double);
  project::AbstractPluginInstance* effect = nullptr;
  const auto properties = EffectProperties(&effect);
  // A descriptor has no project size to convert against.
  if (!properties) return kOfxStatErrUnknown;
  const project::Point2D size = ProjectSizeOf(*properties);
  // Conversion happens before FloatClamp, so the clamp applies to the stored value, not to the
  // plug-in's.
  const double stored = DoubleToStored(DoubleType(), value, size.x, size.y, PixelAspectRatio());
  return SetValueAtTimeAs(FloatClamp(stored), time, PropertyKey(), atTime);
}

OfxStatus DoubleParameter::GetIntegral(va_list args, double time1, double time2) {
  project::AbstractPluginInstance* effect = nullptr;
  const auto properties = EffectProperties(&effect);
  if (GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  double* out = va_arg(args, double*);
  const std::string key = PropertyKey();
  std::vector<int> keys;
  bool interpolates = true;
  // A static property integrates with an empty key list and interpolation allowed; an animated one
  // passes its sorted keyframe locations and the list's interpolation flag.
  if (!properties->IsStatic(key)) {
    const auto list = properties->KeyFrames(key);
    keys = list->Locations();
    std::sort(keys.begin(), keys.end());
    interpolates = list->CanTemporallyInterpolate();
  }
  // Each sample goes through GetValueAtPropertyTime, so the integral is in the plug-in's units; a
  // failed sample counts as 0.
  const double result = IntegrateOverFrames(*this, time1, time2, keys, interpolates, [&](int ms) {
    double value = 0;
    return GetValueAtPropertyTime(ms, &value) == kOfxStatOK ? value : 0.0;
  });
  if (out != nullptr) *out = result;
  return kOfxStatOK;
}

std::shared_ptr<Parameter> DoubleParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<DoubleParameter>(owner, Name(), descriptor);
  // Base settings come through ValueParameter::Assign; each descriptor property is then copied by
  // hand, the time-marker flag included.
  copy->ValueParameter::Assign(*this);
  copy->default_[0] = default_[0];
  copy->min_[0] = min_[0];
  copy->max_[0] = max_[0];
  copy->displayMin_[0] = displayMin_[0];
  copy->displayMax_[0] = displayMax_[0];
  copy->increment_[0] = increment_[0];
  copy->digits_[0] = digits_[0];
  copy->doubleType_.SetDirect(doubleType_.Value());
  copy->coordinateSystem_.SetDirect(coordinateSystem_.Value());
  copy->showTimeMarker_.SetDirect(showTimeMarker_.Value());
  return copy;
}

void DoubleParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  const ParamDoubleTypeEnum type = DoubleType();
  // Frame-relative positions start out against a 1 x 1 frame centred on 0.
  const double defaultValue = IsAbsolutePosition(type) ? default_[0] - 0.5 : default_[0];
  // An absolute default of 0.5 starts the property at 0.0 and 0.75 at 0.25; if creating the
  // property fails, no control is built.
  if (!CreateValueProperty(properties, key, FloatClamp(defaultValue), nullptr)) return;
  ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  try {
    // A dial is used only for an angle whose display range passes IsAngleDisplayRange; otherwise
    // the slider path below runs.
    if (type == DoubleTypeAngle && IsAngleDisplayRange(displayMin_[0], displayMax_[0])) {
      // A minimum outside 0 to 360 allows several turns over the full degree range: for min -180
      // multiTurn is true, while for min 0 the dial spans 0 to 359.9.
      const bool multiTurn = min_[0] < 0 || min_[0] > 360;
      const float low = multiTurn ? boost::get<float>(project::PropertyValueRange::Min::Degrees()) : 0.0f;
      const float high = multiTurn ? boost::get<float>(project::PropertyValueRange::Max::Degrees()) : 359.9f;
      properties->SetRange(key, project::PropertyValueRange(low, high));
      AppendControl(node, [&] {
        return std::make_shared<project::PluginUIAngle>(node, label, key, flags, low, high, multiTurn);
      });
      return;
    }
    const float low = FloatClamp(min_[0]);
    const float high = FloatClamp(max_[0]);
    properties->SetRange(key, project::PropertyValueRange(low, high));
    // The display range is narrowed to lie inside the hard range: with min 0, max 100, display min
    // -10 and display max 200, the slider shows 0 to 100.
    const float displayLow = std::max(FloatClamp(displayMin_[0]), low);
    const float displayHigh = std::min(FloatClamp(displayMax_[0]), high);
    const int digits = SliderDigits(digits_[0]);
    const std::wstring unit = SliderUnit(type, 1);
    AppendControl(node, [&] {
      return std::make_shared<project::PluginUISliderFloat>(node, label, unit, key, flags, low, high, displayLow,
                                                            displayHigh, digits);
    });
  } catch (const std::exception&) {
    // The property stays, without a control.
  }
}

bool DoubleParameter::RescalePosition(project::AbstractPluginInstance* effectInstance, double oldWidth,
                                      double oldHeight, double newWidth, double newHeight, bool defaultsOnly) {
  // A zero old size becomes 1, so the ratio below has a non-zero divisor.
  if (oldWidth == 0) oldWidth = 1;
  if (oldHeight == 0) oldHeight = 1;
  // False means nothing could be rescaled: no effect, no properties or no property for this
  // parameter.
  if (effectInstance == nullptr || !effectInstance->Properties()) return false;
  project::PropertyManager& properties = *effectInstance->Properties();
  const std::string key = PropertyKey();
  if (!properties.HasProperty(key)) return false;

  const ParamDoubleTypeEnum type = DoubleType();
  double oldSide = 0, newSide = 0;
  // The double type picks the axis: X types use the widths, Y types the heights, and any other
  // type returns true untouched.
  switch (type) {
    case DoubleTypeNormalisedX:
    case DoubleTypeNormalisedXAbsolute:
    case DoubleTypeX:
    case DoubleTypeXAbsolute:
      oldSide = oldWidth;
      newSide = newWidth;
      break;
    case DoubleTypeNormalisedY:
    case DoubleTypeNormalisedYAbsolute:
    case DoubleTypeY:
    case DoubleTypeYAbsolute:
      oldSide = oldHeight;
      newSide = newHeight;
      break;
    default:
      return true;
  }
  // A zero new side would collapse every value on the axis.
  if (!IsUsableRescaleAxis(oldSide, newSide)) return true;

  const float ratio = FloatClamp(newSide / oldSide);
  // Canonical pixel types are the X and Y types, absolute or not, under the canonical coordinate
  // system; normalised types never are.
  const bool canonicalPixels = coordinateSystem_.Value() == CoordinatesCanonical &&
                               (type == DoubleTypeX || type == DoubleTypeXAbsolute || type == DoubleTypeY ||
                                type == DoubleTypeYAbsolute);
  // Canonical X and Y are distances in pixels: they stay.
  const bool changes = !canonicalPixels || type == DoubleTypeXAbsolute || type == DoubleTypeYAbsolute;
  // Other values scale by ratio: width 1920 to 1280 gives 0.6667, so 300 becomes 200. A canonical
  // absolute value instead keeps oldSide/2 + value, so 100 becomes 960 + 100 - 640 = 420.
  if (changes) {
    const std::function<float(const float&)> change = [&](const float& value) -> float {
      if (canonicalPixels) return FloatClamp(oldSide * 0.5 + value - newSide * 0.5);
      return value * ratio;
    };
    // With defaultsOnly only the default changes; otherwise every keyframe and the static value
    // change too.
    if (!defaultsOnly) {
      ChangeEveryKey(*properties.KeyFrames(key), change);
      properties.SetStaticValue(key, change(project::StaticValueAs<float>(properties, key)));
    }
    properties.SetDefaultValue(key, change(project::DefaultValueAs<float>(properties, key)));
  }
  // Controls are redrawn only when live values may have changed.
  if (!defaultsOnly) RequestControlRedraw(*this, effectInstance, key);
  return true;
}

}  // namespace kavo::pendrel::OFX
