/*
 * Keeps the named properties of one project element and reads and writes them as XML. Each
 * property's definition (name, default value, optional range, type) is immutable and interned in a
 * process-wide table, so alike properties in many managers share one object. Per-manager state
 * sits in `properties_`, which is searched by name through `byName_`, a vector of indices into it
 * kept sorted by name. Every public method takes `mutex_`. `Changed` runs the listeners after
 * releasing it, and key-list edits reach `Changed` through the observer that `Keys` installs.
 */
#include "siblings/project/properties/PropertyManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include <QByteArray>
#include <QString>

#include "siblings/project/project/EditCount.h"
#include "siblings/project/properties/Interpolation.h"
#include "siblings/project/properties/PropertyValueXml.h"
#include "platform/text/Utf.h"
#include "siblings/project/xml/XmlException.h"

namespace kavo::project {

// Shared read-only between managers once interned. `SetDefaultValue` and `SetRange` replace a
// property's pointer with a changed private copy, so other managers holding the same definition
// keep theirs.
struct PropertyManager::Definition {
  std::string name;
  PropertyValue defaultValue;
  bool hasRange = false;
  PropertyValueRange range;
  Type type = Animatable;
};

namespace {

// Compares only the variant's alternative index, not the value. The message begins with "Property
// \"name\": ", which `PropertyFailure` recognises and strips.
void RequireSameKind(const std::string& name, const PropertyValue& expected, const PropertyValue& value) {
  if (expected.which() != value.which())
    throw std::invalid_argument("Property \"" + name + "\": " + PropertyValueKindText(value.which()) + " where " +
                                PropertyValueKindText(expected.which()) + " is kept");
}

// The exact bits of a value (no tolerance: 0 and -0 differ), for telling
// alike definitions apart. False for values that are not compared so.
class ExactBytes : public boost::static_visitor<bool> {
 public:
  // Appends to `out_` and returns false only for `CustomProperty`, which makes `Intern` hand out
  // an unshared definition.
  explicit ExactBytes(std::string& out) : out_(out) {}
  bool operator()(int v) const { return Raw(v); }
  bool operator()(unsigned int v) const { return Raw(v); }
  bool operator()(float v) const { return Raw(v); }
  bool operator()(double v) const { return Raw(v); }
  bool operator()(bool v) const { return Raw(static_cast<char>(v)); }
  bool operator()(const Scale3D& v) const { return Raw(v.x) && Raw(v.y) && Raw(v.z); }
  bool operator()(const Orientation3D& v) const { return Raw(v.x) && Raw(v.y) && Raw(v.z); }
  // Writes the channels in the space the color is stored in, plus that flag. Equal numbers stored
  // linear and non-linear therefore give different bytes.
  bool operator()(const KavoColor& v) const {
    const bool linear = v.IsLinear();  // channels as stored
    return Raw(v.R(linear)) && Raw(v.G(linear)) && Raw(v.B(linear)) && Raw(v.A()) && Raw(static_cast<char>(linear));
  }
  bool operator()(const Point2D& v) const { return Raw(v.x) && Raw(v.y); }
  bool operator()(const Point3D& v) const { return Raw(v.x) && Raw(v.y) && Raw(v.z); }
  bool operator()(const Vector2D& v) const { return Raw(v.x) && Raw(v.y); }
  bool operator()(const Vector3D& v) const { return Raw(v.x) && Raw(v.y) && Raw(v.z); }
  bool operator()(const zytl::ZyID& v) const {
    out_ += v.ToString();
    return true;
  }
  // `Raw` always returns true, so its results are not checked; the 16 entries go in index order.
  bool operator()(const Matrix4& v) const {
    for (int k = 0; k < 16; ++k) Raw(v[k]);
    return true;
  }
  // The length goes in first, so a string's end cannot run into the range bytes that may follow it
  // in the key.
  bool operator()(const std::wstring& v) const {
    Raw(v.size());
    out_.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(wchar_t));
    return true;
  }
  bool operator()(const CustomProperty&) const { return false; }

