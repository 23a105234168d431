#pragma once
// The handle interfaces a host object derives from, one per suite family. An
// object with two of them (a camera instance: property set and camera) has
// two AbstractHandle subobjects, each live at its own address with its own
// kind word.
#include "ofx/handles/AbstractHandle.h"

namespace kavo::pendrel::OFX {

class PropertySetHandle : public AbstractHandle {
 public:
  ~PropertySetHandle() override = default;
};

class ParamSetHandle : public AbstractHandle {
 public:
  ~ParamSetHandle() override = default;
};

class ImageEffectHandle : public AbstractHandle {
 public:
  ~ImageEffectHandle() override = default;
};

class InteractHandle : public AbstractHandle {
 public:
  ~InteractHandle() override = default;
};

class KelvroCameraHandle : public AbstractHandle {
 public:
  ~KelvroCameraHandle() override = default;
};

class KelvroLightsHandle : public AbstractHandle {
 public:
  ~KelvroLightsHandle() override = default;
};

// Markers: a parameter's or clip's handle is the AbstractHandle of its
// property-set part.
class ParamHandle {};
class ImageClipHandle {};

}  // namespace kavo::pendrel::OFX
