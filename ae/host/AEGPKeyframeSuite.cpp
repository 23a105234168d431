// The AEGP Keyframe suite. Effect-parameter streams go through the plug-in
// file's own keyframe operations; layer streams read the layer's property
// and hand every change to the application's edit route.
//
// A key index past the last key answers 3 and changes nothing (the key has
// no time to edit); a layer stream without a value conversion answers 1
// rather than write a value of the wrong type into its property.
#include "ae/host/AEGPKeyframeSuite.h"

#include <exception>
#include <string>

#include "ae/host/AEGPSuites.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/params/AETime.h"
#include "ae/plugin/AEPluginFile.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {

namespace {

// These are compared with StreamTarget::kind. Any other kind falls outside both branches of each
// function.
enum : int32_t { kKeyEffectStream = 0, kKeyLayerStream = 1 };

// The plug-in call the stream's edits belong to: the running call when it
// serves the stream's instance, else one made for this edit.
struct StreamCall {
  // local is always constructed, and prog points at it unless the running call serves the same
  // instance. A copy of a StreamCall would keep pointing at the original's local, so each one is
  // used in place and must outlive every use of prog.
  explicit StreamCall(const StreamTarget& s) : local(PF_Cmd_COMPLETELY_GENERAL, nullptr, s.file, s.instance) {
    PFProg* current = CurrentCallProg();
    prog = current != nullptr && current->instance == s.instance ? current : &local;
  }
  PFProg local;
  PFProg* prog;
};

// The property name comes from the file by parameter index. It is empty when the stream has no
// file.
std::string KeyParameterProperty(const StreamTarget& s) {
  return s.file != nullptr ? s.file->GetPropertyNameFromIndex(s.parameterIndex) : std::string();
}

// The count is 0 when there is no instance, no property manager or no keyframe list for the
// property.
int EffectKeyCount(const StreamTarget& s) {
  if (s.instance == nullptr || !s.instance->Properties()) return 0;
  const auto keys = s.instance->Properties()->KeyFrames(KeyParameterProperty(s));
  return keys ? keys->Count() : 0;
}

// The layer property a layer stream names, when the layer has it.
std::string LayerProperty(const StreamTarget& s) {
  // The result is empty for non-layer streams, a missing layer or property manager, a stream with
  // no property name, or a name the layer lacks. Every caller treats empty as nothing to do.
  if (s.kind != kKeyLayerStream || !s.layer || !s.layer->Properties()) return {};
  const std::string name = StreamPropertyName(s.layerStream);
  return !name.empty() && s.layer->Properties()->HasProperty(name) ? name : std::string();
}

// Callers compare these times with milliseconds and index them by key index.
std::vector<int> KeyTimes(const project::AbstractLayer& layer, const std::string& name) {
  const auto keys = layer.Properties()->KeyFrames(name);
  return keys ? keys->Locations() : std::vector<int>();
}

}  // namespace

