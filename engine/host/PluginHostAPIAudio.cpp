// Audio samples and spectra for plug-ins. Not served yet: "composition not
// found", buffers left alone; announced sample ranges are not kept.
#include "engine/host/PluginHostAPI.h"

#include "engine/host/KavoErrors.h"

#include "engine/host/PluginHostAPIGuard.h"

namespace kavo::pendrel {

namespace {
constexpr int kNoContext = KavoErrorNoContext;
}  // namespace

int PluginHostAPI::GetAudioSamples(KavoHost*, const char* layer, int, int, void*, int, int*) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
int PluginHostAPI::GetAudioSamplesV2(KavoHost*, const char* reference, int64_t, int, void*, int) {
  return hostapi::PendingReferenceStatus(reference, kNoContext);
}
int PluginHostAPI::GetAudioFFT(KavoHost*, const char* layer, int, int, void*, int) {
  return hostapi::PendingReferenceStatus(layer, kNoContext);
}
void PluginHostAPI::NotifySourceSamples(KavoHost*, unsigned, const int64_t*) {}

}  // namespace kavo::pendrel
