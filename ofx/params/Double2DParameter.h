#pragma once
// "OfxParamTypeDouble2D". A position (XYAbsolute, NormalisedXYAbsolute) is
// one point property shown as an on-screen point, corrected for the pixel
// aspect ratio where the effect applies it; every other type is two float
// properties, ":_x" and ":_y", in a group of two sliders or dials. The
// layout follows the double type at every call.
#include "ofx/params/ComponentParameter.h"

namespace kavo::pendrel::OFX {

class Double2DParameter : public ComponentParameter {
 public:
  Double2DParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~Double2DParameter() override;

  // "OfxParamPropHasHostOverlayHandle" is 1 for a position.
  void OnBeforeGet(const char* name, int indexOrCount, void* out) override;

  // Takes two double*; either may be null.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes two doubles.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;
  // Takes two double*: each component's integral over the frames from time1
  // to time2.
  OfxStatus GetIntegral(va_list args, double time1, double time2) override;
  // A source of this class in the same layout.
  OfxStatus CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;
  bool RescalePosition(project::AbstractPluginInstance* effectInstance, double oldWidth, double oldHeight,
                       double newWidth, double newHeight, bool defaultsOnly) override;

  // The value in the plug-in's units at a property time; null outputs are
  // skipped.
  virtual OfxStatus GetValueAtPropertyTime(int ms, double* x, double* y);

  std::vector<std::string> ValueKeys() const override;
  Properties::ParamDoubleTypeEnum DoubleType() const { return doubleType_.Value(); }
  // One point property rather than two components.
  bool IsPositional() const;

 private:
  void BuildPointControl(const PropertyManagerPtr& properties, const NodePtr& parent);
  void BuildComponentControls(const PropertyManagerPtr& properties, const NodePtr& parent);
  bool RescalePoint(project::AbstractPluginInstance* effectInstance, double oldWidth, double oldHeight,
                    double newWidth, double newHeight, bool defaultsOnly);
  bool RescaleComponents(project::AbstractPluginInstance* effectInstance, double oldWidth, double oldHeight,
                         double newWidth, double newHeight, bool defaultsOnly);

  Properties::ParamDefault_Double2D default_;
  Properties::ParamMin_Double2D min_;
  Properties::ParamMax_Double2D max_;
  Properties::ParamDisplayMin_Double2D displayMin_;
  Properties::ParamDisplayMax_Double2D displayMax_;
  Properties::ParamIncrement increment_;
  Properties::ParamDigits digits_;
  Properties::ParamDoubleType doubleType_;
  Properties::ParamDefaultCoordinateSystem coordinateSystem_;
};

}  // namespace kavo::pendrel::OFX
