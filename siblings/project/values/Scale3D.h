/*
 * Double-precision scale value whose equality tolerates rounding on every axis.
 */
#pragma once
// Three-axis scale of a layer, in double precision.
#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::project {

struct Scale3D {
  // Each axis defaults to 1.0, the scale that leaves a layer unchanged.
  double x = 1.0;
  double y = 1.0;
  double z = 1.0;

  Scale3D() = default;
  Scale3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  friend bool operator==(const Scale3D& a, const Scale3D& b) {
    using zytl::matl::FuzzyEqual;
    return FuzzyEqual(a.x, b.x) && FuzzyEqual(a.y, b.y) && FuzzyEqual(a.z, b.z);
  }
  friend bool operator!=(const Scale3D& a, const Scale3D& b) { return !(a == b); }
};

}  // namespace kavo::project
