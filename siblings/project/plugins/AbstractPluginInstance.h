#pragma once
// An effect instance of the application, as plug-ins and the engine see it.
// The order of the first eight virtual operations is part of the contract.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/plugins/ExternalTypes.h"
#include "siblings/project/values/ChangeReason.h"

namespace kavo::project {

class AbstractPlugin;
class EffectInstanceData;

class AbstractPluginInstance {
 public:
  // What the instance is: an effect on a layer or clip, a transition, a
  // geometry effect or a behaviour effect.
  enum InstanceKind : int { KindEffect = 0, KindTransition = 1, KindGeometry = 2, KindBehavior = 3 };

  AbstractPluginInstance() = default;
  AbstractPluginInstance(const AbstractPluginInstance&) = default;
  AbstractPluginInstance(AbstractPluginInstance&&) = default;
  AbstractPluginInstance& operator=(const AbstractPluginInstance&) = default;
  AbstractPluginInstance& operator=(AbstractPluginInstance&&) = default;
  virtual ~AbstractPluginInstance();

  virtual InstanceKind Kind() const = 0;
  virtual const zytl::ZyID& ID() const = 0;
  virtual const std::shared_ptr<PropertyManager>& Properties() const = 0;
  // Shown (1) or hidden (0) state of a property's control.
  virtual void SetPropertyState(const std::string& name, uint8_t shown) = 0;
  virtual void PropertyChanged(const std::string& name, ChangeReason reason) = 0;
  // Null when the instance has no link.
  virtual project::EditLink*& EditLink() = 0;
  // Stores a plug-in's private bytes under `node` of a document being saved.
  virtual void WriteInstanceBytes(XmlDocument& document, XmlNode& node, const unsigned char* bytes, int count) = 0;
  // True for instances of the project being rendered, false for the one shown.
  virtual bool IsRenderInstance() const = 0;

  // The value a plug-in keeps for this instance between calls.
  virtual void* PluginInstanceData() const = 0;
  virtual void SetPluginInstanceData(void* data) = 0;
  virtual std::shared_ptr<AbstractPlugin> Plugin() const = 0;
  virtual AbstractPluginManager* PluginManager() const = 0;
  virtual bool IsEnabled() const = 0;

  // A host's own object for this instance, kept alive by the instance until
  // it is replaced or the instance goes; empty when none.
  virtual std::shared_ptr<EffectInstanceData> PluginData() const = 0;
  virtual void SetPluginData(std::shared_ptr<EffectInstanceData> data) = 0;
  // Whether the instance's owner is a composition layer (else a clip of the
  // editing sequence, or a transition).
  virtual bool IsInComposition() const = 0;
};

}  // namespace kavo::project
