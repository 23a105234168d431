#pragma once
// Tolerant comparisons and the packed float pair.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zytl::matl {

// Relative to the smaller magnitude, absolute near zero. Any NaN compares false
// because every comparison with NaN is false.
inline bool FuzzyEqualFloat(float a, float b) {
  const float scale = std::fmin(std::fabs(a) + 1.0f, std::fabs(b) + 1.0f);
  return std::fabs(a - b) <= 1e-5f * scale;
}

inline bool FuzzyEqual(double a, double b) {
  const double scale = std::fmin(std::fabs(a) + 1.0, std::fabs(b) + 1.0);
  return std::fabs(a - b) <= 1e-12 * scale;
}

// Any type with float members x, y (and z): vectors, points.
template <class V>
inline bool FuzzyEqualVec2(const V& a, const V& b) {
  return FuzzyEqualFloat(a.x, b.x) && FuzzyEqualFloat(a.y, b.y);
}

template <class V>
inline bool FuzzyEqualVec3(const V& a, const V& b) {
  return FuzzyEqualFloat(a.x, b.x) && FuzzyEqualFloat(a.y, b.y) && FuzzyEqualFloat(a.z, b.z);
}

// Two floats packed into one 64-bit value: the bits of x in the low 32 bits,
// the bits of y in the high 32 bits. Bit-exact (NaN payloads and -0 survive).
using FloatPair = uint64_t;

inline FloatPair MakeFloatPair(float x, float y) {
  uint32_t bx, by;
  std::memcpy(&bx, &x, sizeof bx);
  std::memcpy(&by, &y, sizeof by);
  return static_cast<FloatPair>(bx) | (static_cast<FloatPair>(by) << 32);
}

inline float FloatPairX(FloatPair p) {
  const uint32_t bits = static_cast<uint32_t>(p & 0xffffffffu);
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

inline float FloatPairY(FloatPair p) {
  const uint32_t bits = static_cast<uint32_t>(p >> 32);
  float y;
  std::memcpy(&y, &bits, sizeof y);
  return y;
}

}  // namespace zytl::matl
