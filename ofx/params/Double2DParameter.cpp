/*
 * A 2D double parameter with two storage layouts, chosen by its double type. The two absolute
 * types keep both values in one Point2D property under PropertyKey, centred on 0; every other type
 * keeps one float property per component. Reads turn the stored value into the plug-in's space
 * using the project size and pixel aspect ratio, writes apply the inverse, and integration samples
 * the converted value frame by frame. The UI is a point control for the absolute types and a group
 * of sliders or angle dials otherwise. RescalePosition rewrites the stored values, keys and
 * defaults when the frame size changes.
 */
#include "ofx/params/Double2DParameter.h"

#include <algorithm>
#include <cstring>

#include "ofx/params/NumericSupport.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel::OFX {

using namespace Properties;

Double2DParameter::Double2DParameter(ParamSet* set, const std::string& name, bool descriptor)
    : ComponentParameter(set, kOfxParamTypeDouble2D, name, descriptor, 2) {
  // Ranges, increment and digits are reset before registration; the type starts plain and the
  // coordinates canonical.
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

Double2DParameter::~Double2DParameter() = default;

bool Double2DParameter::IsPositional() const {
  const ParamDoubleTypeEnum type = DoubleType();
  // Only these two types store a point; ValueKeys, the read, write, copy, UI and rescale paths all
  // branch on this.
  return type == DoubleTypeXYAbsolute || type == DoubleTypeNormalisedXYAbsolute;
}

std::vector<std::string> Double2DParameter::ValueKeys() const {
  // With one key, the key operations inherited from ComponentParameter act on the point property.
  if (IsPositional()) return {PropertyKey()};
  return ComponentKeys();
}

void Double2DParameter::OnBeforeGet(const char* name, int indexOrCount, void* out) {
  // Set on every get of this property, so plug-ins read 1 exactly when the current type is
  // positional.
  if (name != nullptr && std::strcmp(name, kOfxParamPropHasHostOverlayHandle) == 0)
    hasHostOverlayHandle_.SetDirect(IsPositional());
  ComponentParameter::OnBeforeGet(name, indexOrCount, out);
}

OfxStatus Double2DParameter::GetValueAtTime(va_list args, double time) {
  double* x = va_arg(args, double*);
  double* y = va_arg(args, double*);
  return GetValueAtPropertyTime(ToMs(time), x, y);
}

OfxStatus Double2DParameter::GetValueAtPropertyTime(int ms, double* xOut, double* yOut) {
  const auto properties = EffectProperties(nullptr);
  // Needs both an owner instance and the effect's properties; a descriptor answers
  // kOfxStatErrUnknown.
  if (GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  const project::Point2D size = ReadableProjectSize(*properties);
  const float w = size.x, h = size.y;
  const float par = static_cast<float>(PixelAspectRatio());
  const std::string key = PropertyKey();
  float x = 0, y = 0;
  if (IsPositional()) {
    const auto point = project::ValueAtTimeAs<project::Point2D>(*properties, key, ms);
    x = point.x;
    y = point.y;
    // The stored point's x carries the pixel aspect; dividing it out here pairs with the multiply
    // in SetValueAtTime.
    if (AppliesPixelAspect()) x = x / par;
  } else {
    x = project::ValueAtTimeAs<float>(*properties, ComponentKey(key, 0), ms);
    y = project::ValueAtTimeAs<float>(*properties, ComponentKey(key, 1), ms);
  }
  // Stored values are pixels centred on 0. For example, with w 1920 and h 1080, a stored (0, 0)
  // reads (0.5, 0.5) for the normalised absolute type, and with par 1 a stored x of -960 reads 0
  // for the XY absolute type.
  switch (DoubleType()) {
    case DoubleTypeNormalisedXY:
      x = x / w;
      y = y / h;
      break;
    case DoubleTypeNormalisedXYAbsolute:
      x = x / w + 0.5f;
      y = y / h + 0.5f;
      break;
    // XY scales x by the pixel aspect only; y is unchanged. Plain and other types fall through
    // unconverted.
    case DoubleTypeXY:
      x = x * par;
      break;
    case DoubleTypeXYAbsolute:
      x = par * x + w * 0.5f;
      y = y + h * 0.5f;
      break;
    default:
      break;
  }
  // Null outputs are skipped and the answer is still OK.
  if (xOut != nullptr) *xOut = x;
  if (yOut != nullptr) *yOut = y;
  return kOfxStatOK;
}

OfxStatus Double2DParameter::SetValueAtTime(va_list args, double time, bool atTime) {
  // Both values are read before any check, so the va_list is used up even when the call fails.
  const double xValue = va_arg(args, double);
  const double yValue = va_arg(args, double);
  const auto properties = EffectProperties(nullptr);
  // A descriptor has no project size to convert against.
  if (!properties) return kOfxStatErrUnknown;
  float x = FloatClamp(xValue), y = FloatClamp(yValue);
  const project::Point2D size = ReadableProjectSize(*properties);
  const float w = size.x, h = size.y;
  const float par = static_cast<float>(PixelAspectRatio());
  // This is the inverse of the read. For example, a normalised absolute x of 0.75 with w 1920
  // stores (0.75 - 0.5) * 1920 = 480.
  switch (DoubleType()) {
    case DoubleTypeNormalisedXY:
      x = x * w;
      y = y * h;
      break;
    case DoubleTypeNormalisedXYAbsolute:
      x = (x - 0.5f) * w;
      y = (y - 0.5f) * h;
      break;
    case DoubleTypeXY:
      x = x / par;
      break;
    case DoubleTypeXYAbsolute:
      // For example, x 960 with w 1920 and par 2 stores (960 - 960) / 2 = 0.
      x = (x - w * 0.5f) / par;
      y = y - h * 0.5f;
      break;
    default:
      break;
  }
  const std::string key = PropertyKey();
  if (IsPositional()) {
    if (AppliesPixelAspect()) x = x * par;
    return SetValueAtTimeAs(project::Point2D(x, y), time, key, atTime);
  }
  // x is written first; if that fails, y is not written.
  if (const OfxStatus status = SetValueAtTimeAs(x, time, ComponentKey(key, 0), atTime); status != kOfxStatOK)
    return status;
  return SetValueAtTimeAs(y, time, ComponentKey(key, 1), atTime);
}

OfxStatus Double2DParameter::GetIntegral(va_list args, double time1, double time2) {
  // A braced list is evaluated left to right, so x's pointer is taken before y's.
  double* outs[2] = {va_arg(args, double*), va_arg(args, double*)};
  const auto properties = EffectProperties(nullptr);
  if (GetOwnerInstance() == nullptr || !properties) return kOfxStatErrUnknown;
  const std::vector<std::string> keys = ValueKeys();
  double results[2] = {0, 0};
  for (int c = 0; c < 2; ++c) {
    // Each component with the keys of the property it lives in.
    const std::string& key = keys[keys.size() == 1 ? 0 : c];
    std::vector<int> locations;
    bool interpolates = true;
    if (!properties->IsStatic(key)) {
      const auto list = properties->KeyFrames(key);
      locations = list->Locations();
      std::sort(locations.begin(), locations.end());
      interpolates = list->CanTemporallyInterpolate();
    }
    // Each sample converts both values and keeps component c; a failed read counts as 0.
    results[c] = IntegrateOverFrames(*this, time1, time2, locations, interpolates, [&](int ms) {
      double xy[2] = {0, 0};
      return GetValueAtPropertyTime(ms, &xy[0], &xy[1]) == kOfxStatOK ? xy[c] : 0.0;
    });
  }
  for (int c = 0; c < 2; ++c)
    if (outs[c] != nullptr) *outs[c] = results[c];
  return kOfxStatOK;
}

OfxStatus Double2DParameter::CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) {
  if (source == nullptr || source->GetType() != GetType()) return kOfxStatErrBadHandle;
  auto* other = dynamic_cast<Double2DParameter*>(source);
  if (other == nullptr) return kOfxStatErrBadHandle;
  // The two layouts store values differently, so a copy between a positional and a component
  // parameter is refused.
  if (IsPositional() != other->IsPositional()) return kOfxStatErrBadHandle;
  if (IsPositional()) return CopyKeysFrom(PropertyKey(), other->PropertyKey(), offset, range);
  return CopyComponentsFrom(*other, offset, range);
}

std::shared_ptr<Parameter> Double2DParameter::CreateInstance(ParamSet* owner, bool descriptor) {
  auto copy = std::make_shared<Double2DParameter>(owner, Name(), descriptor);
  copy->ValueParameter::Assign(*this);
  for (int c = 0; c < 2; ++c) {
    // Default and ranges have two slots each; increment and digits copy only slot 0.
    copy->default_[c] = default_[c];
    copy->min_[c] = min_[c];
    copy->max_[c] = max_[c];
    copy->displayMin_[c] = displayMin_[c];
    copy->displayMax_[c] = displayMax_[c];
  }
  copy->increment_[0] = increment_[0];
  copy->digits_[0] = digits_[0];
  copy->doubleType_.SetDirect(doubleType_.Value());
  copy->coordinateSystem_.SetDirect(coordinateSystem_.Value());
  // Three label slots are copied, one more than the parameter's dimensions.
  for (int c = 0; c < 3; ++c) copy->dimensionLabel_.SetDirect(c, dimensionLabel_.Value(c));
  return copy;
}

void Double2DParameter::BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) {
  if (IsPositional()) {
    BuildPointControl(properties, parent);
  } else {
    BuildComponentControls(properties, parent);
  }
}

