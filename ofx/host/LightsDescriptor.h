#pragma once
// The lights a plug-in declares through the host's 3D extension while it
// describes itself.
#include <memory>
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class LightsDescriptor : public PropertyMap {
 public:
  explicit LightsDescriptor(const std::string& name);
  ~LightsDescriptor() override;

  const std::string& Name() const { return name_.Value(); }

 private:
  Properties::Type type_;
  Properties::PropName name_;
  Properties::Label label_;
  Properties::ShortLabel shortLabel_;
  Properties::LongLabel longLabel_;
};

std::shared_ptr<LightsDescriptor> MakeLightsDescriptor(const std::string& name);

}  // namespace kavo::pendrel::OFX
