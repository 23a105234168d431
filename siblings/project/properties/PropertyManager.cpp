#include "siblings/project/properties/PropertyManager.h"

#include <cmath>

#include <QByteArray>
#include <QString>

#include "siblings/project/properties/Interpolation.h"
#include "siblings/project/properties/PropertyValueXml.h"
#include "platform/text/Utf.h"
#include "siblings/project/xml/XmlException.h"

namespace kavo::project {

struct PropertyManager::Property {
  std::string name;
  PropertyValue defaultValue;
  PropertyValue staticValue;
  bool hasRange = false;
  PropertyValueRange range;
  Type type = Animatable;
  bool notifications = true;
  bool serialization = true;
  bool spatial = false;
  // Holds the default's alternative only, like the static value.
  std::shared_ptr<KeyFrameList> keys;
  // Watches the keyframes; forwards to the manager's listeners.
  std::shared_ptr<ChangeObserver> observer = std::make_shared<ChangeObserver>();
};

namespace {

void RequireSameKind(const std::string& name, const PropertyValue& expected, const PropertyValue& value) {
  if (expected.which() != value.which())
    throw std::invalid_argument("Property \"" + name + "\": value of type " + std::to_string(value.which()) +
                                " where type " + std::to_string(expected.which()) + " is kept");
}

}  // namespace

PropertyManager::PropertyManager() = default;
PropertyManager::~PropertyManager() = default;

PropertyManager::Property& PropertyManager::Find(const std::string& name) {
  auto it = index_.find(name);
  if (it == index_.end()) throw PropertyNotFoundException(name);
  return *properties_[it->second];
}

const PropertyManager::Property& PropertyManager::Find(const std::string& name) const {
  auto it = index_.find(name);
  if (it == index_.end()) throw PropertyNotFoundException(name);
  return *properties_[it->second];
}

PropertyManager::Property& PropertyManager::Add(const std::string& name, const PropertyValue& defaultValue,
                                                Type type) {
  if (index_.count(name)) throw std::invalid_argument("Property \"" + name + "\" exists already");
  auto p = std::make_unique<Property>();
  p->name = name;
  p->defaultValue = defaultValue;
  p->staticValue = defaultValue;
  p->type = type;
  p->keys = std::make_shared<KeyFrameList>(defaultValue.which());
  p->spatial = defaultValue.which() == kPoint2D || defaultValue.which() == kPoint3D;
  // Hold-only values and non-animatable properties never blend.
  p->keys->SetCanTemporallyInterpolate(type == Animatable && IsInterpolable(defaultValue));
  p->keys->SetObserver(p->observer);
  p->observer->AddListener([this, name](bool) { Changed(name); });
  index_.emplace(name, properties_.size());
  properties_.push_back(std::move(p));
  return *properties_.back();
}

void PropertyManager::CreateProperty(const std::string& name, const PropertyValue& defaultValue, Type type) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Add(name, defaultValue, type);
}

void PropertyManager::CreateProperty(const std::string& name, const PropertyValue& defaultValue,
                                     const PropertyValueRange& range, Type type) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RequireSameKind(name, defaultValue, range.Minimum());
  RequireSameKind(name, defaultValue, range.Maximum());
  Property& p = Add(name, defaultValue, type);
  p.hasRange = true;
  p.range = range;
}

bool PropertyManager::HasProperty(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return index_.count(name) != 0;
}

void PropertyManager::Clear() {
  std::vector<std::unique_ptr<Property>> removed;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    removed.swap(properties_);
    index_.clear();
  }
}

std::vector<std::string> PropertyManager::PropertyNames() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> names;
  names.reserve(properties_.size());
  for (const auto& p : properties_) names.push_back(p->name);
  return names;
}

PropertyValue PropertyManager::ValueAtTime(const std::string& name, bool linear, int time) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const Property& p = Find(name);
  // One read under the list's own lock: the keys may change on another thread.
  if (auto value = p.keys->ValueAtTime(time, linear)) return std::move(*value);
  return p.staticValue;
}

PropertyValue PropertyManager::StaticValue(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).staticValue;
}

