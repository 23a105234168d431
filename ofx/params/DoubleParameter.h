#pragma once
// "OfxParamTypeDouble": a float property. Positional double types are
// stored as project pixels from the frame's centre and converted on every
// read and write with the project size and the pixel aspect ratio.
#include "ofx/params/ValueParameter.h"

namespace kavo::pendrel::OFX {

class DoubleParameter : public ValueParameter {
 public:
  DoubleParameter(ParamSet* set, const std::string& name, bool descriptor);
  ~DoubleParameter() override;

  // Takes a double*.
  OfxStatus GetValueAtTime(va_list args, double time) override;
  // Takes a double.
  OfxStatus SetValueAtTime(va_list args, double time, bool atTime) override;
  // Takes a double*: the integral of the value over the frames from time1 to
  // time2.
  OfxStatus GetIntegral(va_list args, double time1, double time2) override;

  std::shared_ptr<Parameter> CreateInstance(ParamSet* owner, bool descriptor) override;
  // An angle dial for an angle with an open or 0-360 display range, else a
  // slider.
  void BuildUI(const PropertyManagerPtr& properties, const NodePtr& parent) override;
  bool RescalePosition(project::AbstractPluginInstance* effectInstance, double oldWidth, double oldHeight,
                       double newWidth, double newHeight, bool defaultsOnly) override;

  // The value in the plug-in's units at a property time; `out` may be null.
  virtual OfxStatus GetValueAtPropertyTime(int ms, double* out);

  Properties::ParamDoubleTypeEnum DoubleType() const { return doubleType_.Value(); }

 private:
  Properties::ParamDefault_Double default_;
  Properties::ParamMin_Double min_;
  Properties::ParamMax_Double max_;
  Properties::ParamDisplayMin_Double displayMin_;
  Properties::ParamDisplayMax_Double displayMax_;
  Properties::ParamIncrement increment_;
  Properties::ParamDigits digits_;
  Properties::ParamDoubleType doubleType_;
  Properties::ParamDefaultCoordinateSystem coordinateSystem_;
  Properties::ParamShowTimeMarker showTimeMarker_;
};

}  // namespace kavo::pendrel::OFX
