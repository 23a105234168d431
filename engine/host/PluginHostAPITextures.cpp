// Textures for plug-ins. Not served yet: no texture is lent; statuses say
// "not available here", the scratch texture is 0 and the asset record says
// "no asset".
#include "engine/host/PluginHostAPI.h"

#include "engine/host/KavoErrors.h"

#include "engine/host/PluginHostAPIGuard.h"

namespace kavo::pendrel {

namespace {
constexpr int kNotAvailable = KavoErrorNotAvailable;
}  // namespace

unsigned PluginHostAPI::GetScratchTexture(KavoHost*, void*, int, int, unsigned, unsigned, unsigned, int, const void*,
                                          int*, int*, unsigned) {
  return 0;
}
int PluginHostAPI::GetLayerTexture(KavoHost*, void*, const char* layer, tagKavoTexture*) {
  return hostapi::PendingReferenceStatus(layer, kNotAvailable);
}
int PluginHostAPI::GetLayerTextureV2(KavoHost*, void*, const char* layer, int, tagKavoTexture*) {
  return hostapi::PendingReferenceStatus(layer, kNotAvailable);
}
int PluginHostAPI::GetLayerDepthTexture(KavoHost*, void*, const char* layer, int, tagKavoTexture*) {
  return hostapi::PendingReferenceStatus(layer, kNotAvailable);
}
int PluginHostAPI::GetSourceTexture(KavoHost*, void*, int, tagKavoTexture*) { return kNotAvailable; }
// Nothing is ever reserved while textures are not lent.
int PluginHostAPI::ClearReservedTexture(KavoHost*, void*, int) { return KavoErrorTextureNotReserved; }
int PluginHostAPI::GetTextureFromFile(KavoHost*, void*, const kv_wchar*, bool, tagKavoTexture*) {
  return kNotAvailable;
}
tagKavoAssetInfo PluginHostAPI::GetAssetInfo(KavoHost*, const char*) {
  tagKavoAssetInfo info{};
  info.frameCount = -1;
  info.frameRate = 0.0;
  info.kind = 5;
  return info;
}
int PluginHostAPI::GetAssetTexture(KavoHost*, void*, const char* layer, int, tagKavoTexture*) {
  return hostapi::PendingReferenceStatus(layer, kNotAvailable);
}

}  // namespace kavo::pendrel
