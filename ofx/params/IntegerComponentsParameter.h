#pragma once
// The body of "OfxParamTypeInteger2D" and "OfxParamTypeInteger3D": one int
// property with its range per component, never converted, in a group of
// integer sliders. `Limits` names the property classes of one dimension.
#include <memory>

#include "ofx/params/ComponentParameter.h"

namespace kavo::pendrel::OFX {

template <class Limits>
class IntegerComponentsParameter : public ComponentParameter {
 public:
  static constexpr int kDimensions = Limits::kDimensions;

  IntegerComponentsParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~IntegerComponentsParameter() override;

  // Takes one int* per component; a null one answers 3 with the components
  // before it written.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes one int per component, stored x first; stops at the first failure.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;

  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;

 protected:
  void CopyOwnProperties(IntegerComponentsParameter& copy) const;

  typename Limits::Default default_;
  typename Limits::Min min_;
  typename Limits::Max max_;
  typename Limits::DisplayMin displayMin_;
  typename Limits::DisplayMax displayMax_;
};

}  // namespace kavo::pendrel::OFX
