// "OfxKelvro3DSuite" 1, the host's camera and lights extension. Handles are
// checked here; the define and get-handle entries go to the plug-in,
// context or instance they are given, and a camera or light set hands out
// itself as its property set. Transforms are made by the owning instance
// for the calling thread's current action and live until it ends.
#include "ofx/handles/HandleInterfaces.h"
#include "ofx/host/CameraInstance.h"
#include "ofx/host/CameraTransform.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ClipTransform.h"
#include "ofx/host/LightTransform.h"
#include "ofx/host/LightsInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/ImageEffect.h"
#include "ofx/propertysets/AbstractOFXPropertySet.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

// A transform written as a property set; 3 when there is none to hand out.
template <class Transform>
OfxStatus WriteTransform(const std::shared_ptr<Transform>& transform, OfxPropertySetHandle* propertySet) {
  // An empty transform answers kOfxStatErrUnknown and leaves the out pointer as it was. Every
  // caller has already refused a null out pointer.
  if (!transform) return kOfxStatErrUnknown;
  *propertySet = PropertySetHandleOf(transform.get());
  return kOfxStatOK;
}

// Only a handle accepted as ImageEffect reaches CameraDefine, which is left to check the name and
// the out pointer.
OfxStatus CameraDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* described = AcceptHandleAs<ImageEffect>(effect, HandleKindImageEffect))
      return described->CameraDefine(name, propertySet);
    return kOfxStatErrBadHandle;
  });
}
// The name and both out pointers are checked by ImageEffect::CameraGetHandle, not here.
OfxStatus CameraGetHandle(OfxImageEffectHandle effect, const char* name, OfxKelvroCameraHandle* camera,
                          OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* owner = AcceptHandleAs<ImageEffect>(effect, HandleKindImageEffect))
      return owner->CameraGetHandle(name, camera, propertySet);
    return kOfxStatErrBadHandle;
  });
}
// A camera is its own property set.
OfxStatus CameraGetPropertySet(OfxKelvroCameraHandle camera, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    CameraInstance* instance = AcceptHandleAs<CameraInstance>(camera, HandleKindCamera);
    // A rejected camera or a null out pointer answers a bad handle and writes nothing.
    if (instance == nullptr || propertySet == nullptr) return kOfxStatErrBadHandle;
    *propertySet = PropertySetHandleOf(instance);
    return kOfxStatOK;
  });
}
OfxStatus CameraGetTransform(OfxKelvroCameraHandle camera, OfxTime time, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    CameraInstance* instance = AcceptHandleAs<CameraInstance>(camera, HandleKindCamera);
    // A camera with no owning instance has no one to make its transform, so it is a bad handle
    // just like a rejected camera.
    if (instance == nullptr || propertySet == nullptr || instance->Owner() == nullptr) return kOfxStatErrBadHandle;
    // The owner is asked for the camera's transform at this time. An empty answer becomes
    // kOfxStatErrUnknown through WriteTransform.
    return WriteTransform(instance->Owner()->CameraTransformAt(instance, time), propertySet);
  });
}
// Same route as CameraDefine, for a light set.
OfxStatus LightsDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* described = AcceptHandleAs<ImageEffect>(effect, HandleKindImageEffect))
      return described->LightsDefine(name, propertySet);
    return kOfxStatErrBadHandle;
  });
}
// Same route as CameraGetHandle, for a light set.
OfxStatus LightsGetHandle(OfxImageEffectHandle effect, const char* name, OfxKelvroLightsHandle* lights,
                          OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    if (ImageEffect* owner = AcceptHandleAs<ImageEffect>(effect, HandleKindImageEffect))
      return owner->LightsGetHandle(name, lights, propertySet);
    return kOfxStatErrBadHandle;
  });
}
// A light set is its own property set.
OfxStatus LightsGetPropertySet(OfxKelvroLightsHandle lights, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    LightsInstance* instance = AcceptHandleAs<LightsInstance>(lights, HandleKindLights);
    // Same checks as CameraGetPropertySet.
    if (instance == nullptr || propertySet == nullptr) return kOfxStatErrBadHandle;
    *propertySet = PropertySetHandleOf(instance);
    return kOfxStatOK;
  });
}
OfxStatus LightsGetTransform(OfxKelvroLightsHandle lights, int index, OfxTime time,
                             OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    LightsInstance* instance = AcceptHandleAs<LightsInstance>(lights, HandleKindLights);
    // The handle, the out pointer and the owner are checked before the index. A light set without
    // an owner therefore answers a bad handle even for an index out of range.
    if (instance == nullptr || propertySet == nullptr || instance->Owner() == nullptr) return kOfxStatErrBadHandle;
    // Indices run from 0 to one below NumberOfLights. With 3 lights, indices 0 to 2 pass and 3
    // answers kOfxStatErrBadIndex. A set with no lights refuses every index.
    if (index < 0 || index >= instance->NumberOfLights()) return kOfxStatErrBadIndex;
    // The index picks which light's transform the owner makes at this time.
    return WriteTransform(instance->Owner()->LightTransformAt(instance, index, time), propertySet);
  });
}
// A clip's handle is its property-set part.
OfxStatus ClipGetTransform(OfxImageClipHandle clip, OfxTime time, OfxPropertySetHandle* propertySet) {
  return GuardEntry([&] {
    // The handle is accepted under the same clip kind that the image-effect suite's clip entries
    // use.
    ClipInstance* instance = AcceptHandleAs<ClipInstance>(clip, HandleKindClip);
    if (instance == nullptr || propertySet == nullptr || instance->Owner() == nullptr) return kOfxStatErrBadHandle;
    // As for cameras, a clip without an owning instance is a bad handle, and an empty transform
    // answers kOfxStatErrUnknown.
    return WriteTransform(instance->Owner()->ClipTransformAt(instance, time), propertySet);
  });
}

}  // namespace

// Points the nine entries of the version-1 table at this file's functions.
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