 private:
  // `memcpy` copies the object representation, so floats compare by bits: 0.0f and -0.0f differ,
  // while NaNs with equal bits match.
  template <typename T>
  bool Raw(const T& v) const {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    out_.append(bytes, sizeof(T));
    return true;
  }
  std::string& out_;
};

// The leading alternative index keeps equal bits of different kinds apart, such as an int and a
// float with the same four bytes.
bool AppendExact(std::string& key, const PropertyValue& value) {
  key += static_cast<char>(value.which());
  return boost::apply_visitor(ExactBytes(key), value);
}

// Alike definitions, shared while some manager holds them. A definition
// dies with its last manager; the expired entries are swept whenever the
// table has doubled since the last sweep.
class DefinitionTable {
 public:
  // Builds a key from every field of the definition and returns the live definition with that key
  // if there is one. Otherwise it stores a new one under a weak pointer, so the table never keeps
  // a definition alive.
  template <typename Definition>
  std::shared_ptr<const Definition> Intern(Definition definition) {
    // The name's length first: names are any bytes.
    const uint64_t length = definition.name.size();
    // The 8-byte length is written in host byte order.
    std::string key(reinterpret_cast<const char*>(&length), sizeof length);
    key += definition.name;
    key += static_cast<char>(definition.type);
    bool exact = AppendExact(key, definition.defaultValue);
    if (definition.hasRange)
      exact = exact && AppendExact(key, definition.range.Minimum()) && AppendExact(key, definition.range.Maximum());
    if (!exact) return std::make_shared<const Definition>(std::move(definition));
    std::lock_guard<std::mutex> lock(mutex_);
    // `operator[]` adds an empty slot the first time a key is seen. `lock()` is also empty for an
    // expired entry, and that slot is then reused.
    std::weak_ptr<const void>& slot = table_[key];
    // The slot is type-erased, so the cast back depends on each key having been filled with the
    // same `Definition` type; the one caller in this file always passes
    // `PropertyManager::Definition`.
    if (auto held = std::static_pointer_cast<const Definition>(slot.lock())) return held;
    auto made = std::make_shared<const Definition>(std::move(definition));
    slot = made;
    // With `swept_` at 1024, the first sweep comes at 2048 entries. If 3000 live entries remain,
    // `swept_` becomes 3000 and the next sweep comes at 6000, which keeps sweeps amortised.
    if (table_.size() >= 2 * swept_) Sweep();
    return made;
  }

