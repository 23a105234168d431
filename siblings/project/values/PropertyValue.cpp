#include "siblings/project/values/PropertyValue.h"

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

Point2D* PropertyValueGetIfPoint2D(PropertyValue* value) { return value ? boost::get<Point2D>(value) : nullptr; }

}  // namespace kavo::project
