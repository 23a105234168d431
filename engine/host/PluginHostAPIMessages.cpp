// Messages, progress, custom user-interface requests, tracking and OpenCL.
// Progress and the cursor are served; the rest is not yet: failure statuses,
// counts of 0, nothing stored or written.
#include "engine/host/PluginHostAPI.h"

#include <algorithm>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/manager/PluginManager.h"
#include "engine/profiler/EffectProfiler.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"

namespace kavo::pendrel {

// 1 tells the plug-in to stop: the renderer of the call has been aborted.
int PluginHostAPI::NotifyProgress(KavoHost* h, int done, int total) {
  return hostapi::Guarded(0, [&] {
    if (!h) return 0;
    hostapi::GuardedVoid([&] {
      if (!h->manager) return;
      const float fraction = static_cast<float>(done) / static_cast<float>(std::max(total, 1));
      h->manager->GetEffectProfiler().RenderCheckpoint(h->instance, fraction);
    });
    return h->renderer && h->renderer->IsRenderAborted() ? 1 : 0;
  });
}
void PluginHostAPI::SetPersistentMessage(KavoHost*, int, const kv_wchar*) {}
void PluginHostAPI::ClearPersistentMessage(KavoHost*) {}
int PluginHostAPI::RedrawCustomUI(KavoHost*, const char*) { return KavoErrorException; }
int PluginHostAPI::ContextMenu(KavoHost*, const char*) { return KavoErrorException; }
// The custom user-interface call that made the record maps the code to a
// cursor shape when the plug-in returns.
int PluginHostAPI::SetCursor(KavoHost* h, int shape) {
  if (h) h->cursor = shape;
  return 0;
}
void PluginHostAPI::SetCTI(KavoHost*, int) {}
int PluginHostAPI::RequestBackgroundProcessing(KavoHost*, int) { return KavoErrorInvalidRequest; }
void PluginHostAPI::SaveTrackingData(KavoHost*, const char*, int, int, const float*, const float*, const float*) {}
int PluginHostAPI::GetNumberOfFeatures(KavoHost*, const char*, int) { return 0; }
void PluginHostAPI::GetTrackingData(KavoHost*, const char*, int, float*, float*, float*) {}
int PluginHostAPI::GetEffectIndex(KavoHost*) { return -1; }
tagKavoOpenCLInfo PluginHostAPI::GetOpenCL(KavoHost*) { return tagKavoOpenCLInfo{}; }

}  // namespace kavo::pendrel