PropertyValue PropertyManager::DefaultValue(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).defaultValue;
}

void PropertyManager::SetStaticValue(const std::string& name, const PropertyValue& value) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Property& p = Find(name);
    RequireSameKind(name, p.defaultValue, value);
    p.staticValue = value;
  }
  Changed(name);
}

void PropertyManager::SetDefaultValue(const std::string& name, const PropertyValue& value) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Property& p = Find(name);
    RequireSameKind(name, p.defaultValue, value);
    p.defaultValue = value;
  }
  Changed(name);
}

std::shared_ptr<KeyFrameList> PropertyManager::KeyFrames(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : properties_[it->second]->keys;
}

bool PropertyManager::IsStatic(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).keys->IsEmpty();
}

PropertyManager::Type PropertyManager::PropertyType(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).type;
}

PropertyValueRange PropertyManager::Range(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const Property& p = Find(name);
  return p.hasRange ? p.range : PropertyValueRange::DefaultFor(p.defaultValue);
}

bool PropertyManager::HasExplicitRange(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).hasRange;
}

void PropertyManager::SetRange(const std::string& name, const PropertyValueRange& range) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Property& p = Find(name);
  RequireSameKind(name, p.defaultValue, range.Minimum());
  RequireSameKind(name, p.defaultValue, range.Maximum());
  p.hasRange = true;
  p.range = range;
}

void PropertyManager::DisablePropertyNotifications(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Find(name).notifications = false;
}

bool PropertyManager::AreNotificationsEnabled(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).notifications;
}

void PropertyManager::DisablePropertySerialization(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Find(name).serialization = false;
}

bool PropertyManager::IsSerializationEnabled(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).serialization;
}

bool PropertyManager::IsSpatial(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).spatial;
}

void PropertyManager::SetSpatial(const std::string& name, bool spatial) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Find(name).spatial = spatial;
}

void PropertyManager::AddChangeListener(ChangeListener listener) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void PropertyManager::Changed(const std::string& name) {
  std::vector<ChangeListener> listeners;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = index_.find(name);
    if (it == index_.end() || !properties_[it->second]->notifications) return;
    listeners = listeners_;
  }
  for (const auto& l : listeners) l(name);
}

std::shared_ptr<PropertyManager> PropertyManager::Copy() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto copy = std::make_shared<PropertyManager>();
  for (const auto& p : properties_) {
    Property& q = copy->Add(p->name, p->defaultValue, p->type);
    q.staticValue = p->staticValue;
    q.hasRange = p->hasRange;
    q.range = p->range;
    q.notifications = p->notifications;
    q.serialization = p->serialization;
    q.spatial = p->spatial;
    *q.keys = *p->keys;  // deep; keeps q's observer
  }
  return copy;
}

namespace {

// A name is the plug-in's bytes. One that is no valid UTF-8, or holds a
// character XML cannot, is written as base64 of its bytes (E="b64"), so that
// no two names read back as one.
void WriteName(XmlNode& prop, const std::string& name) {
  const std::wstring wide = platform::Utf8ToWide(name);
  if (platform::WideToUtf8(wide) == name && XmlCanCarry(wide)) {
    prop.AppendTextChild("Name", XmlString(name));
    return;
  }
  XmlNode node = prop.AppendTextChild("Name", XmlString(QByteArray::fromStdString(name).toBase64().toStdString()));
  node.SetAttribute("E", "b64");
}

std::string ReadName(const XmlNode& prop) {
  const std::string text = XmlString(XmlNode::ChildText(prop, "Name")).ToStdString();
  if (prop.ChildNode("Name").Attribute("E").ToStdString() != "b64") return text;
  return QByteArray::fromBase64(QByteArray::fromStdString(text).trimmed()).toStdString();
}

}  // namespace

