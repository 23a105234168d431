/*
 * Plain value types for 2D and 3D vectors and points, float plus one double 3D vector, each an
 * explicit specialization with only its coordinate members. Points and vectors are kept apart by
 * their operators: point minus point gives a vector, point plus or minus a vector gives a point,
 * and only vectors add, negate and scale. Equality throughout goes through the Fuzzy helpers
 * rather than exact comparison.
 */
#pragma once
// Plain 2- and 3-component float vectors and points. Layout is binding (the
// project library passes them by value): x, y[, z] and nothing else.
#include "foundation/zytl/matl/Fuzzy.h"

namespace zytl::matl {

// Only the specializations below are defined, so any other size or element type names an
// incomplete type and fails to compile when used.
template <int N, typename T>
struct ZyVector;
template <int N, typename T>
struct ZyPoint;

template <>
struct ZyVector<2, float> {
  // Every coordinate defaults to zero, so a default-constructed vector or point is the origin or
  // the zero vector.
  float x = 0.0f;
  float y = 0.0f;

  constexpr ZyVector() = default;
  constexpr ZyVector(float x_, float y_) : x(x_), y(y_) {}

  ZyVector& operator+=(const ZyVector& o) { x += o.x; y += o.y; return *this; }
  ZyVector& operator-=(const ZyVector& o) { x -= o.x; y -= o.y; return *this; }
  ZyVector& operator*=(float s) { x *= s; y *= s; return *this; }
  // The left operand is taken by value, so the compound operator changes the copy and the caller's
  // vector is untouched; the same pattern serves subtraction and both scaling orders.
  friend ZyVector operator+(ZyVector a, const ZyVector& b) { return a += b; }
  friend ZyVector operator-(ZyVector a, const ZyVector& b) { return a -= b; }
  friend ZyVector operator*(ZyVector a, float s) { return a *= s; }
  friend ZyVector operator*(float s, ZyVector a) { return a *= s; }
  friend ZyVector operator-(const ZyVector& a) { return {-a.x, -a.y}; }
  // Delegates to FuzzyEqualVec2 instead of comparing bits, so two vectors that differ by rounding
  // can compare equal; != is always the exact negation of ==.
  friend bool operator==(const ZyVector& a, const ZyVector& b) { return FuzzyEqualVec2(a, b); }
  friend bool operator!=(const ZyVector& a, const ZyVector& b) { return !(a == b); }
};

template <>
struct ZyVector<3, float> {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr ZyVector() = default;
  constexpr ZyVector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  ZyVector& operator+=(const ZyVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
  ZyVector& operator-=(const ZyVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  ZyVector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  friend ZyVector operator+(ZyVector a, const ZyVector& b) { return a += b; }
  friend ZyVector operator-(ZyVector a, const ZyVector& b) { return a -= b; }
  friend ZyVector operator*(ZyVector a, float s) { return a *= s; }
  friend ZyVector operator*(float s, ZyVector a) { return a *= s; }
  friend ZyVector operator-(const ZyVector& a) { return {-a.x, -a.y, -a.z}; }
  friend bool operator==(const ZyVector& a, const ZyVector& b) { return FuzzyEqualVec3(a, b); }
  friend bool operator!=(const ZyVector& a, const ZyVector& b) { return !(a == b); }
};

// Directions of the double-precision rotation builders.
template <>
struct ZyVector<3, double> {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr ZyVector() = default;
  constexpr ZyVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  // Explicit so float vectors never turn into double ones silently; float to double is exact, so
  // each component keeps its value.
  explicit constexpr ZyVector(const ZyVector<3, float>& v) : x(v.x), y(v.y), z(v.z) {}

  ZyVector& operator+=(const ZyVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
  ZyVector& operator-=(const ZyVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  ZyVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  friend ZyVector operator+(ZyVector a, const ZyVector& b) { return a += b; }
  friend ZyVector operator-(ZyVector a, const ZyVector& b) { return a -= b; }
  friend ZyVector operator*(ZyVector a, double s) { return a *= s; }
  friend ZyVector operator*(double s, ZyVector a) { return a *= s; }
  friend ZyVector operator-(const ZyVector& a) { return {-a.x, -a.y, -a.z}; }
  // Compares component by component with the double FuzzyEqual; a single component out of
  // tolerance makes the vectors unequal.
  friend bool operator==(const ZyVector& a, const ZyVector& b) {
    return FuzzyEqual(a.x, b.x) && FuzzyEqual(a.y, b.y) && FuzzyEqual(a.z, b.z);
  }
  friend bool operator!=(const ZyVector& a, const ZyVector& b) { return !(a == b); }
};

// There is no point-plus-point operator; to move a point, add a vector, and to compare positions,
// subtract them into a vector.
template <>
struct ZyPoint<2, float> {
  float x = 0.0f;
  float y = 0.0f;

  constexpr ZyPoint() = default;
  constexpr ZyPoint(float x_, float y_) : x(x_), y(y_) {}

  // Returns a vector, not a point: the offset that takes b to a.
  friend ZyVector<2, float> operator-(const ZyPoint& a, const ZyPoint& b) { return {a.x - b.x, a.y - b.y}; }
  friend ZyPoint operator+(const ZyPoint& p, const ZyVector<2, float>& v) { return {p.x + v.x, p.y + v.y}; }
  friend ZyPoint operator-(const ZyPoint& p, const ZyVector<2, float>& v) { return {p.x - v.x, p.y - v.y}; }
  friend bool operator==(const ZyPoint& a, const ZyPoint& b) { return FuzzyEqualVec2(a, b); }
  friend bool operator!=(const ZyPoint& a, const ZyPoint& b) { return !(a == b); }
};

template <>
struct ZyPoint<3, float> {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr ZyPoint() = default;
  constexpr ZyPoint(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  friend ZyVector<3, float> operator-(const ZyPoint& a, const ZyPoint& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  friend ZyPoint operator+(const ZyPoint& p, const ZyVector<3, float>& v) { return {p.x + v.x, p.y + v.y, p.z + v.z}; }
  friend ZyPoint operator-(const ZyPoint& p, const ZyVector<3, float>& v) { return {p.x - v.x, p.y - v.y, p.z - v.z}; }
  friend bool operator==(const ZyPoint& a, const ZyPoint& b) { return FuzzyEqualVec3(a, b); }
  friend bool operator!=(const ZyPoint& a, const ZyPoint& b) { return !(a == b); }
};

// These checks hold the float types to their bare coordinates; adding a member or a virtual
// function to them breaks the build here.
static_assert(sizeof(ZyVector<2, float>) == 8 && sizeof(ZyPoint<2, float>) == 8, "x, y only");
static_assert(sizeof(ZyVector<3, float>) == 12 && sizeof(ZyPoint<3, float>) == 12, "x, y, z only");

}  // namespace zytl::matl
