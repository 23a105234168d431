#pragma once
// A camera and a light set of an effect instance, as far as their properties
// at construction go: each is its own property set, with the camera or
// lights handle as a second handle part.
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class CameraDescriptor;
class LightsDescriptor;
class PluginContextInstance;

class CameraInstance : public PropertyMap, public KelvroCameraHandle {
 public:
  CameraInstance(PluginContextInstance* owner, const CameraDescriptor& descriptor);
  ~CameraInstance() override;
  CameraInstance(const CameraInstance&) = delete;
  CameraInstance& operator=(const CameraInstance&) = delete;

  const std::string& Name() const { return name_.Value(); }
  PluginContextInstance* Owner() const { return owner_; }
  bool IsConnected() const { return connected_.Value(); }

 private:
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
  Properties::KelvroCameraOptional optional_;
  Properties::KelvroCameraConnected connected_;
  PluginContextInstance* owner_;
};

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
