// 3D models for plug-ins. Not served yet: every query answers 0 and writes
// nothing.
#include "engine/host/PluginHostAPI.h"

namespace kavo::pendrel {

int PluginHostAPI::Get3DModelBatchesInstances(KavoHost*, void*, const char*, int, tag3DModelGeometryInstance*) {
  return 0;
}
int PluginHostAPI::Get3DModelGeometryBatches(KavoHost*, const char*, int, tag3DModelGeometry*) { return 0; }
int PluginHostAPI::Get3DModelMaterials(KavoHost*, const char*, int, tag3DModelMateiral*) { return 0; }

}  // namespace kavo::pendrel
