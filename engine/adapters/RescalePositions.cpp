/*
 * Rescales an instance's position-like properties when the carrier's size changes, in two passes.
 * The first pass walks every property and picks 2D points by their default's type, taking floats
 * only when the query names them scale-based. It plans all new key-frame, static and default
 * values, so a type mismatch throws before anything is written. The second pass applies the plans
 * and, unless only defaults change, asks the host to redraw each control.
 */
#include "engine/adapters/RescalePositions.h"

#include <boost/variant/get.hpp>
#include <cmath>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "foundation/zytl/matl/Fuzzy.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/KeyFrame.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::pendrel {

namespace {

using project::PropertyValue;
using Point = zytl::matl::ZyPoint<2, float>;

// Rejects NaN, infinity and exact zero in either component. Tiny non-zero sizes pass.
bool Usable(const Point& size) {
  return std::isfinite(size.x) && std::isfinite(size.y) && size.x != 0.0f && size.y != 0.0f;
}

// One property's new values, worked out before anything is written.
struct Change {
  std::string name;
  // Each key frame paired with its already scaled value.
  std::vector<std::pair<std::shared_ptr<project::KeyFrame>, PropertyValue>> keys;
  // False when only the default is planned, so the static value is left untouched.
  bool hasStatic = false;
  PropertyValue staticValue;
  PropertyValue defaultValue;
};

// The scaled value of `value`, which must be of `T` (boost::bad_get otherwise).
template <class T>
PropertyValue Scaled(const PropertyValue& value, float sx, float sy);

template <>
PropertyValue Scaled<Point>(const PropertyValue& value, float sx, float sy) {
  const Point p = boost::get<Point>(value);
  return Point(p.x * sx, p.y * sy);
}

template <>
PropertyValue Scaled<float>(const PropertyValue& value, float, float sy) {
  return boost::get<float>(value) * sy;
}

template <class T>
Change Plan(const project::PropertyManager& properties, const std::string& name, const PropertyValue& defaultValue,
            float sx, float sy, bool defaultsOnly) {
  Change change;
  change.name = name;
  if (!defaultsOnly) {
    // A property with no key-frame set plans only its static and default values.
    if (const auto keys = properties.KeyFrames(name)) {
      for (const auto& key : keys->KeyFrames()) change.keys.emplace_back(key, Scaled<T>(key->Value(), sx, sy));
    }
    change.hasStatic = true;
    // The static value must also hold a T. Otherwise boost::bad_get ends the whole rescale before
    // any write.
    change.staticValue = Scaled<T>(properties.StaticValue(name), sx, sy);
  }
  change.defaultValue = Scaled<T>(defaultValue, sx, sy);
  return change;
}

void Redraw(project::AbstractPluginManager* manager, project::AbstractPluginInstance* instance,
            const std::string& name) {
  // With no manager or no callbacks the control is simply not redrawn.
  project::AbstractPluginManager::Callbacks* callbacks = manager ? manager->HostCallbacks() : nullptr;
  if (!callbacks) return;
  try {
    callbacks->RedrawCustomUI(instance, name);
  } catch (const std::exception&) {
    // A control that cannot be redrawn now shows its new value later.
  }
}

}  // namespace

bool RescalePositionControls(const PluginFile& file, project::AbstractPluginInstance* instance, const Point& oldSize,
                             const Point& newSize, bool defaultsOnly, const char* errorPrefix) {
  // The lambda holds the file by reference and is used only during this call.
  return RescalePositionControls(
      file.GetPluginManager(), [&file](const std::string& name) { return file.IsScaleBasedProperty(name); }, instance,
      oldSize, newSize, defaultsOnly, errorPrefix);
}

bool RescalePositionControls(project::AbstractPluginManager* manager, const ScaleBasedQuery& isScaleBased,
                             project::AbstractPluginInstance* instance, const Point& oldSize, const Point& newSize,
                             bool defaultsOnly, const char* errorPrefix) {
  // A zero or non-finite component would write infinities or collapse the
  // positions for good.
  if (!Usable(oldSize) || !Usable(newSize)) return false;
  // Sizes equal within fuzzy tolerance count as no change.
  if (zytl::matl::FuzzyEqualFloat(newSize.x, oldSize.x) && zytl::matl::FuzzyEqualFloat(newSize.y, oldSize.y))
    return false;
  // For example, going from (1920, 1080) to (1280, 720) gives sx = sy = 2/3.
  const float sx = newSize.x / oldSize.x;
  const float sy = newSize.y / oldSize.y;
  // This is checked after the size tests, so an unchanged size with no instance also returns
  // false.
  if (!instance || !instance->Properties()) return false;
  project::PropertyManager& properties = *instance->Properties();

  try {
    std::vector<Change> changes;
    for (const std::string& name : properties.PropertyNames()) {
      const PropertyValue defaultValue = properties.DefaultValue(name);
      // The default's type decides the kind. A point default is always planned. A float default is
      // planned only when a query exists and names the property.
      if (boost::get<Point>(&defaultValue))
        changes.push_back(Plan<Point>(properties, name, defaultValue, sx, sy, defaultsOnly));
      else if (boost::get<float>(&defaultValue) && isScaleBased && isScaleBased(name))
        changes.push_back(Plan<float>(properties, name, defaultValue, sx, sy, defaultsOnly));
    }
    for (const Change& change : changes) {
      // Key frames are written first, then the static value, then the default.
      for (const auto& key : change.keys) key.first->SetValue(key.second);
      if (change.hasStatic) properties.SetStaticValue(change.name, change.staticValue);
      properties.SetDefaultValue(change.name, change.defaultValue);
      if (!defaultsOnly) Redraw(manager, instance, change.name);
    }
  } catch (const std::exception& e) {
    std::cout << errorPrefix << e.what() << std::endl;
    return false;
  }
  return true;
}

}  // namespace kavo::pendrel
