// Parameter values, strings, transactions and keyframes of the call's effect
// instance. Every write goes through SetPropertyValue.
#include "engine/host/PluginHostAPI.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/LayerReference.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/host/PluginHostAPITimeline.h"
#include "engine/host/params/ParamText.h"
#include "engine/host/params/PropertyAccess.h"
#include "engine/host/PluginHostAPICallbacks.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {

namespace {

using project::PropertyValue;

constexpr int kValuesInvalid = KavoErrorInvalidRequest;
// Status of the property state calls when anything throws.
constexpr int kStateFailed = KavoErrorException;

using hostapi::CallbacksOf;

// The application callback of a forwarding call: -12 without callbacks, -10
// for a null name or when anything throws.
template <typename Call>
int Forward(KavoHost* h, bool namesGiven, Call&& call) {
  // Callbacks are looked up before the names are checked, so a host without callbacks reports -12
  // even for a null name.
  project::AbstractPluginManager::Callbacks* callbacks = CallbacksOf(h);
  if (!callbacks) return KavoErrorNoHostCallbacks;
  if (!namesGiven) return kValuesInvalid;
  return hostapi::Guarded(kValuesInvalid, [&] {
    // Only a throw makes the call fail; once the callback returns, success is reported.
    call(*callbacks);
    return static_cast<int>(KavoSuccess);
  });
}

int WriteValue(KavoHost* h, const char* name, int time, const PropertyValue& value, int flags) {
  // Same order as Forward: a null name reports -12 when there are no callbacks and -10 when there
  // are.
  if (!name) return CallbacksOf(h) ? kValuesInvalid : static_cast<int>(KavoErrorNoHostCallbacks);
  // makeKey is false for every setter in this file.
  return PluginHostAPI::SetPropertyValue(h, name, time, value, flags, false);
}

// The identifier of the timeline a state change looks at: the editor
// sequence for a transition, the parent timeline for every other kind.
bool IsLayerPickerOutsideComposition(KavoHost* h, const std::string& name) {
  if (!h->manager) return false;
  const std::shared_ptr<project::Project> project = h->manager->CurrentProjectForEffectInstance(h->instance);
  if (!project) return false;
  zytl::ZyID timelineID;
  // A transition's timeline is the editor sequence; without one, the identifier stays default and
  // the composition lookup runs with it.
  if (h->instance->Kind() == project::AbstractPluginInstance::KindTransition) {
    const auto sequence = project->Sequence();
    if (sequence) timelineID = sequence->ID();
  } else if (const auto* effect = dynamic_cast<project::EffectInstance*>(h->instance)) {
    timelineID = effect->ParentTimelineID();
  }
  // A composition timeline ends the test, and the caller then writes the state.
  if (project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), timelineID)) return false;
  const auto properties = h->instance->Properties();
  // True only for an existing property whose default value holds an identifier, the value type
  // SetLayerID writes.
  return properties && properties->HasProperty(name) && properties->DefaultValue(name).which() == project::kID;
}

}  // namespace

int PluginHostAPI::SetPropertyValue(KavoHost* h, const std::string& name, int time, const PropertyValue& value,
                                    int flags, bool makeKey) {
  // Every setter's write ends here, and params::WritePropertyValue does the work.
  return params::WritePropertyValue(h, name, time, value, flags, makeKey);
}

// --- getters: outputs stay untouched when there is nothing to read ---

int PluginHostAPI::IntValue(KavoHost* h, const char* name, int time) {
  // Returns 0 when the value can't be read as an int.
  return params::ReadValueAs<int>(h, name, time).value_or(0);
}

float PluginHostAPI::FloatValue(KavoHost* h, const char* name, int time) {
  return params::ReadValueAs<float>(h, name, time).value_or(0.0f);
}

bool PluginHostAPI::BoolValue(KavoHost* h, const char* name, int time) {
  return params::ReadValueAs<bool>(h, name, time).value_or(false);
}

void PluginHostAPI::PointValue(KavoHost* h, const char* name, int time, float* x, float* y) {
  const auto point = params::ReadValueAs<project::Point2D>(h, name, time);
  if (!point) return;
  if (x) *x = point->x;
  if (y) *y = point->y;
}

