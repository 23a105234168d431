#pragma once
// The allowed range of a property: minimum and maximum of one alternative.
#include "siblings/project/values/PropertyValue.h"

namespace kavo::project {

class PropertyValueRange {
 public:
  PropertyValueRange() = default;
  PropertyValueRange(PropertyValue min, PropertyValue max) : min_(std::move(min)), max_(std::move(max)) {}
  ~PropertyValueRange() = default;

  const PropertyValue& Minimum() const { return min_; }
  const PropertyValue& Maximum() const { return max_; }

  // Typed views; boost::bad_get for another alternative.
  const Point2D& MinPoint2D() const { return boost::get<Point2D>(min_); }
  const Point2D& MaxPoint2D() const { return boost::get<Point2D>(max_); }
  const Point3D& MinPoint3D() const { return boost::get<Point3D>(min_); }
  const Point3D& MaxPoint3D() const { return boost::get<Point3D>(max_); }

  // Bounds of angles that may turn several times (floats, degrees).
  struct Min {
    static PropertyValue Degrees();
  };
  struct Max {
    static PropertyValue Degrees();
  };

  // The range a property of `value`'s alternative gets when none is given:
  // the whole span of its numbers for numeric kinds, the value itself otherwise.
  static PropertyValueRange DefaultFor(const PropertyValue& value);

  friend bool operator==(const PropertyValueRange& a, const PropertyValueRange& b) {
    return a.min_ == b.min_ && a.max_ == b.max_;
  }
  friend bool operator!=(const PropertyValueRange& a, const PropertyValueRange& b) { return !(a == b); }

 private:
  // Declared minimum first: destroyed maximum first.
  PropertyValue min_;
  PropertyValue max_;
};

}  // namespace kavo::project
