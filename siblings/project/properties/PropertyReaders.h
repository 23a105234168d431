#pragma once
// Typed reads of property values. Each throws boost::bad_get when the value
// is of another alternative, and PropertyNotFoundException for an unknown name.
#include <string>

#include "siblings/project/properties/PropertyManager.h"

namespace kavo::project {

// Value at `time` (ms) read with the linear flag false.
template <class T>
T ValueAtTimeAs(const PropertyManager& properties, const std::string& name, int time) {
  return boost::get<T>(properties.ValueAtTime(name, false, time));
}

// Colour reads pass their own linear-light flag: ValueAtTimeAs<KavoColor>(p, name, linear, time).
template <class T>
T ValueAtTimeAs(const PropertyManager& properties, const std::string& name, bool linear, int time) {
  return boost::get<T>(properties.ValueAtTime(name, linear, time));
}

template <class T>
T StaticValueAs(const PropertyManager& properties, const std::string& name) {
  return boost::get<T>(properties.StaticValue(name));
}

template <class T>
T DefaultValueAs(const PropertyManager& properties, const std::string& name) {
  return boost::get<T>(properties.DefaultValue(name));
}

// The unanimated value only; keyframes are not consulted.
inline bool StaticValueBool(const PropertyManager& properties, const std::string& name) {
  return StaticValueAs<bool>(properties, name);
}
inline int StaticValueInt(const PropertyManager& properties, const std::string& name) {
  return StaticValueAs<int>(properties, name);
}

}  // namespace kavo::project
