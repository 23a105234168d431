#include "siblings/project/values/KavoColor.h"

#include <cmath>

#include "foundation/zytl/matl/Fuzzy.h"

namespace kavo::project {

// The sRGB transfer curve; values outside 0..1 keep their sign so that
// over-range colours survive a round trip.
float KavoColor::SrgbToLinear(float v) {
  const float a = std::fabs(v);
  const float l = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
  return v < 0.0f ? -l : l;
}

float KavoColor::LinearToSrgb(float v) {
  const float a = std::fabs(v);
  const float s = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
  return v < 0.0f ? -s : s;
}

bool operator==(const KavoColor& a, const KavoColor& b) {
  using zytl::matl::FuzzyEqualFloat;
  return a.linear_ == b.linear_ && FuzzyEqualFloat(a.r_, b.r_) && FuzzyEqualFloat(a.g_, b.g_) &&
         FuzzyEqualFloat(a.b_, b.b_) && FuzzyEqualFloat(a.a_, b.a_);
}

}  // namespace kavo::project
