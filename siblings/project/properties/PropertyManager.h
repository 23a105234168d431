#pragma once
// The named properties of a project object (an effect instance, a layer...):
// per property a default value, a static value, an optional range and, for
// animatable properties, keyframes. Times are ms relative to the owner.
//
// Reading or writing a name the manager does not hold throws
// PropertyNotFoundException; `KeyFrames` answers an empty pointer instead.
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "siblings/project/properties/ChangeObserver.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/values/PropertyValue.h"
#include "siblings/project/values/PropertyValueRange.h"
#include "siblings/project/xml/XmlDocument.h"

namespace kavo::project {

class PropertyNotFoundException : public std::out_of_range {
 public:
  explicit PropertyNotFoundException(const std::string& name)
      : std::out_of_range("No property named \"" + name + "\""), name_(name) {}
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

class PropertyManager {
 public:
  enum Type : int { Animatable = 0, NotAnimatable = 1 };
  static constexpr unsigned kSerializationVersion = 7;

  using ChangeListener = std::function<void(const std::string& name)>;

  PropertyManager();
  ~PropertyManager();
  PropertyManager(const PropertyManager&) = delete;
  PropertyManager& operator=(const PropertyManager&) = delete;

  // Throws std::invalid_argument when the name exists already or the range
  // is of another alternative than the default.
  void CreateProperty(const std::string& name, const PropertyValue& defaultValue, Type type = Animatable);
  void CreateProperty(const std::string& name, const PropertyValue& defaultValue, const PropertyValueRange& range,
                      Type type = Animatable);

  bool HasProperty(const std::string& name) const;
  // Removes every property; keyframe lists handed out before keep their keys
  // but no longer report changes.
  void Clear();
  // In creation order.
  std::vector<std::string> PropertyNames() const;

  // The value at `time`: the static value while the property has no
  // keyframes; else the keyframes' value, blended linearly between two keys
  // for numbers, points, vectors and colours (colours in linear light when
  // `linear`) and held for other values or lists that may not interpolate.
  PropertyValue ValueAtTime(const std::string& name, bool linear, int time) const;
  PropertyValue StaticValue(const std::string& name) const;
  PropertyValue DefaultValue(const std::string& name) const;
  // Values must be of the default's alternative (std::invalid_argument otherwise).
  void SetStaticValue(const std::string& name, const PropertyValue& value);
  void SetDefaultValue(const std::string& name, const PropertyValue& value);

  // The property's keys; they hold the default's alternative only (other
  // keys throw std::invalid_argument). Safe to read and edit from any thread.
  std::shared_ptr<KeyFrameList> KeyFrames(const std::string& name) const;
  // True while the property has no keyframes: its static value is its value.
  bool IsStatic(const std::string& name) const;
  Type PropertyType(const std::string& name) const;
  // The given range, or the default range of the value's alternative.
  PropertyValueRange Range(const std::string& name) const;
  bool HasExplicitRange(const std::string& name) const;
  // Gives the property a range of its default's alternative
  // (std::invalid_argument otherwise); values already set are not clamped.
  void SetRange(const std::string& name, const PropertyValueRange& range);

  void DisablePropertyNotifications(const std::string& name);
  bool AreNotificationsEnabled(const std::string& name) const;
  void DisablePropertySerialization(const std::string& name);
  bool IsSerializationEnabled(const std::string& name) const;
  // Spatial properties are positions in the image (points by default).
  bool IsSpatial(const std::string& name) const;
  void SetSpatial(const std::string& name, bool spatial);

  // Called after a static value, default or the keys of a property with
  // notifications enabled have changed: a key set, replaced, removed or
  // cleared, a key's temporal type or the keys' interpolation flag.
  void AddChangeListener(ChangeListener listener);

  // Deep copy: values, ranges, flags and keyframes; no listeners.
  std::shared_ptr<PropertyManager> Copy() const;

  // Appends a "PropertyManager" element (Version 7) to `parent` holding every
  // property whose serialisation is enabled; returns it.
  XmlNode Serialize(XmlDocument& document, XmlNode& parent) const;
  // Builds a manager from such an element. XmlParseException for malformed
  // content, InvalidProjectVersionException for a newer version.
  static std::shared_ptr<PropertyManager> CreateFromXml(const XmlNode& node);

 private:
  // A property's name, default, range and type: shared by every manager
  // that made the same property (the layers of a project hold thousands of
  // alike ones), and replaced, never changed, when one manager changes it.
  struct Definition;
  struct Property {
    std::shared_ptr<const Definition> definition;
    // Null while the static value is the default.
    std::unique_ptr<PropertyValue> staticValue;
    // Made when first asked for; until then the property has no keys and
    // `interpolates` stands for their interpolation flag.
    mutable std::shared_ptr<KeyFrameList> keys;
    mutable std::shared_ptr<ChangeObserver> observer;
    bool notifications = true;
    bool serialization = true;
    bool spatial = false;
    bool interpolates = true;
  };
  Property* Lookup(const std::string& name);
  const Property* Lookup(const std::string& name) const;
  Property& Find(const std::string& name);
  const Property& Find(const std::string& name) const;
  Property& Add(const std::string& name, const PropertyValue& defaultValue, const PropertyValueRange* range,
                Type type);
  // The property's keys, made on the first call. Caller holds the mutex.
  const std::shared_ptr<KeyFrameList>& Keys(const Property& p) const;
  bool CanInterpolate(const Property& p) const;
  const PropertyValue& Static(const Property& p) const;
  void Changed(const std::string& name);

  mutable std::recursive_mutex mutex_;
  // In creation order.
  std::vector<Property> properties_;
  // Positions in properties_, sorted by name.
  std::vector<uint32_t> byName_;
  std::vector<ChangeListener> listeners_;
};

}  // namespace kavo::project