void PluginHostAPI::PointValue3D(KavoHost* h, const char* name, int time, float* x, float* y, float* z) {
  const auto point = params::ReadValueAs<project::Point3D>(h, name, time);
  if (!point) return;
  if (x) *x = point->x;
  if (y) *y = point->y;
  if (z) *z = point->z;
}

void PluginHostAPI::OrientationValue(KavoHost* h, const char* name, int time, float* a, float* b, float* c) {
  const auto orientation = params::ReadValueAs<project::Orientation3D>(h, name, time);
  if (!orientation) return;
  if (a) *a = orientation->x;
  if (b) *b = orientation->y;
  if (c) *c = orientation->z;
}

void PluginHostAPI::ColorValue(KavoHost* h, const char* name, int time, float* r, float* g, float* b) {
  hostapi::GuardedVoid([&] {
    const bool linear = params::UsesLinearColor(h);
    // The same linear flag is used to read the color and to take its channels, so both agree on
    // the color space.
    const auto color = params::ReadValueAs<project::KavoColor>(h, name, time, linear);
    if (!color) return;
    if (r) *r = color->R(linear);
    if (g) *g = color->G(linear);
    if (b) *b = color->B(linear);
  });
}

void PluginHostAPI::LayerID(KavoHost* h, const char* name, int time, char reference[40]) {
  if (!reference) return;
  const auto text = params::ReadLayerReference(h, name, time);
  if (!text) return;
  // At most 38 characters and the terminator fit the caller's 40.
  const size_t n = std::min<size_t>(text->size(), 39);
  text->copy(reference, n);
  reference[n] = '\0';
}

int PluginHostAPI::StringValueLength(KavoHost* h, const char* name, int time, int* length) {
  return hostapi::Guarded(kValuesInvalid, [&] {
    if (!length) return kValuesInvalid;
    const auto text = params::ReadValueAs<std::wstring>(h, name, time);
    if (!text) return kValuesInvalid;
    *length = static_cast<int>(platform::WideToUtf16(*text).size());
    return static_cast<int>(KavoSuccess);
  });
}

int PluginHostAPI::StringValue(KavoHost* h, const char* name, int time, kv_wchar* buffer) {
  return hostapi::Guarded(kValuesInvalid, [&] {
    if (!buffer) return kValuesInvalid;
    const auto text = params::ReadValueAs<std::wstring>(h, name, time);
    if (!text) return kValuesInvalid;
    const std::u16string value = platform::WideToUtf16(*text);
    // The caller tells its capacity by the text its buffer holds now, so an
    // unterminated buffer is read past its end: the interface's rule.
    const size_t capacity = std::u16string_view(buffer).size();
    // Equal sizes pass: with 5 characters held and a 5-character value, the value is copied and
    // the terminator goes where the old one was.
    if (capacity < value.size()) return static_cast<int>(KavoErrorBufferTooSmall);
    value.copy(buffer, value.size());
    buffer[value.size()] = u'\0';
    return static_cast<int>(KavoSuccess);
  });
}

// --- setters ---

int PluginHostAPI::SetIntValue(KavoHost* h, const char* name, int time, int value, int flags) {
  return WriteValue(h, name, time, PropertyValue(value), flags);
}

int PluginHostAPI::SetFloatValue(KavoHost* h, const char* name, int time, float value, int flags) {
  return WriteValue(h, name, time, PropertyValue(value), flags);
}

int PluginHostAPI::SetBoolValue(KavoHost* h, const char* name, int time, bool value, int flags) {
  return WriteValue(h, name, time, PropertyValue(value), flags);
}

int PluginHostAPI::SetPointValue(KavoHost* h, const char* name, int time, float* x, float* y, int flags) {
  // Null inputs are rejected before anything is written; SetPointValue3D takes plain values, so it
  // has no such check.
  if (!x || !y) return kValuesInvalid;
  return WriteValue(h, name, time, PropertyValue(project::Point2D(*x, *y)), flags);
}

int PluginHostAPI::SetPointValue3D(KavoHost* h, const char* name, int time, float x, float y, float z, int flags) {
  return WriteValue(h, name, time, PropertyValue(project::Point3D(x, y, z)), flags);
}

