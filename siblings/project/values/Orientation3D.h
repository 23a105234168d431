#pragma once
// Orientation of a layer: three angles in degrees, in the order the
// application's orientation control shows them.
#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::project {

struct Orientation3D {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Orientation3D() = default;
  Orientation3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  friend bool operator==(const Orientation3D& a, const Orientation3D& b) {
    return zytl::matl::FuzzyEqualVec3(a, b);
  }
  friend bool operator!=(const Orientation3D& a, const Orientation3D& b) { return !(a == b); }
};

}  // namespace kavo::project
