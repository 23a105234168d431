#pragma once
// The common working part of the project's effect instances and transitions.
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "siblings/project/plugins/AbstractPluginInstance.h"

namespace kavo::project {

class PluginInstance : public AbstractPluginInstance {
 public:
  using ChangeListener = std::function<void(const std::string& name, ChangeReason reason)>;

  // Empty `properties`: a copy of the plug-in's own property set when there
  // is a plug-in, else an empty set.
  PluginInstance(InstanceKind kind, const zytl::ZyID& id, std::shared_ptr<AbstractPlugin> plugin,
                 AbstractPluginManager* manager, std::shared_ptr<PropertyManager> properties = nullptr);
  ~PluginInstance() override;

  InstanceKind Kind() const override { return kind_; }
  const zytl::ZyID& ID() const override { return id_; }
  const std::shared_ptr<PropertyManager>& Properties() const override { return properties_; }
  void SetPropertyState(const std::string& name, uint8_t shown) override;
  void PropertyChanged(const std::string& name, ChangeReason reason) override;
  project::EditLink*& EditLink() override { return editLink_; }
  void WriteInstanceBytes(XmlDocument& document, XmlNode& node, const unsigned char* bytes, int count) override;
  bool IsRenderInstance() const override { return renderInstance_; }

  void* PluginInstanceData() const override { return pluginData_; }
  void SetPluginInstanceData(void* data) override { pluginData_ = data; }
  std::shared_ptr<AbstractPlugin> Plugin() const override { return plugin_; }
  AbstractPluginManager* PluginManager() const override { return manager_; }
  bool IsEnabled() const override { return enabled_; }
  std::shared_ptr<EffectInstanceData> PluginData() const override;
  void SetPluginData(std::shared_ptr<EffectInstanceData> data) override;
  bool IsInComposition() const override { return inComposition_; }

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetRenderInstance(bool render) { renderInstance_ = render; }
  void SetInComposition(bool inComposition) { inComposition_ = inComposition; }
  // The link is the application's; the instance only points at it.
  void SetEditLink(project::EditLink* link) { editLink_ = link; }
  // Shown state last given; 1 (shown) for a property never set.
  uint8_t PropertyState(const std::string& name) const;
  void SetChangeListener(ChangeListener listener);
  // Changes reported through PropertyChanged, oldest first.
  std::vector<std::pair<std::string, ChangeReason>> ReportedChanges() const;

  // Bytes stored by WriteInstanceBytes under `node`; empty when none.
  static std::vector<unsigned char> ReadInstanceBytes(const XmlNode& node);

 private:
  InstanceKind kind_;
  zytl::ZyID id_;
  std::shared_ptr<AbstractPlugin> plugin_;
  AbstractPluginManager* manager_;
  std::shared_ptr<PropertyManager> properties_;
  project::EditLink* editLink_ = nullptr;
  void* pluginData_ = nullptr;
  bool enabled_ = true;
  bool renderInstance_ = false;
  bool inComposition_ = false;
  mutable std::mutex mutex_;
  std::map<std::string, uint8_t> states_;
  std::vector<std::pair<std::string, ChangeReason>> changes_;
  ChangeListener listener_;
  // Last, so that it goes first: a host's object may still read the
  // instance's properties while it is destroyed.
  std::shared_ptr<EffectInstanceData> pluginObject_;
};

}  // namespace kavo::project
