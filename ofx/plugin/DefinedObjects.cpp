/*
 * Implements the define entries: each rejects a null name, builds a clip, camera or light-set
 * descriptor for it and passes it with its vector to DefineDescriptor, which keeps it and hands
 * out its property set.
 */
#include "ofx/plugin/DefinedObjects.h"

#include "ofx/host/CameraDescriptor.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/LightsDescriptor.h"
#include "ofx/plugin/HandleCasts.h"

namespace kavo::pendrel::OFX {

OfxStatus DefinedObjects::ClipDefine(const char* name, OfxPropertySetHandle* propertySet) {
  // The check comes before any descriptor is built, so a null name leaves all three vectors
  // unchanged.
  if (name == nullptr) return kOfxStatErrValue;
  return DefineDescriptor(clips, std::make_shared<ClipDescriptor>(name), propertySet);
}

OfxStatus DefinedObjects::CameraDefine(const char* name, OfxPropertySetHandle* propertySet) {
  if (name == nullptr) return kOfxStatErrValue;
  return DefineDescriptor(cameras, MakeCameraDescriptor(name), propertySet);
}

OfxStatus DefinedObjects::LightsDefine(const char* name, OfxPropertySetHandle* propertySet) {
  if (name == nullptr) return kOfxStatErrValue;
  return DefineDescriptor(lights, MakeLightsDescriptor(name), propertySet);
}

}  // namespace kavo::pendrel::OFX
