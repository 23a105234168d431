#pragma once
// The overlay interact a plug-in declares on its effect descriptor: its
// property set, its main entry, and the answer of its own describe action,
// sent once.
#include <string>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/plugin/Interact.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

class InteractDescriptor : public PropertyMap, public Interact {
 public:
  InteractDescriptor();
  ~InteractDescriptor() override;

  PropertyMap& GetPropertySet() override { return *this; }

  // Copies the property values and the described state, not the identity.
  void CopyFrom(const InteractDescriptor& other);

  OfxPluginEntryPoint* MainEntry() const { return mainEntry_; }
  void SetMainEntry(OfxPluginEntryPoint* entry) { mainEntry_ = entry; }

  // Sends "OfxActionDescribe" the first time and answers its status then
  // and after; 3 while there is no entry (nothing stored). `identifier`
  // names the plug-in in diagnostics.
  OfxStatus Describe(const std::string& identifier);
  bool IsDescribed() const { return described_; }
  // 3 until the interact was described.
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
  int describeStatus_ = kOfxStatErrUnknown;
};

}  // namespace kavo::pendrel::OFX
