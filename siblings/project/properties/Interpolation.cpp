/*
 * Blends two property values with a boost visitor. Interpolate first checks that both values hold
 * the same interpolable alternative, then dispatches on `a`'s type to Blend, which reads `b` as
 * that same type and mixes them component by component. Anything that fails the check is returned
 * as `a`.
 */
#include "siblings/project/properties/Interpolation.h"

#include <cmath>
#include <limits>

namespace kavo::project {

namespace {

template <class T>
T Lerp(T a, T b, double t) {
  return static_cast<T>(a + (b - a) * t);
}

// The difference is taken in double before scaling and narrowed to float only at the end. For
// example, a = 1, b = 3, t = 0.25 gives 1.5.
float LerpF(float a, float b, double t) { return static_cast<float>(a + (double(b) - double(a)) * t); }

struct Blend : boost::static_visitor<PropertyValue> {
  Blend(const PropertyValue& b, double t, bool linear) : b_(b), t_(t), linear_(linear) {}

  template <class T>
  PropertyValue operator()(const T& a) const {
    return a;  // holds
  }
  PropertyValue operator()(int a) const {
    // Rounds to the nearest integer, with halves away from zero: a = 1, b = 2, t = 0.5 gives 1.5,
    // which becomes 2.
    const double v = std::round(a + (double(boost::get<int>(b_)) - a) * t_);
    return static_cast<int>(v);
  }
  PropertyValue operator()(unsigned int a) const {
    const double v = std::round(a + (double(boost::get<unsigned int>(b_)) - a) * t_);
    // With t outside 0..1 the result can fall below zero, so it is clamped to 0 before converting
    // back to unsigned.
    return static_cast<unsigned int>(v < 0.0 ? 0.0 : v);
  }
  PropertyValue operator()(float a) const { return LerpF(a, boost::get<float>(b_), t_); }
  PropertyValue operator()(double a) const { return Lerp(a, boost::get<double>(b_), t_); }
  PropertyValue operator()(const Scale3D& a) const {
    const auto& b = boost::get<Scale3D>(b_);
    return Scale3D(Lerp(a.x, b.x, t_), Lerp(a.y, b.y, t_), Lerp(a.z, b.z, t_));
  }
  PropertyValue operator()(const Orientation3D& a) const {
    const auto& b = boost::get<Orientation3D>(b_);
    return Orientation3D(LerpF(a.x, b.x, t_), LerpF(a.y, b.y, t_), LerpF(a.z, b.z, t_));
  }
  PropertyValue operator()(const KavoColor& a) const {
    const auto& b = boost::get<KavoColor>(b_);
    // Colour channels are read in linear or display space according to `linear_`, and the result
    // is built in that same space; alpha is blended as it is.
    return KavoColor(LerpF(a.R(linear_), b.R(linear_), t_), LerpF(a.G(linear_), b.G(linear_), t_),
                     LerpF(a.B(linear_), b.B(linear_), t_), LerpF(a.A(), b.A(), t_), linear_);
  }
  PropertyValue operator()(const Point2D& a) const {
    const auto& b = boost::get<Point2D>(b_);
    return Point2D(LerpF(a.x, b.x, t_), LerpF(a.y, b.y, t_));
  }
  PropertyValue operator()(const Point3D& a) const {
    const auto& b = boost::get<Point3D>(b_);
    return Point3D(LerpF(a.x, b.x, t_), LerpF(a.y, b.y, t_), LerpF(a.z, b.z, t_));
  }
  PropertyValue operator()(const Vector2D& a) const {
    const auto& b = boost::get<Vector2D>(b_);
    return Vector2D(LerpF(a.x, b.x, t_), LerpF(a.y, b.y, t_));
  }
  PropertyValue operator()(const Vector3D& a) const {
    const auto& b = boost::get<Vector3D>(b_);
    return Vector3D(LerpF(a.x, b.x, t_), LerpF(a.y, b.y, t_), LerpF(a.z, b.z, t_));
  }

  // Held by reference, so a Blend must not outlive `b`; Interpolate builds it as a temporary
  // within a single call.
  const PropertyValue& b_;
  double t_;
  bool linear_;
};

}  // namespace

bool IsInterpolable(const PropertyValue& value) {
  switch (value.which()) {
    case kInt: case kUnsigned: case kFloat: case kDouble: case kScale3D: case kOrientation3D:
    case kColor: case kPoint2D: case kPoint3D: case kVector2D: case kVector3D:
      return true;
    default:
      return false;
  }
}

PropertyValue Interpolate(const PropertyValue& a, const PropertyValue& b, double t, bool linearLight) {
  // Because the alternatives must match here, the boost::get calls inside Blend always find `b`
  // holding the type being visited.
  if (a.which() != b.which() || !IsInterpolable(a)) return a;
  return boost::apply_visitor(Blend(b, t, linearLight), a);
}

}  // namespace kavo::project
