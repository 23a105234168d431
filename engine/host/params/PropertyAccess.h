#pragma once
// Reading and writing the properties of the call's effect instance.
#include <memory>
#include <optional>
#include <string>

#include <boost/variant/get.hpp>

#include "siblings/project/values/PropertyValue.h"

struct KavoHost;

namespace kavo::project {
class PropertyManager;
}

namespace kavo::pendrel::params {

// The instance's property set; null without an instance.
std::shared_ptr<project::PropertyManager> InstanceProperties(KavoHost* h);

// True when the instance's current project works in linear light.
bool UsesLinearColor(KavoHost* h);

// The value of `name` at `time` (ms) when the instance has the property and
// it holds alternative T; nothing for a null name, an unknown name or
// another alternative. Never throws.
std::optional<project::PropertyValue> ReadValue(KavoHost* h, const char* name, int time, bool linear) noexcept;

template <class T>
std::optional<T> ReadValueAs(KavoHost* h, const char* name, int time, bool linear = false) noexcept {
  const std::optional<project::PropertyValue> value = ReadValue(h, name, time, linear);
  if (!value) return std::nullopt;
  if (const T* typed = boost::get<T>(&*value)) return *typed;
  return std::nullopt;
}

// A layer picker's value as a layer reference: the identifier's text, with
// ":I" when the picker's "Ignore Invisible Layers" companion is on at `time`.
std::optional<std::string> ReadLayerReference(KavoHost* h, const char* name, int time) noexcept;

// The engine's value write behind every setter (see PluginHostAPI::
// SetPropertyValue). A NaN or infinite number is refused as an invalid
// request. Never throws.
int WritePropertyValue(KavoHost* h, const std::string& name, int time, const project::PropertyValue& value,
                       int flags, bool makeKey) noexcept;

}  // namespace kavo::pendrel::params