int PluginHostAPI::SetOrientationValue(KavoHost* h, const char* name, int time, float* a, float* b, float* c,
                                       int flags) {
  if (!a || !b || !c) return kValuesInvalid;
  return WriteValue(h, name, time, PropertyValue(project::Orientation3D(*a, *b, *c)), flags);
}

int PluginHostAPI::SetColorValue(KavoHost* h, const char* name, int time, float* r, float* g, float* b,
                                 int flags) {
  if (!r || !g || !b) return kValuesInvalid;
  // Alpha is written as 1, and the three channels are taken as given.
  return WriteValue(h, name, time, PropertyValue(project::KavoColor(*r, *g, *b, 1.0f, false)), flags);
}

int PluginHostAPI::SetLayerID(KavoHost* h, const char* name, int time, const char* reference, int flags) {
  return hostapi::Guarded(kValuesInvalid, [&] {
    // The companion decides the suffix; a reference read back with it is accepted.
    const zytl::ZyID id = ParseLayerReference(reference).id;
    return WriteValue(h, name, time, PropertyValue(id), flags);
  });
}

int PluginHostAPI::SetStringValue(KavoHost* h, const char* name, int time, const kv_wchar* text, int flags) {
  return hostapi::Guarded(kValuesInvalid, [&] {
    // The text goes through the plug-in file's translation before it is stored; with no host, no
    // plug-in file is passed.
    return WriteValue(h, name, time, PropertyValue(params::TranslateText(h ? h->pluginFile : nullptr, text)), flags);
  });
}

// --- strings ---

void PluginHostAPI::TranslateString(KavoHost* h, kv_wchar* text, int capacity) {
  // -1 is passed as n, which TranslateStringN hands to the translator unchanged.
  TranslateStringN(h, text, capacity, -1);
}

void PluginHostAPI::TranslateStringN(KavoHost* h, kv_wchar* text, int capacity, int n) {
  hostapi::GuardedVoid([&] {
    if (!text || capacity < 1) return;
    // The buffer is read within capacity, and the result is copied back within capacity.
    const std::wstring source = platform::Utf16ToWide(params::BufferView(text, capacity));
    const std::wstring translated = params::TranslateText(h ? h->pluginFile : nullptr, source, n);
    params::CopyToCallerBuffer(platform::WideToUtf16(translated), text, capacity);
  });
}

void PluginHostAPI::StringArgI(KavoHost*, kv_wchar* text, int capacity, int value) {
  hostapi::GuardedVoid([&] {
    if (!text || capacity < 1) return;
    // The value fills a marker in the buffer's text; no host is needed for that.
    params::CopyToCallerBuffer(params::FillMarker(params::BufferView(text, capacity), value), text, capacity);
  });
}

void PluginHostAPI::StringArgF(KavoHost*, kv_wchar* text, int capacity, float value) {
  hostapi::GuardedVoid([&] {
    if (!text || capacity < 1) return;
    params::CopyToCallerBuffer(params::FillMarker(params::BufferView(text, capacity), value), text, capacity);
  });
}

// --- transactions and keyframes ---

int PluginHostAPI::BeginTransaction(KavoHost* h, const char* name) {
  return Forward(h, true, [&](project::AbstractPluginManager::Callbacks& callbacks) {
    // A null name is not rejected here; ReadName receives it.
    const std::string text = params::ReadName(name);
    // The transaction's name is translated by the plug-in file when there is one.
    callbacks.BeginTransaction(h->instance, h->pluginFile ? h->pluginFile->Translate(text) : text);
  });
}

int PluginHostAPI::EndTransaction(KavoHost* h) {
  return Forward(h, true, [&](project::AbstractPluginManager::Callbacks& callbacks) {
    callbacks.EndTransaction(h->instance);
  });
}

int PluginHostAPI::GetNumberOfKeyframes(KavoHost* h, const char* name) {
  return hostapi::Guarded(0, [&] {
    const auto properties = params::InstanceProperties(h);
    const auto keys = properties && name ? properties->KeyFrames(name) : nullptr;
    // Returns 0 for a missing property, a null name, a property without keyframes and any throw.
    return keys ? keys->Count() : 0;
  });
}

