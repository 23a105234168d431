#pragma once
// The overlay interact a plug-in declares on its effect descriptor, as data:
// its property set, its main entry and the answer of its own describe once
// the host has sent it. Drawing and events come with the overlay itself.
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class InteractDescriptor : public PropertyMap, public InteractHandle {
 public:
  InteractDescriptor();
  ~InteractDescriptor() override;

  // Copies the property values and the described state, not the identity.
  void CopyFrom(const InteractDescriptor& other);

  OfxPluginEntryPoint* MainEntry() const { return mainEntry_; }
  void SetMainEntry(OfxPluginEntryPoint* entry) { mainEntry_ = entry; }
  bool IsDescribed() const { return described_; }
  // -1 until the interact was described.
  int DescribeStatus() const { return describeStatus_; }
  void SetDescribeStatus(int status) {
    describeStatus_ = status;
    described_ = true;
  }

 private:
  Properties::InteractHasAlpha hasAlpha_;
  Properties::InteractBitDepth bitDepth_;
  Properties::InteractSlaveToParam slaveToParam_;
  OfxPluginEntryPoint* mainEntry_ = nullptr;
  bool described_ = false;
  int describeStatus_ = -1;
};

}  // namespace kavo::pendrel::OFX
