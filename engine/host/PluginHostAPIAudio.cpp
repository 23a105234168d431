// Audio samples and spectra for plug-ins. Samples and spectra are not served
// yet: "composition not found", buffers left alone. Announced sample ranges
// are kept.
#include "engine/host/PluginHostAPI.h"

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"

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
// Pairs (first, last) for the GetSampleRanges message, whose caller collects
// them; an odd last value is ignored.
void PluginHostAPI::NotifySourceSamples(KavoHost* h, unsigned count, const int64_t* values) {
  hostapi::GuardedVoid([&] {
    if (!h || !values) return;
    for (unsigned i = 1; i < count; i += 2) h->sampleRanges.emplace_back(values[i - 1], values[i]);
  });
}

}  // namespace kavo::pendrel
