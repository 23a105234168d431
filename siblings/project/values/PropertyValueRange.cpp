/*
 * Builds default ranges by visiting the value's alternative, and defines the multi-turn angle
 * bounds as float values of minus and plus 360000 degrees (1000 × 360).
 */
#include "siblings/project/values/PropertyValueRange.h"

#include <limits>

namespace kavo::project {

namespace {
// A thousand turns either way: enough for any animation, small enough that
// interpolation and the angle control stay exact in float.
constexpr float kMultiTurnDegrees = 360000.0f;
// lowest(), not min(): for float, min() is the smallest positive number, which would leave zero
// and every negative value out of the range.
constexpr float kFloatLow = std::numeric_limits<float>::lowest();
constexpr float kFloatHigh = std::numeric_limits<float>::max();

struct DefaultRange : boost::static_visitor<PropertyValueRange> {
  // Scale, orientation, colour, ID, matrix, wide string and custom values get the range [v, v]; a
  // colour property's default range, for example, holds only that colour.
  template <class T>
  PropertyValueRange operator()(const T& v) const {
    return PropertyValueRange(v, v);
  }
  PropertyValueRange operator()(int) const {
    // Each pair converts into the variant's matching alternative, e.g. 0u into unsigned int, so
    // the bounds keep the value's kind.
    return {std::numeric_limits<int>::lowest(), std::numeric_limits<int>::max()};
  }
  PropertyValueRange operator()(unsigned int) const { return {0u, std::numeric_limits<unsigned int>::max()}; }
  PropertyValueRange operator()(float) const { return {kFloatLow, kFloatHigh}; }
  PropertyValueRange operator()(double) const {
    return {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()};
  }
  PropertyValueRange operator()(bool) const { return {false, true}; }
  PropertyValueRange operator()(const Point2D&) const {
    return {Point2D(kFloatLow, kFloatLow), Point2D(kFloatHigh, kFloatHigh)};
  }
  PropertyValueRange operator()(const Point3D&) const {
    return {Point3D(kFloatLow, kFloatLow, kFloatLow), Point3D(kFloatHigh, kFloatHigh, kFloatHigh)};
  }
  PropertyValueRange operator()(const Vector2D&) const {
    return {Vector2D(kFloatLow, kFloatLow), Vector2D(kFloatHigh, kFloatHigh)};
  }
  PropertyValueRange operator()(const Vector3D&) const {
    return {Vector3D(kFloatLow, kFloatLow, kFloatLow), Vector3D(kFloatHigh, kFloatHigh, kFloatHigh)};
  }
};
}  // namespace

PropertyValue PropertyValueRange::Min::Degrees() { return -kMultiTurnDegrees; }
PropertyValue PropertyValueRange::Max::Degrees() { return kMultiTurnDegrees; }

PropertyValueRange PropertyValueRange::DefaultFor(const PropertyValue& value) {
  return boost::apply_visitor(DefaultRange(), value);
}

}  // namespace kavo::project
