// Masks and text outlines for plug-ins. Not served yet: counts of 0, nothing
// written.
#include "engine/host/PluginHostAPI.h"

namespace kavo::pendrel {

int PluginHostAPI::GetNumberOfMasks(KavoHost*, const char*) { return 0; }
void PluginHostAPI::GetMaskInfo(KavoHost*, const char*, int, tagMaskInfo*) {}
void PluginHostAPI::GetMaskPoints(KavoHost*, const char*, int, int, int, tagMaskPoint*) {}
int PluginHostAPI::GetNumberOfTextOutlineVerts(KavoHost*, const char*, int) { return 0; }
void PluginHostAPI::GetTextOutlinePoints(KavoHost*, const char*, int, int, tagTextOutlinePoint*) {}

}  // namespace kavo::pendrel