 private:
  void Sweep() {
    for (auto it = table_.begin(); it != table_.end();) it = it->second.expired() ? table_.erase(it) : std::next(it);
    swept_ = std::max<size_t>(table_.size(), 1024);
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<const void>> table_;
  size_t swept_ = 1024;
};

DefinitionTable& Definitions() {
  // Never destroyed: managers may outlive static destruction.
  static DefinitionTable* table = new DefinitionTable;
  return *table;
}

}  // namespace

PropertyManager::PropertyManager() = default;
PropertyManager::~PropertyManager() = default;

// Reuses the const search. Casting away const is sound because `this` is non-const here.
PropertyManager::Property* PropertyManager::Lookup(const std::string& name) {
  return const_cast<Property*>(static_cast<const PropertyManager*>(this)->Lookup(name));
}

const PropertyManager::Property* PropertyManager::Lookup(const std::string& name) const {
  // Binary search over `byName_`, comparing the name of the property at each index with `name`.
  // This needs `byName_` to stay sorted, which `Add` keeps.
  const auto it = std::lower_bound(byName_.begin(), byName_.end(), name, [this](uint32_t i, const std::string& n) {
    return properties_[i].definition->name < n;
  });
  // The pointer goes into `properties_` and is invalidated when `Add` grows the vector.
  if (it == byName_.end() || properties_[*it].definition->name != name) return nullptr;
  return &properties_[*it];
}

// Throws for unknown names. `HasProperty`, `KeyFrames` and `Changed` use `Lookup` to avoid
// throwing.
PropertyManager::Property& PropertyManager::Find(const std::string& name) {
  if (Property* p = Lookup(name)) return *p;
  throw PropertyNotFoundException(name);
}

const PropertyManager::Property& PropertyManager::Find(const std::string& name) const {
  if (const Property* p = Lookup(name)) return *p;
  throw PropertyNotFoundException(name);
}

// Creates the key list on first request, even from const readers such as `KeyFrames`, `Copy` and
// `CreateFromXml`. The list takes the default's alternative and the property's interpolation flag.
// The list keeps only a weak pointer to its observer, so `p.observer` is what keeps it alive.
const std::shared_ptr<KeyFrameList>& PropertyManager::Keys(const Property& p) const {
  if (!p.keys) {
    auto keys = std::make_shared<KeyFrameList>(p.definition->defaultValue.which());
    keys->SetCanTemporallyInterpolate(p.interpolates);
    auto observer = std::make_shared<ChangeObserver>();
    // Holds the definition, not the property: the property may move.
    observer->AddListener([manager = const_cast<PropertyManager*>(this), definition = p.definition](bool) {
      // Goes through the name lookup in `Changed`, which takes the lock itself and stays silent
      // for a muted or removed property.
      manager->Changed(definition->name);
    });
    keys->SetObserver(observer);
    p.observer = std::move(observer);
    p.keys = std::move(keys);
  }
  return p.keys;
}

// Until a list exists, the flag set by `Add` or read from XML is the answer; after that, the
// list's own flag is.
bool PropertyManager::CanInterpolate(const Property& p) const {
  return p.keys ? p.keys->CanTemporallyInterpolate() : p.interpolates;
}

// With no static value set, the current default stands in.
const PropertyValue& PropertyManager::Static(const Property& p) const {
  return p.staticValue ? *p.staticValue : p.definition->defaultValue;
}

// Callers hold `mutex_`. Rejects a duplicate name with std::invalid_argument before anything
// changes, then appends the property and inserts its index into `byName_` at the sorted position.
PropertyManager::Property& PropertyManager::Add(const std::string& name, const PropertyValue& defaultValue,
                                                const PropertyValueRange* range, Type type) {
  const auto at = std::lower_bound(byName_.begin(), byName_.end(), name, [this](uint32_t i, const std::string& n) {
    return properties_[i].definition->name < n;
  });
  if (at != byName_.end() && properties_[*at].definition->name == name)
    throw std::invalid_argument("Property \"" + name + "\" exists already");
  // Turned into an offset because reserving `byName_` below invalidates iterators into it.
  const size_t position = static_cast<size_t>(at - byName_.begin());  // `at` goes with a reserve
  Definition definition;
  definition.name = name;
  definition.defaultValue = defaultValue;
  if (range) {
    definition.hasRange = true;
    definition.range = *range;
  }
  definition.type = type;
  Property p;
  p.definition = Definitions().Intern(std::move(definition));
  // Point-valued properties start spatial; `SetSpatial` or the XML attribute may change this.
  p.spatial = defaultValue.which() == kPoint2D || defaultValue.which() == kPoint3D;
  // Hold-only values and non-animatable properties never blend.
  p.interpolates = type == Animatable && IsInterpolable(defaultValue);
  // Layers hold a few dozen properties each: grow by a quarter, not double.
  if (properties_.size() == properties_.capacity()) {
    // For example, a full vector of 40 grows to a capacity of 40 + 10 + 4 = 54, and an empty one
    // to 4.
    properties_.reserve(properties_.size() + properties_.size() / 4 + 4);
    byName_.reserve(properties_.capacity());
  }
  properties_.push_back(std::move(p));
  // The new property is appended, so the indices of the existing ones stay valid.
  byName_.insert(byName_.begin() + static_cast<std::ptrdiff_t>(position), static_cast<uint32_t>(properties_.size() - 1));
  return properties_.back();
}

void PropertyManager::CreateProperty(const std::string& name, const PropertyValue& defaultValue, Type type) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Add(name, defaultValue, nullptr, type);
}

void PropertyManager::CreateProperty(const std::string& name, const PropertyValue& defaultValue,
                                     const PropertyValueRange& range, Type type) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Both range ends are checked before `Add`, so a mismatch throws and adds nothing.
  RequireSameKind(name, defaultValue, range.Minimum());
  RequireSameKind(name, defaultValue, range.Maximum());
  Add(name, defaultValue, &range, type);
}

bool PropertyManager::HasProperty(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Lookup(name) != nullptr;
}

// The listeners stay. The removed properties, with their key lists and observers, are destroyed
// when `removed` goes out of scope, after the lock is released.
void PropertyManager::Clear() {
  std::vector<Property> removed;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    removed.swap(properties_);
    byName_.clear();
  }
}

std::vector<std::string> PropertyManager::PropertyNames() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> names;
  names.reserve(properties_.size());
  for (const auto& p : properties_) names.push_back(p.definition->name);
  return names;
}

PropertyValue PropertyManager::ValueAtTime(const std::string& name, bool linear, int time) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const Property& p = Find(name);
  // One read under the list's own lock: the keys may change on another thread.
  if (p.keys)
    if (auto value = p.keys->ValueAtTime(time, linear)) return std::move(*value);
  // Reached when there is no list or the list is empty, since an empty list yields no value.
  return Static(p);
}

PropertyValue PropertyManager::StaticValue(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Static(Find(name));
}

PropertyValue PropertyManager::DefaultValue(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).definition->defaultValue;
}

