#pragma once
// Blending of two keyframe values.
#include "siblings/project/values/PropertyValue.h"

namespace kavo::project {

// True for the alternatives that blend between keyframes: numbers, scales,
// orientations, colours, points and vectors. Others hold until the next key.
bool IsInterpolable(const PropertyValue& value);

// a + (b - a) * t for interpolable values of the same alternative; `a` for
// anything else. Colours blend in linear light when `linearLight`, else in
// display space, and come back stored in that space. Integers round to nearest.
PropertyValue Interpolate(const PropertyValue& a, const PropertyValue& b, double t, bool linearLight);

}  // namespace kavo::project
