// "OfxKelvro3DSuite" 1, the host's camera and lights extension. Handles are
// checked here; the define entries go to the plug-in or context being
// described; cameras, lights and transforms come with the extension's
// behaviour, and until then the other accepted calls answer
// kOfxStatErrUnsupported.
#include "ofx/handles/HandleInterfaces.h"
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
OfxStatus CameraGetHandle(OfxImageEffectHandle effect, const char*, OfxKelvroCameraHandle*, OfxPropertySetHandle*) {
  return With<ImageEffectHandle>(effect, HandleKindImageEffect);
}
OfxStatus CameraGetPropertySet(OfxKelvroCameraHandle camera, OfxPropertySetHandle* propertySet) {
  return With<KelvroCameraHandle>(camera, HandleKindCamera, propertySet != nullptr);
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
OfxStatus LightsGetHandle(OfxImageEffectHandle effect, const char*, OfxKelvroLightsHandle*, OfxPropertySetHandle*) {
  return With<ImageEffectHandle>(effect, HandleKindImageEffect);
}
OfxStatus LightsGetPropertySet(OfxKelvroLightsHandle lights, OfxPropertySetHandle* propertySet) {
  return With<KelvroLightsHandle>(lights, HandleKindLights, propertySet != nullptr);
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
