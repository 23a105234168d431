#pragma once
#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::lumo::lib {

// The angle between two 2D vectors in radians, in [0, pi]; 0 when either has
// zero length.
float AngleBetween2D(const zytl::matl::ZyVector<2, float>& a, const zytl::matl::ZyVector<2, float>& b);

}  // namespace kavo::lumo::lib
