/*
 * Describes an OpenFX parameter for the host: the property keys that hold it, whether it is split
 * into components, and, for position doubles, an offset, axes and declared limits in pixels.
 * Describe builds that view, and OFXViewOfKey and OFXViewOfName find the parameter and call it.
 * The conversion functions then add or subtract the offset to move values between their stored and
 * canonical forms. OFXWithinDeclared checks canonical values against the limits.
 */
#include "app/OFXParameterView.h"

#include <cfloat>
#include <exception>
#include <memory>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/NumericSupport.h"
#include "ofx/params/ParamSet.h"
#include "ofx/params/Parameter.h"
#include "ofx/properties/Enumerations.h"
#include "ofxParam.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/PropertyManager.h"

namespace pendrel::host {
namespace {

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using namespace kavo::pendrel::OFX::Properties;

OFX::Properties::ParamDoubleTypeEnum DoubleTypeOf(OFX::Parameter& parameter) {
  const char* text = nullptr;
  // A missing or unreadable double type counts as plain, so the parameter gets no offset or axes.
  if (parameter.GetString(kOfxParamPropDoubleType, 0, &text) != kOfxStatOK || text == nullptr) return DoubleTypePlain;
  return DoubleTypeFromString(text);
}

// The plug-in's declared limits of `count` components, scaled by `scale`
// (normalised ones into pixels); none when every one is open.
void DeclaredLimits(OFX::Parameter& parameter, int count, const std::vector<double>& scale,
                    OFXParameterView& view) {
  bool open = true;
  std::vector<double> low(count), high(count);
  for (int c = 0; c < count; ++c) {
    if (parameter.GetDouble(kOfxParamPropMin, c, &low[c]) != kOfxStatOK ||
        parameter.GetDouble(kOfxParamPropMax, c, &high[c]) != kOfxStatOK)
      return;
    // Limits count as open only when every component spans at least ±FLT_MAX; a single bounded
    // component keeps the limits of all of them.
    open = open && low[c] <= -FLT_MAX && high[c] >= FLT_MAX;
    low[c] *= scale[c];
    high[c] *= scale[c];
  }
  if (open) return;
  view.minimum = low;
  view.maximum = high;
}

void Describe(OFX::Parameter& parameter, const project::PropertyManager& properties, OFXParameterView& view) {
  // Resets the view first so that nothing from an earlier parameter remains; OFXViewOfKey reuses
  // one view across candidates.
  view = OFXParameterView();
  view.name = parameter.Name();
  view.hostDriven = parameter.IsHostControlled();
  int secret = 0;
  view.secret = parameter.GetInt(kOfxParamPropSecret, 0, &secret) == kOfxStatOK && secret != 0;
  const std::string key = parameter.PropertyKey();
  double width = 1, height = 1;
  // When the project size cannot be read, width and height stay 1, so offsets and normalised
  // scales act as if the picture were 1x1.
  try {
    const project::Point2D size = OFX::ReadableProjectSize(properties);
    width = size.x;
    height = size.y;
  } catch (const std::exception&) {
  }
  auto components = [&](int count) {
    view.components = true;
    for (int c = 0; c < count; ++c) view.keys.push_back(OFX::ComponentKey(key, c));
  };
  switch (parameter.GetType()) {
    case ParamTypeDouble: {
      view.keys = {key};
      const ParamDoubleTypeEnum type = DoubleTypeOf(parameter);
      const bool alongX = type == DoubleTypeXAbsolute || type == DoubleTypeNormalisedXAbsolute;
      const bool alongY = type == DoubleTypeYAbsolute || type == DoubleTypeNormalisedYAbsolute;
      if (!alongX && !alongY) break;
      // Position values are offset by half the picture's side. For example, an X position in a
      // 1920-wide project gets offset 960, and a normalised one has its limits scaled by 1920.
      const double side = alongX ? width : height;
      view.offset = {side * 0.5};
      view.axes = alongX ? "x" : "y";
      const bool normalised = type == DoubleTypeNormalisedXAbsolute || type == DoubleTypeNormalisedYAbsolute;
      DeclaredLimits(parameter, 1, {normalised ? side : 1.0}, view);
      break;
    }
    case ParamTypeDouble2D: {
      const ParamDoubleTypeEnum type = DoubleTypeOf(parameter);
      // Two-dimensional doubles that are not positions are kept as two separate component keys.
      if (type != DoubleTypeXYAbsolute && type != DoubleTypeNormalisedXYAbsolute) {
        components(2);
        break;
      }
      view.keys = {key};
      view.offset = {width * 0.5, height * 0.5};
      view.axes = "xy";
      const bool normalised = type == DoubleTypeNormalisedXYAbsolute;
      DeclaredLimits(parameter, 2, {normalised ? width : 1.0, normalised ? height : 1.0}, view);
      break;
    }
    case ParamTypeInteger2D: components(2); break;
    case ParamTypeDouble3D:
    case ParamTypeInteger3D: components(3); break;
    default: view.keys = {key}; break;
  }
}

}  // namespace

OFX::ParamSet* OFXParametersOf(const project::AbstractPluginInstance& instance) {
  const auto ofx = std::dynamic_pointer_cast<OFX::PluginContextInstance>(instance.PluginData());
  return ofx && ofx->IsSetUp() ? &ofx->GetParamSet() : nullptr;
}

bool OFXViewOfKey(OFX::ParamSet& parameters, const project::PropertyManager& properties, const std::string& key,
                  OFXParameterView& view) {
  for (const auto& candidate : parameters.Parameters()) {
    auto* parameter = dynamic_cast<OFX::Parameter*>(candidate.get());
    if (parameter == nullptr) continue;
    Describe(*parameter, properties, view);
    // The view is overwritten for each candidate; on false it holds the last parameter described,
    // not a match.
    for (const std::string& own : view.keys)
      if (own == key) return true;
  }
  return false;
}

bool OFXViewOfName(OFX::ParamSet& parameters, const project::PropertyManager& properties, const std::string& name,
                   OFXParameterView& view) {
  auto* parameter = dynamic_cast<OFX::Parameter*>(parameters.Find(name));
  if (parameter == nullptr) return false;
  Describe(*parameter, properties, view);
  return true;
}

namespace {

// A sign of +1 adds the offset (stored to canonical) and -1 subtracts it. A value whose type does
// not fit the offset's length passes unchanged. For example, with offset {960}, a stored 0 becomes
// a canonical 960.
project::PropertyValue Shifted(const OFXParameterView& view, const project::PropertyValue& value, double sign) {
  if (view.offset.size() == 1)
    if (const float* v = boost::get<float>(&value))
      return static_cast<float>(*v + sign * view.offset[0]);
  if (view.offset.size() == 2)
    if (const project::Point2D* p = boost::get<project::Point2D>(&value))
      return project::Point2D(static_cast<float>(p->x + sign * view.offset[0]),
                              static_cast<float>(p->y + sign * view.offset[1]));
  return value;
}

}  // namespace

project::PropertyValue OFXCanonicalFromStored(const OFXParameterView& view, const project::PropertyValue& stored) {
  return Shifted(view, stored, 1.0);
}

project::PropertyValue OFXStoredFromCanonical(const OFXParameterView& view, const project::PropertyValue& canonical) {
  return Shifted(view, canonical, -1.0);
}

bool OFXWithinDeclared(const OFXParameterView& view, const project::PropertyValue& canonical) {
  if (view.minimum.empty()) return true;
  std::vector<double> values;
  if (const float* v = boost::get<float>(&canonical)) values = {*v};
  if (const project::Point2D* p = boost::get<project::Point2D>(&canonical)) values = {p->x, p->y};
  // A value whose shape does not match the limits is not checked and passes.
  if (values.size() != view.minimum.size()) return true;
  for (size_t c = 0; c < values.size(); ++c)
    if (values[c] < view.minimum[c] || values[c] > view.maximum[c]) return false;
  return true;
}

}  // namespace pendrel::host