A_Err AEGP_GetStreamNumKFs(AEGP_StreamRefH stream, A_long* count) {
  StreamTarget s;
  if (count == nullptr || !StreamTargetOf(stream, &s)) return A_Err_PARAMETER;
  try {
    // Kinds other than the two handled leave *count unwritten and answer success.
    if (s.kind == kKeyEffectStream) {
      *count = EffectKeyCount(s);
    } else if (s.kind == kKeyLayerStream && s.layer) {
      const std::string name = LayerProperty(s);
      *count = name.empty() ? 0 : static_cast<A_long>(KeyTimes(*s.layer, name).size());
    }
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

A_Err AEGP_InsertKeyframe(AEGP_StreamRefH stream, AEGP_LTimeMode, const A_Time* time, A_long* keyIndex) {
  StreamTarget s;
  if (time == nullptr || keyIndex == nullptr || !StreamTargetOf(stream, &s)) return A_Err_PARAMETER;
  // A zero scale is rejected before any division by it.
  if (time->scale == 0) return A_Err_PARAMETER;
  try {
    if (s.kind == kKeyEffectStream) {
      if (s.file == nullptr) return A_Err_PARAMETER;
      StreamCall call(s);
      AETime at;
      // The A_Time is copied field by field into the file's own time type.
      at.value = time->value;
      at.scale = time->scale;
      const int k = s.file->InsertKeyframe(*call.prog, s.parameterIndex, at);
      // A negative index from the file answers A_Err_GENERIC with *keyIndex untouched.
      if (k < 0) return A_Err_GENERIC;
      *keyIndex = k;
      return A_Err_NONE;
    }
    // Every kind other than effect reaches this point. LayerProperty gives empty for non-layer
    // streams, which answer success with *keyIndex unset.
    const std::string name = LayerProperty(s);
    if (name.empty()) return A_Err_NONE;
    // Conversion truncates: 1001 at scale 30000 gives 33 ms.
    const int ms = static_cast<int>(CompTimeBase::ToMilliseconds(*time));
    // The current value at that time is sampled, so the new key keeps the curve's value.
    const project::PropertyValue value = s.layer->Properties()->ValueAtTime(name, false, ms);
    // Only keys strictly before ms are counted, so a key already at ms gets that key's index. Keys
    // at 0, 500 and 1000 ms with ms 700 give index 2.
    A_long before = 0;
    for (int at : KeyTimes(*s.layer, name))
      if (at < ms) ++before;
    *keyIndex = before;
    StreamCall call(s);
    const EditRoute route = EditRoute::Of(call.prog);
    // The index is reported even when the route is inactive and no key is written.
    if (route.active && route.callbacks != nullptr)
      route.callbacks->SetPropertyValue(route.instance, s.layer->ID(), name, ms, value, true, false);
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

A_Err AEGP_SetKeyframeValue(AEGP_StreamRefH stream, A_long keyIndex, const AEGP_StreamValue2* value) {
  StreamTarget s;
  if (value == nullptr || !StreamTargetOf(stream, &s)) return A_Err_PARAMETER;
  try {
    if (s.kind == kKeyEffectStream) {
      if (s.file == nullptr) return A_Err_PARAMETER;
      // The index is checked against the instance's key count before the file is called.
      if (keyIndex < 0 || keyIndex >= EffectKeyCount(s)) return A_Err_PARAMETER;
      StreamCall call(s);
      s.file->SetKeyframeValue(*call.prog, s.parameterIndex, keyIndex, value);
      return A_Err_NONE;
    }
    const std::string name = LayerProperty(s);
    if (name.empty()) return A_Err_NONE;
    const std::vector<int> times = KeyTimes(*s.layer, name);
    // The index must name an existing key, and that key's time becomes the time of the edit.
    if (keyIndex < 0 || static_cast<size_t>(keyIndex) >= times.size()) return A_Err_PARAMETER;
    StreamCall call(s);
    const EditRoute route = EditRoute::Of(call.prog);
    // With an inactive route the call answers success and changes nothing.
    if (!route.active) return A_Err_NONE;
    std::shared_ptr<project::CompositionAsset> composition;
    // The composition is looked up through the instance's manager. If any step fails it stays null
    // and is passed as null to the conversion.
    project::AbstractPluginManager* manager = route.instance != nullptr ? route.instance->PluginManager() : nullptr;
    if (manager != nullptr)
      if (const auto project = manager->CurrentProjectForEffectInstance(route.instance))
        composition = project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(),
                                                                         s.layer->ParentCompositionID());
    // Only the first three components of four_d are used.
    const double* v = value->val.four_d;
    const std::optional<project::PropertyValue> converted = ValueFromAEStream(
        s.layerStream, v[0], v[1], v[2], composition.get(), *s.layer, UsesTrackerConvention(route.instance));
    if (!converted) return A_Err_GENERIC;
    if (route.callbacks != nullptr)
      route.callbacks->SetPropertyValue(route.instance, s.layer->ID(), name, times[static_cast<size_t>(keyIndex)],
                                        *converted, true, false);
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

}  // namespace kavo::pendrel
