/*
 * Binds the integer component template to two dimensions: Integer2DLimits supplies the component
 * count, type string and per-property types, and the class reuses the template's constructor.
 */
#pragma once
// "OfxParamTypeInteger2D": two int properties, ":_x" and ":_y".
#include "ofx/params/IntegerComponentsParameter.h"

namespace kavo::pendrel::OFX {

// Read only at compile time by IntegerComponentsParameter; kDimensions sizes each per-component
// loop and array.
struct Integer2DLimits {
  static constexpr int kDimensions = 2;
  static constexpr const char* kTypeString = kOfxParamTypeInteger2D;
  using Default = Properties::ParamDefault_Integer2D;
  using Min = Properties::ParamMin_Integer2D;
  using Max = Properties::ParamMax_Integer2D;
  using DisplayMin = Properties::ParamDisplayMin_Integer2D;
  using DisplayMax = Properties::ParamDisplayMax_Integer2D;
};

class Integer2DParameter : public IntegerComponentsParameter<Integer2DLimits> {
 public:
  using IntegerComponentsParameter::IntegerComponentsParameter;
  ~Integer2DParameter() override;

  // Another Integer2D parameter only, component by component.
  OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) override;
  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
};

}  // namespace kavo::pendrel::OFX
