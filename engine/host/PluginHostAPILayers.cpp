// Layers, transforms and timeline. Not served yet: statuses answer "no
// context", counts 0, and outputs are left as they were.
#include "engine/host/PluginHostAPI.h"

#include "engine/host/KavoErrors.h"

#include "engine/host/PluginHostAPIGuard.h"

namespace kavo::pendrel {

namespace {
constexpr int kNoContext = KavoErrorNoContext;
}  // namespace

int PluginHostAPI::GetLayerInfo(KavoHost*, const char* layer, int, tagLayerInfo*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetLayerInfoV2(KavoHost*, const char* layer, int, tagKavoLayerInfo*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetTimelineInfo(KavoHost*, tagKavoTimelineInfo*) { return kNoContext; }
int PluginHostAPI::GetPreBehaviorEffectTransformation(KavoHost*, const char* layer, int, float*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetOriginTransformation(KavoHost*, const char* layer, int, float*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetLayerEularAngles(KavoHost*, const char* layer, int, float*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetLayerOrientation(KavoHost*, const char* layer, int, float*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetLayerScale(KavoHost*, const char* layer, int, double*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetLayerPosition(KavoHost*, const char* layer, int, float*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetLayerAnchorPoint(KavoHost*, const char* layer, int, float*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetLayerPixelTransform(KavoHost*, const char* layer, int, float*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetNumberOfLayers(KavoHost*) { return 0; }
void PluginHostAPI::GetLayerID(KavoHost*, int, char*, char*, int, int*) {}
void PluginHostAPI::CreatePointLayer(KavoHost*, const char*, const char*, int, const tagKavoLayerTransform*, char*) {}
void PluginHostAPI::ApplyTransformToLayer(KavoHost*, const char*, const char*, int, const tagKavoLayerTransform*) {}

}  // namespace kavo::pendrel
