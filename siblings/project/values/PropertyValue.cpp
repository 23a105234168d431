/*
 * Helpers around the PropertyValue variant: copy a value, take a wide string, view a 2D point, and
 * a visitor that checks each number a value holds for NaN or infinity.
 */
#include "siblings/project/values/PropertyValue.h"

#include <cmath>
#include <initializer_list>

namespace kavo::project {

PropertyValue PropertyValueCopy(const PropertyValue& other) { return PropertyValue(other); }

PropertyValue PropertyValueFromWString(std::wstring&& text) {
  PropertyValue value(std::move(text));
  text.clear();  // a moved-from string is only "valid"; callers rely on empty
  return value;
}

const Point2D* PropertyValueGetIfPoint2D(const PropertyValue* value) {
  return value ? boost::get<Point2D>(value) : nullptr;
}

// boost::get on a pointer yields null for any other alternative, so a float value gives null here.
Point2D* PropertyValueGetIfPoint2D(PropertyValue* value) { return value ? boost::get<Point2D>(value) : nullptr; }

namespace {

bool AllFinite(std::initializer_list<double> numbers) {
  for (double v : numbers)
    if (!std::isfinite(v)) return false;
  return true;
}

struct FiniteCheck : boost::static_visitor<bool> {
  bool operator()(float v) const { return std::isfinite(v); }
  bool operator()(double v) const { return std::isfinite(v); }
  bool operator()(const Scale3D& v) const { return AllFinite({v.x, v.y, v.z}); }
  bool operator()(const Orientation3D& v) const { return AllFinite({v.x, v.y, v.z}); }
  // Channels are read in display space, so a linear colour is converted before the check; a NaN or
  // infinite channel stays NaN or infinite through that conversion.
  bool operator()(const KavoColor& v) const { return AllFinite({v.R(), v.G(), v.B(), v.A()}); }
  bool operator()(const Point2D& v) const { return AllFinite({v.x, v.y}); }
  bool operator()(const Point3D& v) const { return AllFinite({v.x, v.y, v.z}); }
  bool operator()(const Vector2D& v) const { return AllFinite({v.x, v.y}); }
  bool operator()(const Vector3D& v) const { return AllFinite({v.x, v.y, v.z}); }
  bool operator()(const Matrix4& v) const {
    for (int k = 0; k < 16; ++k)
      if (!std::isfinite(v[k])) return false;
    return true;
  }
  // Non-template overloads win ties, so this catch-all takes only int, unsigned, bool, the ID,
  // wide strings and custom values, and reports each of them finite.
  template <class T>
  bool operator()(const T&) const {
    return true;
  }
};

}  // namespace

bool PropertyValueIsFinite(const PropertyValue& value) { return boost::apply_visitor(FiniteCheck(), value); }

}  // namespace kavo::project
