#pragma once
// A property object of the catalogue with its values set, for the argument
// sets of actions.
#include <memory>

namespace kavo::pendrel::OFX {

template <class Property, class... Values>
std::shared_ptr<Property> Made(Values... values) {
  auto property = std::make_shared<Property>();
  int index = 0;
  (property->SetValue(index++, values), ...);
  return property;
}

}  // namespace kavo::pendrel::OFX