int PluginHostAPI::GetKeyframeTime(KavoHost* h, const char* name, int index) {
  return hostapi::Guarded(kValuesInvalid, [&] {
    const auto properties = params::InstanceProperties(h);
    const auto keys = properties && name ? properties->KeyFrames(name) : nullptr;
    // The index must be in [0, Count); e.g. with 3 keys, indexes 0 to 2 return a time and 3 fails.
    if (!keys || index < 0 || index >= keys->Count()) return kValuesInvalid;
    return keys->Locations()[static_cast<size_t>(index)];
  });
}

int PluginHostAPI::SetKeyFrameTemporalInterpolationType(KavoHost* h, const char* name, int time, int type) {
  // A null name is rejected with -10, but only after the callbacks check.
  return Forward(h, name != nullptr, [&](project::AbstractPluginManager::Callbacks& callbacks) {
    callbacks.SetKeyFrameTemporalInterpolationType(h->instance, name, time, type);
  });
}

int PluginHostAPI::DeleteKeyFrame(KavoHost* h, const char* name, int time) {
  return Forward(h, name != nullptr, [&](project::AbstractPluginManager::Callbacks& callbacks) {
    callbacks.DeleteKeyFrame(h->instance, name, time);
  });
}

int PluginHostAPI::DeleteAllKeyFrames(KavoHost* h, const char* name) {
  return Forward(h, name != nullptr, [&](project::AbstractPluginManager::Callbacks& callbacks) {
    callbacks.DeleteAllKeyFrames(h->instance, name);
  });
}

int PluginHostAPI::CopyKeyFrame(KavoHost* h, const char* sourceName, int sourceTime, const char* targetName,
                                int targetTime) {
  // Both names must be given.
  return Forward(h, sourceName && targetName, [&](project::AbstractPluginManager::Callbacks& callbacks) {
    callbacks.CopyKeyFrame(h->instance, sourceName, sourceTime, targetName, targetTime);
  });
}

// --- property state ---

int PluginHostAPI::GetPropertyState(KavoHost* h, const char* name, tagPropertyState* state) {
  if (!state) return kValuesInvalid;
  // shown is cleared before the callbacks are checked, so every failure after a non-null state
  // leaves it at 0.
  state->shown = 0;
  project::AbstractPluginManager::Callbacks* callbacks = CallbacksOf(h);
  if (!callbacks) return KavoErrorNoHostCallbacks;
  return hostapi::Guarded(kStateFailed, [&] {
    // The callbacks decide what is shown; the instance's own state is not read.
    state->shown = callbacks->PropertyState(h->instance, params::ReadName(name));
    return static_cast<int>(KavoSuccess);
  });
}

int PluginHostAPI::SetPropertyState(KavoHost* h, const char* name, tagPropertyState* state) {
  if (!state || !name) return kValuesInvalid;
  return hostapi::Guarded(kStateFailed, [&] {
    if (!h || !h->instance) return kValuesInvalid;
    // Layer pickers of effects outside compositions keep their state.
    if (IsLayerPickerOutsideComposition(h, name)) return static_cast<int>(KavoSuccess);
    // The instance's own state changes first; the callbacks are told only when an active edit link
    // and callbacks both exist.
    h->instance->SetPropertyState(name, state->shown);
    project::EditLink* link = h->instance->EditLink();
    project::AbstractPluginManager::Callbacks* callbacks = CallbacksOf(h);
    if (link && link->IsActive() && callbacks) {
      callbacks->SetPropertyState(h->instance, name, state->shown);
      return static_cast<int>(KavoSuccess);
    }
    // The local change stays even though this path reports no callbacks.
    return static_cast<int>(KavoErrorNoHostCallbacks);
  });
}

// --- serialisation (message 5 only) ---

int PluginHostAPI::SerializeInstanceBytes(KavoHost* h, const unsigned char* bytes, int count) {
  return hostapi::Guarded(kValuesInvalid, [&] {
    // A count of zero with a null pointer is accepted; a positive count needs bytes.
    if (!h || !h->instance || count < 0 || (count > 0 && !bytes)) return kValuesInvalid;
    // Written into the host's XML document at its current node.
    h->instance->WriteInstanceBytes(h->xmlDocument, h->xmlNode, bytes, count);
    return static_cast<int>(KavoSuccess);
  });
}

}  // namespace kavo::pendrel
