#pragma once
// A light set of an effect instance, as far as its properties at
// construction go: its own property set, with the lights handle as a second
// handle part. The number of lights is 0 until a refresh counts them.
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/propertysets/PropertyMap.h"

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
  int NumberOfLights() const { return numberOfLights_[0]; }

 private:
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::KelvroLightsNumberOfLights numberOfLights_;
  PluginContextInstance* owner_;
};

}  // namespace kavo::pendrel::OFX
