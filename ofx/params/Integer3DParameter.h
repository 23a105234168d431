/*
 * Binds the integer component template to three dimensions: Integer3DLimits supplies the component
 * count, type string and per-property types, and the class reuses the template's constructor.
 */
#pragma once
// "OfxParamTypeInteger3D": three int properties, ":_x", ":_y" and ":_z".
#include "ofx/params/IntegerComponentsParameter.h"

namespace kavo::pendrel::OFX {

// Read only at compile time by IntegerComponentsParameter; kDimensions sizes each per-component
// loop and array.
struct Integer3DLimits {
  static constexpr int kDimensions = 3;
  static constexpr const char* kTypeString = kOfxParamTypeInteger3D;
  using Default = Properties::ParamDefault_Integer3D;
  using Min = Properties::ParamMin_Integer3D;
  using Max = Properties::ParamMax_Integer3D;
  using DisplayMin = Properties::ParamDisplayMin_Integer3D;
  using DisplayMax = Properties::ParamDisplayMax_Integer3D;
};

class Integer3DParameter : public IntegerComponentsParameter<Integer3DLimits> {
 public:
  using IntegerComponentsParameter::IntegerComponentsParameter;
  ~Integer3DParameter() override;

  // Another Integer3D parameter only, component by component.
  OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) override;
  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
};

}  // namespace kavo::pendrel::OFX