void Double2DParameter::BuildPointControl(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::string key = PropertyKey();
  // Frame-relative positions start out against a 1 x 1 frame centred on 0.
  const project::Point2D defaultPoint(FloatClamp(default_[0]) - 0.5f, FloatClamp(default_[1]) - 0.5f);
  if (!CreateValueProperty(properties, key, defaultPoint, nullptr)) return;
  ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  int flags = ValueControlFlags();
  // Bit 0x400 is added only when the plug-in asks to use the host overlay handle.
  if (useHostOverlayHandle_.Value()) flags |= 0x400;
  try {
    const project::PropertyValueRange range = properties->Range(key);
    const project::Point2D* low = project::PropertyValueGetIfPoint2D(&range.Minimum());
    const project::Point2D* high = project::PropertyValueGetIfPoint2D(&range.Maximum());
    // A range that is not a Point2D pair is thrown to the catch below, so no control is added.
    if (low == nullptr || high == nullptr) throw boost::bad_get();
    AppendControl(node, [&] {
      return std::make_shared<project::PluginUIPoint>(node, label, key, flags, *low, *high);
    });
  } catch (const std::exception&) {
    // The property stays, without a control.
  }
}

void Double2DParameter::BuildComponentControls(const PropertyManagerPtr& properties, const NodePtr& parent) {
  const NodePtr node = ParentNodeFor(parent);
  const std::vector<std::string> keys = ComponentKeys();
  for (int c = 0; c < 2; ++c)
    if (!CreateValueProperty(properties, keys[c], FloatClamp(default_[c]), nullptr)) return;
  for (const std::string& key : keys) ApplyNotificationSetting(properties, key);
  const std::wstring label = DisplayLabelWide();
  const int flags = ValueControlFlags();
  const NodePtr group = AppendGroupNode(node, label);
  if (!group) return;
  const ParamDoubleTypeEnum type = DoubleType();
  // Dials are used only for the angle type when both components' display ranges pass
  // IsAngleDisplayRange.
  const bool dials = type == DoubleTypeAngle && IsAngleDisplayRange(displayMin_[0], displayMax_[0]) &&
                     IsAngleDisplayRange(displayMin_[1], displayMax_[1]);
  try {
    for (int c = 0; c < 2; ++c) {
      const std::wstring componentLabel = DimensionLabel(c);
      if (dials) {
        // A minimum below 0 or above 360 counts as multi-turn and takes the Degrees limits;
        // otherwise the dial spans 0 to 359.9.
        const bool multiTurn = min_[c] < 0 || min_[c] > 360;
        const float low = multiTurn ? boost::get<float>(project::PropertyValueRange::Min::Degrees()) : 0.0f;
        const float high = multiTurn ? boost::get<float>(project::PropertyValueRange::Max::Degrees()) : 359.9f;
        // The property's range is set to match the control it gets.
        properties->SetRange(keys[c], project::PropertyValueRange(low, high));
        AppendControl(group, [&] {
          return std::make_shared<project::PluginUIAngle>(group, componentLabel, keys[c], flags, low, high,
                                                          multiTurn);
        });
        continue;
      }
      const float low = FloatClamp(min_[c]);
      const float high = FloatClamp(max_[c]);
      properties->SetRange(keys[c], project::PropertyValueRange(low, high));
      const std::wstring unit = SliderUnit(type, 2);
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

bool Double2DParameter::RescalePosition(project::AbstractPluginInstance* effectInstance, double oldWidth,
                                        double oldHeight, double newWidth, double newHeight, bool defaultsOnly) {
  // A zero old side becomes 1 so the ratios below never divide by zero.
  if (oldWidth == 0) oldWidth = 1;
  if (oldHeight == 0) oldHeight = 1;
  if (IsPositional()) return RescalePoint(effectInstance, oldWidth, oldHeight, newWidth, newHeight, defaultsOnly);
  return RescaleComponents(effectInstance, oldWidth, oldHeight, newWidth, newHeight, defaultsOnly);
}

bool Double2DParameter::RescalePoint(project::AbstractPluginInstance* effectInstance, double oldWidth,
                                     double oldHeight, double newWidth, double newHeight, bool defaultsOnly) {
  if (effectInstance == nullptr || !effectInstance->Properties()) return false;
  project::PropertyManager& properties = *effectInstance->Properties();
  const std::string key = PropertyKey();
  if (!properties.HasProperty(key)) return false;

  const float ratioX = FloatClamp(newWidth / oldWidth);
  const float ratioY = FloatClamp(newHeight / oldHeight);
  const float oldHalfWidth = FloatClamp(oldWidth) * 0.5f, newHalfWidth = FloatClamp(newWidth) * 0.5f;
  const float oldHalfHeight = FloatClamp(oldHeight) * 0.5f, newHalfHeight = FloatClamp(newHeight) * 0.5f;
  // Canonical absolute points keep their distance from the left and top edges instead of scaling.
  // For example, going from width 1920 to 3840, x 100 (1060 from the left) becomes 960 + 100 -
  // 1920 = -860 (1060 from the new left); otherwise it scales to 100 * 2 = 200.
  const bool canonicalPixels = coordinateSystem_.Value() == CoordinatesCanonical && DoubleType() == DoubleTypeXYAbsolute;
  // An axis whose new side is zero would collapse: it stays.
  const bool changeX = IsUsableRescaleAxis(oldWidth, newWidth);
  const bool changeY = IsUsableRescaleAxis(oldHeight, newHeight);
  const std::function<project::Point2D(const project::Point2D&)> change = [&](const project::Point2D& point) {
    project::Point2D result = point;
    if (changeX) result.x = canonicalPixels ? oldHalfWidth + point.x - newHalfWidth : point.x * ratioX;
    if (changeY) result.y = canonicalPixels ? oldHalfHeight + point.y - newHalfHeight : point.y * ratioY;
    return result;
  };
  // With defaultsOnly only the default changes: keys, the static value and the redraw are skipped.
  if (!defaultsOnly) {
    ChangeEveryKey(*properties.KeyFrames(key), change);
    properties.SetStaticValue(key, change(project::StaticValueAs<project::Point2D>(properties, key)));
  }
  properties.SetDefaultValue(key, change(project::DefaultValueAs<project::Point2D>(properties, key)));
  if (!defaultsOnly) RequestControlRedraw(*this, effectInstance, key);
  return true;
}

bool Double2DParameter::RescaleComponents(project::AbstractPluginInstance* effectInstance, double oldWidth,
                                          double oldHeight, double newWidth, double newHeight, bool defaultsOnly) {
  if (effectInstance == nullptr || !effectInstance->Properties()) return false;
  project::PropertyManager& properties = *effectInstance->Properties();
  const std::vector<std::string> keys = ComponentKeys();
  if (!properties.HasProperty(keys[0]) || !properties.HasProperty(keys[1])) return false;
  const ParamDoubleTypeEnum type = DoubleType();
  // Only NormalisedXY and XY are rescaled; other types are left as they are and still answer true.
  if (type != DoubleTypeNormalisedXY && type != DoubleTypeXY) return true;

  // Canonical XY components are distances in pixels: they stay.
  const bool canonicalPixels = coordinateSystem_.Value() == CoordinatesCanonical && type == DoubleTypeXY;
  // NormalisedXY is stored in pixels, so scaling by the ratio keeps its reading. For example, 960
  // at width 1920 reads 0.5, and after a change to 3840 it is stored as 1920 and still reads 0.5.
  if (!canonicalPixels) {
    const double olds[2] = {oldWidth, oldHeight};
    const double news[2] = {newWidth, newHeight};
    for (int c = 0; c < 2; ++c) {
      // Axes rejected by IsUsableRescaleAxis keep their keys, static value and default.
      if (!IsUsableRescaleAxis(olds[c], news[c])) continue;
      const float ratio = FloatClamp(news[c] / olds[c]);
      const std::function<float(const float&)> change = [ratio](const float& value) { return value * ratio; };
      if (!defaultsOnly) {
        ChangeEveryKey(*properties.KeyFrames(keys[c]), change);
        properties.SetStaticValue(keys[c], change(project::StaticValueAs<float>(properties, keys[c])));
      }
      properties.SetDefaultValue(keys[c], change(project::DefaultValueAs<float>(properties, keys[c])));
    }
  }
  if (!defaultsOnly)
    for (const std::string& key : keys) RequestControlRedraw(*this, effectInstance, key);
  return true;
}

}  // namespace kavo::pendrel::OFX
