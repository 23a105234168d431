// Camera, motion blur and lights. Not served yet: "no composition", nothing
// written.
#include "engine/host/PluginHostAPI.h"

#include "engine/host/KavoErrors.h"

#include "engine/host/PluginHostAPIGuard.h"

namespace kavo::pendrel {

namespace {
constexpr int kNoContext = KavoErrorNoContext;
}  // namespace

int PluginHostAPI::GetActiveCamera(KavoHost*, int, char*) { return kNoContext; }
int PluginHostAPI::GetCameraInfo(KavoHost*, const char* camera, int, tagKavoCameraInfo*) {
  // An empty reference names no camera and is not malformed.
  if (camera && camera[0] == '\0') return kNoContext;
  return hostapi::PendingReferenceStatus(camera, kNoContext);
}
int PluginHostAPI::GetMotionBlurInfo(KavoHost*, void*, void*, int, int*) { return kNoContext; }
int PluginHostAPI::GetLightInfo(KavoHost*, const char* light, int, tagKavoLightInfo*) {
  return hostapi::PendingReferenceStatus(light, kNoContext);
}
int PluginHostAPI::GetActiveLights(KavoHost*, int, void*, int, int*) { return kNoContext; }

}  // namespace kavo::pendrel
