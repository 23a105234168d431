#pragma once
// The ranges and component labels a colour parameter holds beside its
// default. Plug-ins set them as on any numeric parameter; they are kept and
// carried to instances, and the colour picker does not use them.
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/propertysets/PropertyMap.h"

namespace kavo::pendrel::OFX {

template <class Min, class Max, class DisplayMin, class DisplayMax, class Labels>
struct ColourRanges {
  Min min;
  Max max;
  DisplayMin displayMin;
  DisplayMax displayMax;
  Labels labels;

  // All writable by the plug-in.
  void Register(PropertyMap& set) {
    set.AddDoubleProperty(&min, false);
    set.AddDoubleProperty(&max, false);
    set.AddDoubleProperty(&displayMin, false);
    set.AddDoubleProperty(&displayMax, false);
    set.AddStringProperty(&labels, false);
  }
};

using RGBRanges = ColourRanges<Properties::ParamMin_RGB, Properties::ParamMax_RGB, Properties::ParamDisplayMin_RGB,
                               Properties::ParamDisplayMax_RGB, Properties::ParamDimensionLabel_RGB>;
using RGBARanges =
    ColourRanges<Properties::ParamMin_RGBA, Properties::ParamMax_RGBA, Properties::ParamDisplayMin_RGBA,
                 Properties::ParamDisplayMax_RGBA, Properties::ParamDimensionLabel_RGBA>;

}  // namespace kavo::pendrel::OFX
