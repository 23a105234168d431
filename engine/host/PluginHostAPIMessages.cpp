// Messages, progress, custom user-interface requests, tracking and OpenCL.
// Not served yet: failure statuses, counts of 0, nothing stored or written.
#include "engine/host/PluginHostAPI.h"

#include "engine/host/KavoErrors.h"

namespace kavo::pendrel {

// 0: the render goes on; nothing was cancelled.
int PluginHostAPI::NotifyProgress(KavoHost*, int, int) { return 0; }
void PluginHostAPI::SetPersistentMessage(KavoHost*, int, const kv_wchar*) {}
void PluginHostAPI::ClearPersistentMessage(KavoHost*) {}
int PluginHostAPI::RedrawCustomUI(KavoHost*, const char*) { return KavoErrorException; }
int PluginHostAPI::ContextMenu(KavoHost*, const char*) { return KavoErrorException; }
// The cursor stays as it is; this callback has no failure answer.
int PluginHostAPI::SetCursor(KavoHost*, int) { return 0; }
void PluginHostAPI::SetCTI(KavoHost*, int) {}
int PluginHostAPI::RequestBackgroundProcessing(KavoHost*, int) { return KavoErrorInvalidRequest; }
void PluginHostAPI::SaveTrackingData(KavoHost*, const char*, int, int, const float*, const float*, const float*) {}
int PluginHostAPI::GetNumberOfFeatures(KavoHost*, const char*, int) { return 0; }
void PluginHostAPI::GetTrackingData(KavoHost*, const char*, int, float*, float*, float*) {}
int PluginHostAPI::GetEffectIndex(KavoHost*) { return -1; }
tagKavoOpenCLInfo PluginHostAPI::GetOpenCL(KavoHost*) { return tagKavoOpenCLInfo{}; }

}  // namespace kavo::pendrel
