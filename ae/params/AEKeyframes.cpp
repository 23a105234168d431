// Keyframes of an After Effects-style parameter: through the application's
// edit route while it takes the instance's edits, else into the instance's
// properties.
#include <exception>
#include <memory>
#include <optional>

#include "AE_GeneralPlug.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/params/StreamValueConversion.h"
#include "ae/plugin/AEPluginFile.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::pendrel {
namespace {

using Callbacks = project::AbstractPluginManager::Callbacks;

// The application's callbacks when it takes this instance's edits itself.
Callbacks* EditRoute(const PFProg& prog) {
  // Only an instance whose edit link exists and is active gets a route; the manager comes from the
  // prog's services when they give one, else from the instance.
  project::AbstractPluginInstance* instance = prog.instance;
  if (instance == nullptr || instance->EditLink() == nullptr || !instance->EditLink()->IsActive()) return nullptr;
  project::AbstractPluginManager* manager = prog.manager != nullptr ? prog.manager->ProjectPluginManager() : nullptr;
  if (manager == nullptr) manager = instance->PluginManager();
  return manager != nullptr ? manager->HostCallbacks() : nullptr;
}

std::optional<project::PropertyValue> FromStreamValue(PF_ParamType type, const AEGP_StreamValue2& v) {
  return PlainStreamValue(type, v.val);
}

}  // namespace

int AEPluginFile::InsertKeyframe(PFProg& prog, int index, const AETime& time) {
  project::AbstractPluginInstance* instance = prog.instance;
  if (instance == nullptr || !instance->Properties()) return -1;
  const std::string name = GetPropertyNameFromIndex(index);
  const int ms = time.Milliseconds();
  project::PropertyManager& properties = *instance->Properties();
  // The new key takes the value read at that time.
  const project::PropertyValue value = properties.ValueAtTime(name, false, ms);
  const auto keys = properties.KeyFrames(name);
  // Counts keys strictly earlier than ms, taking Locations as ascending: keys at 0, 500 and 1000
  // with ms 700 give 2. A key already at ms is not counted, so its own index is returned.
  int before = 0;
  if (keys)
    for (int at : keys->Locations()) {
      if (at >= ms) break;
      ++before;
    }
  if (Callbacks* callbacks = EditRoute(prog)) {
    try {
      callbacks->SetPropertyValue(instance, instance->ID(), name, ms, value, true, false);
    } catch (const std::exception&) {
      // A refused edit is reported as -1; otherwise the count is returned.
      return -1;
    }
    return before;
  }
  // An existing key at ms is kept as it is; with no key list nothing is written, yet before is
  // still returned (0).
  if (keys && !keys->Get(ms)) keys->Set(ms, value);
  return before;
}

void AEPluginFile::SetKeyframeValue(PFProg& prog, int index, int keyIndex, const AEGP_StreamValue2* value) {
  project::AbstractPluginInstance* instance = prog.instance;
  PF_ParamDef def;
  if (value == nullptr || instance == nullptr || !instance->Properties() || !ParamDefinition(index, def)) return;
  const std::string name = GetPropertyNameFromIndex(index);
  const auto keys = instance->Properties()->KeyFrames(name);
  if (!keys || keyIndex < 0) return;
  const std::vector<int> times = keys->Locations();
  // keyIndex counts in the same order as InsertKeyframe's result; out of range, nothing changes.
  if (static_cast<size_t>(keyIndex) >= times.size()) return;
  const int ms = times[static_cast<size_t>(keyIndex)];
  // Converted by the stored parameter type; a value it cannot convert changes nothing.
  const std::optional<project::PropertyValue> newValue = FromStreamValue(def.param_type, *value);
  if (!newValue) return;
  if (Callbacks* callbacks = EditRoute(prog)) {
    try {
      callbacks->SetPropertyValue(instance, instance->ID(), name, ms, *newValue, true, false);
    } catch (const std::exception&) {
      // The application refused the edit; the plug-in is not told.
    }
    return;
  }
  keys->Set(ms, *newValue);
}

}  // namespace kavo::pendrel