// A value of another alternative throws std::invalid_argument and sends no notice. `Changed` is
// called outside this scope.
void PropertyManager::SetStaticValue(const std::string& name, const PropertyValue& value) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Property& p = Find(name);
    RequireSameKind(name, p.definition->defaultValue, value);
    // Reuses the existing allocation when there is one.
    if (p.staticValue)
      *p.staticValue = value;
    else
      p.staticValue = std::make_unique<PropertyValue>(value);
  }
  Changed(name);
}

// Copies the shared definition rather than changing it, and does not intern the copy. For example,
// if no static value is set and the default is 1.0, setting 0.5 first pins the static value at
// 1.0, so `StaticValue` still reads 1.0.
void PropertyManager::SetDefaultValue(const std::string& name, const PropertyValue& value) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Property& p = Find(name);
    RequireSameKind(name, p.definition->defaultValue, value);
    // The static value stays what it was.
    if (!p.staticValue) p.staticValue = std::make_unique<PropertyValue>(p.definition->defaultValue);
    auto changed = std::make_shared<Definition>(*p.definition);
    changed->defaultValue = value;
    p.definition = std::move(changed);
  }
  Changed(name);
}

// Returns nullptr for an unknown name instead of throwing. A known property gets its list created
// even though this is a read.
std::shared_ptr<KeyFrameList> PropertyManager::KeyFrames(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const Property* p = Lookup(name);
  return p ? Keys(*p) : nullptr;
}

// True both when no list was ever made and when the list is empty.
bool PropertyManager::IsStatic(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const Property& p = Find(name);
  return !p.keys || p.keys->IsEmpty();
}

PropertyManager::Type PropertyManager::PropertyType(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).definition->type;
}

// Without an explicit range, the kind's range comes from `PropertyValueRange::DefaultFor`.
PropertyValueRange PropertyManager::Range(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const Definition& d = *Find(name).definition;
  return d.hasRange ? d.range : PropertyValueRange::DefaultFor(d.defaultValue);
}

bool PropertyManager::HasExplicitRange(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).definition->hasRange;
}

// Applies the same copy-on-write as `SetDefaultValue`. Sends no change notice.
void PropertyManager::SetRange(const std::string& name, const PropertyValueRange& range) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Property& p = Find(name);
  RequireSameKind(name, p.definition->defaultValue, range.Minimum());
  RequireSameKind(name, p.definition->defaultValue, range.Maximum());
  auto changed = std::make_shared<Definition>(*p.definition);
  changed->hasRange = true;
  changed->range = range;
  p.definition = std::move(changed);
}

// Muting makes `Changed` return early for this name, including changes to keys, and `Serialize`
// then writes Notify="0".
void PropertyManager::DisablePropertyNotifications(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Find(name).notifications = false;
}

bool PropertyManager::AreNotificationsEnabled(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return Find(name).notifications;
}

// `Serialize` then skips the whole Prop.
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

// Copies the listeners under the lock and calls them after releasing it. Listeners may therefore
// call back into the manager, and listeners added during a round are not called in it.
void PropertyManager::Changed(const std::string& name) {
  std::vector<ChangeListener> listeners;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Property* p = Lookup(name);
    if (!p || !p->notifications) return;
    listeners = listeners_;
  }
  // Watched: a project object's value, which what was drawn of it depends on.
  if (!listeners.empty()) CountEdit();
  for (const auto& l : listeners) l(name);
}

// The copy shares the interned definitions, copies the static values and keys deeply, and gets no
// listeners. Its key lists report to the copy.
std::shared_ptr<PropertyManager> PropertyManager::Copy() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto copy = std::make_shared<PropertyManager>();
  copy->properties_.reserve(properties_.size());
  for (const auto& p : properties_) {
    Property q;
    q.definition = p.definition;
    if (p.staticValue) q.staticValue = std::make_unique<PropertyValue>(*p.staticValue);
    q.notifications = p.notifications;
    q.serialization = p.serialization;
    q.spatial = p.spatial;
    // Reads the effective flag, because the key list's flag may differ from `p.interpolates`.
    q.interpolates = CanInterpolate(p);
    copy->properties_.push_back(std::move(q));
    // Empty lists are not copied. `Keys` makes the copy's list first so that the copy's observer
    // is wired.
    if (p.keys && !p.keys->IsEmpty()) *copy->Keys(copy->properties_.back()) = *p.keys;  // deep; keeps the copy's observer
  }
  // Valid as-is because the properties were pushed in the same order, so the indices line up.
  copy->byName_ = byName_;
  return copy;
}

