#pragma once
// A light set of an effect instance: its own property set, with the lights
// handle as a second handle part. The default set stands for every light
// layer of the effect's composition and of the compositions it is nested
// in; each preparation for an action counts them. Other sets hold no light.
#include <mutex>
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/host/EffectScene.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel::OFX {

class LightsDescriptor;
class PluginContextInstance;

class LightsInstance : public PropertyMap, public KelvroLightsHandle {
 public:
  LightsInstance(PluginContextInstance* owner, const LightsDescriptor& descriptor);
  ~LightsInstance() override;
  LightsInstance(const LightsInstance&) = delete;
  LightsInstance& operator=(const LightsInstance&) = delete;

  const std::string& Name() const { return name_.Value(); }
  PluginContextInstance* Owner() const { return owner_; }
  // The instance going away; later requests find no owner.
  void ClearOwner() { owner_ = nullptr; }
  int NumberOfLights() const { return numberOfLights_.Value(); }
  bool IsDefaultLights() const;

  // Before each action of `effect`: 0 lights unless the effect's
  // composition is found and this is the default set.
  void Update(const project::AbstractPluginInstance* effect, const SceneLayerList& layers);
  // The layer list of the last refresh of the default set.
  SceneLayerList Layers() const;

 private:
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::KelvroLightsNumberOfLights numberOfLights_;
  // Refreshed on the preparing thread, read by the plug-in's calling thread.
  mutable std::mutex layersMutex_;
  SceneLayerList layers_;
  PluginContextInstance* owner_;
};

}  // namespace kavo::pendrel::OFX