XmlNode PropertyManager::Serialize(XmlDocument& /*document*/, XmlNode& parent) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  XmlNode root = parent.AppendChild("PropertyManager");
  root.SetAttribute("Version", XmlString(std::to_string(kSerializationVersion)));
  for (const auto& p : properties_) {
    if (!p->serialization) continue;
    XmlNode prop = root.AppendChild("Prop");
    prop.SetAttribute("Spatial", p->spatial ? "1" : "0");
    prop.SetAttribute("CanInterpT", p->keys->CanTemporallyInterpolate() ? "1" : "0");
    prop.SetAttribute("Type", XmlString(std::to_string(int(p->type))));
    if (!p->notifications) prop.SetAttribute("Notify", "0");
    WriteName(prop, p->name);
    WritePropertyValue(prop, "Default", p->defaultValue);
    WritePropertyValue(prop, "Static", p->staticValue);
    if (p->hasRange) {
      WritePropertyValue(prop, "Min", p->range.Minimum());
      WritePropertyValue(prop, "Max", p->range.Maximum());
    }
    for (const auto& k : p->keys->KeyFrames()) {
      XmlNode key = WritePropertyValue(prop, "Key", k->Value());
      key.SetAttribute("T", XmlString(std::to_string(k->Time())));
      if (k->TemporalType() != 0) key.SetAttribute("TT", XmlString(std::to_string(k->TemporalType())));
    }
  }
  return root;
}

namespace {

int IntAttribute(const XmlNode& node, const std::string& name, int fallback) {
  if (!node.HasAttribute(name)) return fallback;
  bool ok = false;
  const int v = node.Attribute(name).ToQString().toInt(&ok);
  if (!ok) throw XmlParseException(XmlParseException::kBadValue, "Invalid attribute " + name);
  return v;
}

}  // namespace

std::shared_ptr<PropertyManager> PropertyManager::CreateFromXml(const XmlNode& node) {
  XmlNode::ExpectNotNull(node, "PropertyManager");
  XmlNode::ExpectName(node, "PropertyManager");
  XmlNode::ReadVersionAttribute(node, kSerializationVersion, "Version");
  // Built aside and handed out only when complete: a failure keeps nothing.
  auto manager = std::make_shared<PropertyManager>();
  for (const XmlNode& prop : node.Children()) {
    if (prop.Name() != "Prop") continue;
    const std::string name = ReadName(prop);
    const XmlNode def = prop.ChildNode("Default");
    XmlNode::ExpectNotNull(def, "Default");
    const PropertyValue defaultValue = ReadPropertyValue(def);
    const int type = IntAttribute(prop, "Type", Animatable);
    if (type != Animatable && type != NotAnimatable)
      throw XmlParseException(XmlParseException::kBadValue, "Invalid property type");
    try {
      if (prop.ChildNode("Min") || prop.ChildNode("Max")) {
        XmlNode::ExpectNotNull(prop.ChildNode("Min"), "Min");
        XmlNode::ExpectNotNull(prop.ChildNode("Max"), "Max");
        manager->CreateProperty(name, defaultValue,
                                PropertyValueRange(ReadPropertyValue(prop.ChildNode("Min")),
                                                   ReadPropertyValue(prop.ChildNode("Max"))),
                                Type(type));
      } else {
        manager->CreateProperty(name, defaultValue, Type(type));
      }
      Property& p = manager->Find(name);
      if (const XmlNode st = prop.ChildNode("Static")) manager->SetStaticValue(name, ReadPropertyValue(st));
      p.spatial = IntAttribute(prop, "Spatial", p.spatial) != 0;
      p.keys->SetCanTemporallyInterpolate(IntAttribute(prop, "CanInterpT", p.keys->CanTemporallyInterpolate()) != 0);
      p.notifications = IntAttribute(prop, "Notify", 1) != 0;
      for (const XmlNode& key : prop.Children()) {
        if (key.Name() != "Key") continue;
        if (!key.HasAttribute("T")) throw XmlParseException(XmlParseException::kMissingAttribute, "Expected:T");
        const auto frame = p.keys->Set(IntAttribute(key, "T", 0), ReadPropertyValue(key));
        frame->SetTemporalType(IntAttribute(key, "TT", 0));
        frame->SetChanged(false);
      }
    } catch (const std::invalid_argument& e) {
      throw XmlParseException(XmlParseException::kBadValue, e.what());
    }
  }
  return manager;
}

}  // namespace kavo::project