namespace {

// A name is the plug-in's bytes. One that is no valid UTF-8, or holds a
// character XML cannot, is written as base64 of its bytes (E="b64"), so that
// no two names read back as one.
void WriteName(XmlNode& prop, const std::string& name) {
  // A name is written as text only if it survives the round trip through wide text unchanged and
  // `XmlCanCarry` accepts it.
  const std::wstring wide = platform::Utf8ToWide(name);
  if (platform::WideToUtf8(wide) == name && XmlCanCarry(wide)) {
    prop.AppendTextChild("Name", XmlString(name));
    return;
  }
  XmlNode node = prop.AppendTextChild("Name", XmlString(QByteArray::fromStdString(name).toBase64().toStdString()));
  node.SetAttribute("E", "b64");
}

// Base64 text is trimmed of surrounding whitespace before decoding.
std::string ReadName(const XmlNode& prop) {
  const std::string text = XmlString(XmlNode::ChildText(prop, "Name")).ToStdString();
  if (prop.ChildNode("Name").Attribute("E").ToStdString() != "b64") return text;
  return QByteArray::fromBase64(QByteArray::fromStdString(text).trimmed()).toStdString();
}

}  // namespace

// Writes one Prop per serialisable property, with its flags, name, default, static value, optional
// Min and Max, and keys. TT is omitted when it is 0, which is what reading assumes.
XmlNode PropertyManager::Serialize(XmlDocument& /*document*/, XmlNode& parent) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  XmlNode root = parent.AppendChild("PropertyManager");
  root.SetAttribute("Version", XmlString(std::to_string(kSerializationVersion)));
  for (const auto& p : properties_) {
    if (!p.serialization) continue;
    const Definition& d = *p.definition;
    XmlNode prop = root.AppendChild("Prop");
    prop.SetAttribute("Spatial", p.spatial ? "1" : "0");
    // Writes the effective flag, which is the one the key list holds if there is a list.
    prop.SetAttribute("CanInterpT", CanInterpolate(p) ? "1" : "0");
    prop.SetAttribute("Type", XmlString(std::to_string(int(d.type))));
    if (!p.notifications) prop.SetAttribute("Notify", "0");
    WriteName(prop, d.name);
    WritePropertyValue(prop, "Default", d.defaultValue);
    // Written even when unset, as the default. Reading it back stores it as a set static value.
    WritePropertyValue(prop, "Static", Static(p));
    if (d.hasRange) {
      WritePropertyValue(prop, "Min", d.range.Minimum());
      WritePropertyValue(prop, "Max", d.range.Maximum());
    }
    if (!p.keys) continue;
    for (const auto& k : p.keys->KeyFrames()) {
      XmlNode key = WritePropertyValue(prop, "Key", k->Value());
      key.SetAttribute("T", XmlString(std::to_string(k->Time())));
      if (k->TemporalType() != 0) key.SetAttribute("TT", XmlString(std::to_string(k->TemporalType())));
    }
  }
  return root;
}

namespace {

// Returns `fallback` when the attribute is absent. A present value that `QString::toInt` rejects
// throws; for example, T="1.5" fails with "of milliseconds" added to the message.
int IntAttribute(const XmlNode& node, const std::string& name, int fallback) {
  if (!node.HasAttribute(name)) return fallback;
  bool ok = false;
  const std::string text = node.Attribute(name).ToStdString();
  const int v = QString::fromStdString(text).toInt(&ok);
  if (!ok)
    throw XmlParseException(XmlParseException::kBadValue,
                            name + "=\"" + text + "\" is not a whole number" + (name == "T" ? " of milliseconds" : ""));
  return v;
}

// "Key T="1000"" for messages; the part's name for the others.
std::string PartName(const XmlNode& part) {
  // For example, `<Key T="1000">` gives `Key T="1000"`.
  if (part.Name() == "Key" && part.HasAttribute("T")) return "Key T=\"" + part.Attribute("T").ToStdString() + "\"";
  return part.Name();
}

// A failure inside a Prop, said with the property's name and the part
// being read ("property "opacity": Key T="1000": ...").
[[noreturn]] void PropertyFailure(const std::string& name, const std::string& part, const std::string& what) {
  // What the manager says of a value of another type starts with the
  // property's name: said once.
  std::string text = what;
  const std::string named = "Property \"" + name + "\": ";
  // `rfind(named, 0) == 0` tests for a prefix. An error from `RequireSameKind` on "opacity" thus
  // reads "property \"opacity\": Static: ..." with the name said only once.
  if (text.rfind(named, 0) == 0) text = text.substr(named.size());
  throw XmlParseException(XmlParseException::kBadValue,
                          "property \"" + name + "\": " + (part.empty() ? "" : part + ": ") + text);
}

}  // namespace

