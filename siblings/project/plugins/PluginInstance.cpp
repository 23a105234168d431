/*
 * Implements the shared instance state. The constructor settles the property set. One mutex guards
 * the host data object, the shown states, the change log and the listener. Listener calls and the
 * release of old host data happen outside that lock. Opaque instance bytes are stored as base64
 * text in an InstanceData child element.
 */
#include "siblings/project/plugins/PluginInstance.h"

#include <QByteArray>

#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstanceData.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/xml/XmlDocument.h"

namespace kavo::project {

namespace {
// Element name used by both WriteInstanceBytes and ReadInstanceBytes, so bytes written by one are
// found by the other.
const char* const kInstanceDataElement = "InstanceData";
}

AbstractPluginInstance::~AbstractPluginInstance() = default;

EffectInstanceData::~EffectInstanceData() = default;

PluginInstance::PluginInstance(InstanceKind kind, const zytl::ZyID& id, std::shared_ptr<AbstractPlugin> plugin,
                               AbstractPluginManager* manager, std::shared_ptr<PropertyManager> properties)
    : kind_(kind), id_(id), plugin_(std::move(plugin)), manager_(manager), properties_(std::move(properties)) {
  if (!properties_ && plugin_) {
    // Starts from the plug-in's timeline property set through Copy(). A plug-in with no set leaves
    // properties_ empty for the next step.
    if (const auto& own = plugin_->Properties(AbstractPlugin::LocationTimeline)) properties_ = own->Copy();
  }
  // After this, properties_ is never null, even with no plug-in at all.
  if (!properties_) properties_ = std::make_shared<PropertyManager>();
}

PluginInstance::~PluginInstance() {
  // Released before anything of the instance goes.
  std::shared_ptr<EffectInstanceData> data;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The host object is moved into a local under the lock. It is released when the destructor
    // body ends, after the lock is dropped and before any member is destroyed.
    data.swap(pluginObject_);
  }
}

std::shared_ptr<EffectInstanceData> PluginInstance::PluginData() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pluginObject_;
}

void PluginInstance::SetPluginData(std::shared_ptr<EffectInstanceData> data) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After the swap, `data` holds the previous object, so the old object is released when the
    // function returns.
    data.swap(pluginObject_);
  }
  // The old object goes here, outside the lock: its end may call back.
}

void PluginInstance::SetPropertyState(const std::string& name, uint8_t shown) {
  std::lock_guard<std::mutex> lock(mutex_);
  states_[name] = shown;
}

uint8_t PluginInstance::PropertyState(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = states_.find(name);
  // Names never set report 1; a stored value, including 0, is returned as it was given.
  return it == states_.end() ? 1 : it->second;
}

void PluginInstance::PropertyChanged(const std::string& name, ChangeReason reason) {
  ChangeListener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.emplace_back(name, reason);
    // The listener is copied under the lock and called after the lock is dropped. This lets a
    // listener call back into this instance (for example ReportedChanges) without blocking on the
    // same non-recursive mutex.
    listener = listener_;
  }
  if (listener) listener(name, reason);
}

void PluginInstance::SetChangeListener(ChangeListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

std::vector<std::pair<std::string, ChangeReason>> PluginInstance::ReportedChanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changes_;
}

void PluginInstance::WriteInstanceBytes(XmlDocument&, XmlNode& node, const unsigned char* bytes, int count) {
  // A null pointer or a count of zero or less stores empty text.
  const QByteArray data = count > 0 && bytes ? QByteArray(reinterpret_cast<const char*>(bytes), count) : QByteArray();
  XmlNode element = node.ChildNode(kInstanceDataElement);
  // An existing element is reused, so a second write replaces the bytes instead of adding another
  // element.
  if (!element) element = node.AppendChild(kInstanceDataElement);
  element.SetText(XmlString(data.toBase64().toStdString()));
}

std::vector<unsigned char> PluginInstance::ReadInstanceBytes(const XmlNode& node) {
  const XmlNode element = node.ChildNode(kInstanceDataElement);
  // Without the element the result is empty; an element with empty text also decodes to an empty
  // vector.
  if (!element) return {};
  const QByteArray data = QByteArray::fromBase64(QByteArray::fromStdString(element.Text().ToStdString()));
  return std::vector<unsigned char>(data.begin(), data.end());
}

}  // namespace kavo::project
