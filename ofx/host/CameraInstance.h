#pragma once
// A camera of an effect instance, as far as its properties at construction
// go: its own property set, with the camera handle as a second handle part.
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class CameraDescriptor;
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
  bool IsOptional() const { return optional_.Value(); }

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

}  // namespace kavo::pendrel::OFX