// Checks the node's name and version, then reads each Prop child and ignores other children. XML
// and std::invalid_argument failures are rethrown by `PropertyFailure` with context; other
// exceptions pass through unchanged.
std::shared_ptr<PropertyManager> PropertyManager::CreateFromXml(const XmlNode& node) {
  XmlNode::ExpectNotNull(node, "PropertyManager");
  XmlNode::ExpectName(node, "PropertyManager");
  XmlNode::ReadVersionAttribute(node, kSerializationVersion, "Version");
  // Built aside and handed out only when complete: a failure keeps nothing.
  auto manager = std::make_shared<PropertyManager>();
  for (const XmlNode& prop : node.Children()) {
    if (prop.Name() != "Prop") continue;
    // Read outside the `try`, so a failure here carries no property name.
    const std::string name = ReadName(prop);
    // The part read when a failure comes.
    std::string part;
    try {
      const XmlNode def = prop.ChildNode("Default");
      if (def.IsNull())
        throw XmlParseException(XmlParseException::kMissingNode, "no <Default> element (it gives the value's type)");
      part = "Default";
      const PropertyValue defaultValue = ReadPropertyValue(def);
      part.clear();
      // An absent Type means Animatable; only the two known values are accepted.
      const int type = IntAttribute(prop, "Type", Animatable);
      if (type != Animatable && type != NotAnimatable)
        throw XmlParseException(XmlParseException::kBadValue, "Invalid property type");
      // Either bound requires both; `ExpectNotNull` throws for the missing one.
      if (prop.ChildNode("Min") || prop.ChildNode("Max")) {
        XmlNode::ExpectNotNull(prop.ChildNode("Min"), "Min");
        XmlNode::ExpectNotNull(prop.ChildNode("Max"), "Max");
        part = "Min";
        const PropertyValue minimum = ReadPropertyValue(prop.ChildNode("Min"));
        part = "Max";
        const PropertyValue maximum = ReadPropertyValue(prop.ChildNode("Max"));
        part.clear();
        // A name repeated in the XML throws std::invalid_argument from `Add` and is reported for
        // that property.
        manager->CreateProperty(name, defaultValue, PropertyValueRange(minimum, maximum), Type(type));
      } else {
        manager->CreateProperty(name, defaultValue, Type(type));
      }
      if (const XmlNode st = prop.ChildNode("Static")) {
        part = "Static";
        manager->SetStaticValue(name, ReadPropertyValue(st));
        part.clear();
      }
      // The reference stays valid for the rest of this Prop, because nothing else is added to the
      // manager until the next one.
      Property& p = manager->Find(name);
      p.spatial = IntAttribute(prop, "Spatial", p.spatial) != 0;
      // Must be set before the first Key, because `Keys` copies `p.interpolates` into the list
      // when it creates it.
      p.interpolates = IntAttribute(prop, "CanInterpT", p.interpolates) != 0;
      p.notifications = IntAttribute(prop, "Notify", 1) != 0;
      for (const XmlNode& key : prop.Children()) {
        if (key.Name() != "Key") continue;
        part = "Key";
        // The explicit check reports a missing time, instead of `IntAttribute` quietly using 0.
        if (!key.HasAttribute("T"))
          throw XmlParseException(XmlParseException::kMissingAttribute, "missing attribute T (its time)");
        const int time = IntAttribute(key, "T", 0);
        // Set after T parses, so messages name the key by its time.
        part = PartName(key);
        // A repeated T replaces the earlier key's value, so the last one wins. The notice this
        // sends reaches a manager with no listeners yet, so no edit is counted.
        const auto frame = manager->Keys(p)->Set(time, ReadPropertyValue(key));
        frame->SetTemporalType(IntAttribute(key, "TT", 0));
        // Keys loaded from XML start with their changed flag cleared.
        frame->SetChanged(false);
        part.clear();
      }
    } catch (const XmlException& e) {
      PropertyFailure(name, part, e.what());
    } catch (const std::invalid_argument& e) {
      PropertyFailure(name, part, e.what());
    }
  }
  // Handed out only after every Prop has been read.
  return manager;
}

}  // namespace kavo::project
