#include "modules/lumo/lumolib/geometry/AngleBetween2D.h"

#include <algorithm>
#include <cmath>

namespace kavo::lumo::lib {

float AngleBetween2D(const zytl::matl::ZyVector<2, float>& a, const zytl::matl::ZyVector<2, float>& b) {
  const float lengths = std::sqrt(a.x * a.x + a.y * a.y) * std::sqrt(b.x * b.x + b.y * b.y);
  if (lengths == 0.0f) return 0.0f;
  // Rounding can push the quotient just past 1 for parallel vectors.
  return std::acos(std::clamp((a.x * b.x + a.y * b.y) / lengths, -1.0f, 1.0f));
}

}  // namespace kavo::lumo::lib
