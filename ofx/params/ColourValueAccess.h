#pragma once
// Reading, writing and integrating a colour parameter's KavoColor: doubles
// at the plug-in boundary, red, green and blue in linear light when the
// effect's project works in linear light. Shared by the RGB and RGBA
// parameters; `components` is 3 or 4.
#include <cstdarg>

#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class ValueParameter;

// Whether the project of the parameter's effect instance works in linear
// light; false without one.
bool UsesLinearColour(const ValueParameter& parameter);

// The colour at property time `ms` into the non-null pointers of `out`
// (r, g, b and, for 4 components, a). 3 without set, owner or effect
// instance.
OfxStatus ReadColourAtMs(ValueParameter& parameter, int ms, double* const* out, int components);

// Stores r, g, b (and a, else 1) as the write path does.
OfxStatus WriteColour(ValueParameter& parameter, const double* rgba, int components, double time, bool atTime);

// Takes `components` double pointers (null ones are skipped): the integral
// of each component over the frames from time1 to time2, exact for colours
// linear between keys.
OfxStatus IntegrateColour(ValueParameter& parameter, va_list args, double time1, double time2, int components);

}  // namespace kavo::pendrel::OFX
