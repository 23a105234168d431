/*
 * Implements the colour helpers shared by the RGB and RGBA parameters. Reads go through the effect
 * instance's property manager: they fetch the KavoColor at a property time, split it into doubles
 * in the project's colour space and copy the first `components` of them out. Writes convert each
 * double with FloatClamp and store a KavoColor tagged with the space it was given in. Integration
 * samples that same read frame by frame through IntegrateOverFrames, using the property's sorted
 * key locations when it is animated. Every read path needs a param set, an owner instance and an
 * effect instance; without them it answers kOfxStatErrUnknown.
 */
#include "ofx/params/ColourValueAccess.h"

#include <algorithm>
#include <vector>

#include "ofx/params/NumericSupport.h"
#include "ofx/params/ParamSet.h"
#include "ofx/params/ValueParameter.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::pendrel::OFX {

namespace {

// The effect instance's property manager when the parameter may read it.
project::PropertyManager* ReadableProperties(const ValueParameter& parameter) {
  // Without a param set or an owner instance there is no effect to read from, so the answer is
  // null and callers fail.
  if (parameter.GetParamSet() == nullptr || parameter.GetOwnerInstance() == nullptr) return nullptr;
  project::AbstractPluginInstance* effect = parameter.GetEffectInstance();
  return effect != nullptr ? effect->Properties().get() : nullptr;
}

// All four slots are filled, alpha last and without the linear flag; RGB callers read only
// values[0..2], so values[3] is ignored for them.
void Components(const project::KavoColor& colour, bool linear, double* values) {
  values[0] = colour.R(linear);
  values[1] = colour.G(linear);
  values[2] = colour.B(linear);
  values[3] = colour.A();
}

}  // namespace

bool UsesLinearColour(const ValueParameter& parameter) {
  project::AbstractPluginManager* manager = parameter.PluginManager();
  project::AbstractPluginInstance* effect = parameter.GetEffectInstance();
  // The project can only be found with both the manager and the effect instance; without either,
  // or without a project, colours are treated as non-linear.
  if (manager == nullptr || effect == nullptr) return false;
  const auto project = manager->CurrentProjectForEffectInstance(effect);
  return project && project->Settings().UseLinearColor();
}

OfxStatus ReadColourAtMs(ValueParameter& parameter, int ms, double* const* out, int components) {
  project::PropertyManager* properties = ReadableProperties(parameter);
  if (properties == nullptr) return kOfxStatErrUnknown;
  // The same flag goes to the property read and to Components, so the doubles come out in the
  // space the project works in.
  const bool linear = UsesLinearColour(parameter);
  const auto colour = project::ValueAtTimeAs<project::KavoColor>(*properties, parameter.PropertyKey(), linear, ms);
  double values[4];
  Components(colour, linear, values);
  for (int i = 0; i < components; ++i)
    if (out[i] != nullptr) *out[i] = values[i];
  return kOfxStatOK;
}

OfxStatus WriteColour(ValueParameter& parameter, const double* rgba, int components, double time, bool atTime) {
  const bool linear = UsesLinearColour(parameter);
  // With 3 components rgba[3] is never read and alpha is fixed at 1.0.
  const float alpha = components == 4 ? FloatClamp(rgba[3]) : 1.0f;
  // Kept in the space the plug-in gave it in, so it reads back unchanged;
  // the colour knows its space for every other reader.
  const project::KavoColor colour(FloatClamp(rgba[0]), FloatClamp(rgba[1]), FloatClamp(rgba[2]), alpha, linear);
  return parameter.SetValueAtTimeAs(colour, time, parameter.PropertyKey(), atTime);
}

OfxStatus IntegrateColour(ValueParameter& parameter, va_list args, double time1, double time2, int components) {
  project::PropertyManager* properties = ReadableProperties(parameter);
  if (properties == nullptr) return kOfxStatErrUnknown;
  double* out[4] = {};
  // The pointers are taken from args only after the properties check, so a failing call leaves the
  // va_list unread; the zeroed array keeps slot 3 null for RGB.
  for (int i = 0; i < components; ++i) out[i] = va_arg(args, double*);

  const std::string key = parameter.PropertyKey();
  const bool linear = UsesLinearColour(parameter);
  std::vector<int> keys;
  bool interpolates = true;
  // A static property has no keys: the key list stays empty and interpolation stays true.
  if (!properties->IsStatic(key)) {
    const auto list = properties->KeyFrames(key);
    keys = list->Locations();
    std::sort(keys.begin(), keys.end());
    interpolates = list->CanTemporallyInterpolate();
  }
  for (int i = 0; i < components; ++i) {
    if (out[i] == nullptr) continue;
    *out[i] = IntegrateOverFrames(parameter, time1, time2, keys, interpolates, [&](int ms) {
      double values[4];
      Components(project::ValueAtTimeAs<project::KavoColor>(*properties, key, linear, ms), linear, values);
      return values[i];
    });
  }
  return kOfxStatOK;
}

}  // namespace kavo::pendrel::OFX
