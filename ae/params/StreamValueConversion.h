#pragma once

#include <optional>

#include "AE_Effect.h"
#include "AE_GeneralPlug.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::pendrel {

// The project value of a stream value for the parameter types that need
// nothing but the value itself (numbers, checkbox, colour, 2D point); none
// for the others.
std::optional<project::PropertyValue> PlainStreamValue(PF_ParamType type, const AEGP_StreamVal2& val);

}  // namespace kavo::pendrel
