// "OfxKelvro3DSuite" 1, the host's camera and lights extension. Handles are
// checked here; the define and get-handle entries go to the plug-in,
// context or instance they are given, and a camera or light set hands out
// itself as its property set; transforms come with the extension's
// behaviour, and until then those calls answer kOfxStatErrUnsupported.
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/host/CameraInstance.h"
#include "ofx/host/LightsInstance.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/ImageEffect.h"
#include "ofx/propertysets/AbstractOFXPropertySet.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

template <class Target>
OfxStatus With(const void* handle, uint32_t kind, bool outputGiven = true) {
  return GuardEntry([&] {
    const bool accepted = AcceptHandleAs<Target>(handle, kind) != nullptr;
    return accepted && outputGiven ? kNotServedYet : kOfxStatErrBadHandle;
  });
}

OfxStatus CameraDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* described = AcceptHandleAs<ImageEffect>(effect, HandleKindImageEffect))
      return described->CameraDefine(name, propertySet);
    return With<ImageEffectHandle>(effect, HandleKindImageEffect);
  });
}
OfxStatus CameraGetHandle(OfxImageEffectHandle effect, const char* name, OfxKelvroCameraHandle* camera,
                          OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* owner = AcceptHandleAs<ImageEffect>(effect, HandleKindImageEffect))
      return owner->CameraGetHandle(name, camera, propertySet);
    return With<ImageEffectHandle>(effect, HandleKindImageEffect);
  });
}
// A camera is its own property set.
OfxStatus CameraGetPropertySet(OfxKelvroCameraHandle camera, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    CameraInstance* instance = AcceptHandleAs<CameraInstance>(camera, HandleKindCamera);
    if (instance == nullptr || propertySet == nullptr) return kOfxStatErrBadHandle;
    *propertySet = PropertySetHandleOf(instance);
    return kOfxStatOK;
  });
}
OfxStatus CameraGetTransform(OfxKelvroCameraHandle camera, OfxTime, OfxPropertySetHandle*) {
  return With<KelvroCameraHandle>(camera, HandleKindCamera);
}
OfxStatus LightsDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* described = AcceptHandleAs<ImageEffect>(effect, HandleKindImageEffect))
      return described->LightsDefine(name, propertySet);
    return With<ImageEffectHandle>(effect, HandleKindImageEffect);
  });
}
OfxStatus LightsGetHandle(OfxImageEffectHandle effect, const char* name, OfxKelvroLightsHandle* lights,
                          OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* owner = AcceptHandleAs<ImageEffect>(effect, HandleKindImageEffect))
      return owner->LightsGetHandle(name, lights, propertySet);
    return With<ImageEffectHandle>(effect, HandleKindImageEffect);
  });
}
// A light set is its own property set.
OfxStatus LightsGetPropertySet(OfxKelvroLightsHandle lights, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    LightsInstance* instance = AcceptHandleAs<LightsInstance>(lights, HandleKindLights);
    if (instance == nullptr || propertySet == nullptr) return kOfxStatErrBadHandle;
    *propertySet = PropertySetHandleOf(instance);
    return kOfxStatOK;
  });
}
OfxStatus LightsGetTransform(OfxKelvroLightsHandle lights, int, OfxTime, OfxPropertySetHandle*) {
  return With<KelvroLightsHandle>(lights, HandleKindLights);
}
// A clip's handle is its property-set part.
OfxStatus ClipGetTransform(OfxImageClipHandle clip, OfxTime, OfxPropertySetHandle*) {
  return With<AbstractOFXPropertySet>(clip, HandleKindClip);
}

}  // namespace

void FillKelvro3DSuite(OfxKelvro3DSuiteV1& suite) {
  suite.cameraDefine = &CameraDefine;
  suite.cameraGetHandle = &CameraGetHandle;
  suite.cameraGetPropertySet = &CameraGetPropertySet;
  suite.cameraGetTransform = &CameraGetTransform;
  suite.lightsDefine = &LightsDefine;
  suite.lightsGetHandle = &LightsGetHandle;
  suite.lightsGetPropertySet = &LightsGetPropertySet;
  suite.lightsGetTransform = &LightsGetTransform;
  suite.clipGetTransform = &ClipGetTransform;
}

}  // namespace kavo::pendrel::OFX
