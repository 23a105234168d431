/*
 * Base for parameters whose value is a project property of the effect instance that can hold keys.
 * It adds the animation, persistence, evaluate-on-change and cache properties. Writes and key
 * edits go to the application's callbacks when the effect's edit link is active, and otherwise
 * straight into the property manager, each followed by PropertyChanged. Key counts, times and
 * indices come from the key locations in milliseconds, sorted ascending. It also finds the pixel
 * aspect ratio of the effect's layer, composition or sequence, and helps subclasses create their
 * property and choose control flags.
 */
#include "ofx/params/ValueParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ofx/host/PluginContextInstance.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::pendrel::OFX {

namespace {

// Keys copied when the plug-in gives no frame range.
constexpr int kCopyAllLower = -276447231;
constexpr int kCopyAllUpper = 276447231;

// Reasons passed to PropertyChanged: direct after the host edits the property itself, application
// after a write through the callbacks.
constexpr project::ChangeReason kDirectEdit = 0;
constexpr project::ChangeReason kApplicationEdit = 3;

}  // namespace

ValueParameter::ValueParameter(ParamSet* set, const char* typeString, const std::string& name, bool descriptor)
    : ControlParam(set, typeString, name, descriptor) {
  // Animation, persistence and evaluate-on-change all start true.
  animates_.SetDirect(true);
  isAnimating_.SetDirect(true);
  isAutoKeying_.SetDirect(true);
  persistant_.SetDirect(true);
  evaluateOnChange_.SetDirect(true);
  AddIntProperty(&animates_, false);
  if (!descriptor) {
    // The animating and auto-keying states are registered only on instances, since a descriptor
    // has no keys.
    AddIntProperty(&isAnimating_, false);
    AddIntProperty(&isAutoKeying_, false);
  }
  AddIntProperty(&persistant_, false);
  AddIntProperty(&evaluateOnChange_, false);
  AddIntProperty(&pluginMayWrite_, false);
  AddStringProperty(&cacheInvalidation_, false);
}

ValueParameter::~ValueParameter() = default;

ValueParameter& ValueParameter::Assign(const ValueParameter& source) {
  if (&source == this) return *this;
  // The ControlParam part is copied first, then the value-specific properties.
  ControlParam::Assign(source);
  animates_.SetDirect(source.animates_.Value());
  isAnimating_.SetDirect(source.isAnimating_.Value());
  isAutoKeying_.SetDirect(source.isAutoKeying_.Value());
  persistant_.SetDirect(source.persistant_.Value());
  // Without this a plug-in's 0 would be lost on the way to its instances.
  evaluateOnChange_.SetDirect(source.evaluateOnChange_.Value());
  pluginMayWrite_.SetDirect(source.pluginMayWrite_.Value());
  cacheInvalidation_.SetDirect(source.cacheInvalidation_.Value());
  return *this;
}

// Refreshes the animating state from the current key count just before the plug-in reads it. If
// counting fails or throws, the previous value is kept.
void ValueParameter::OnBeforeGet(const char* name, int, void*) {
  if (name == nullptr || std::strcmp(name, kOfxParamPropIsAnimating) != 0) return;
  unsigned int count = 0;
  try {
    if (GetNumKeys(&count) != kOfxStatOK) return;
  } catch (const std::exception&) {
    return;
  }
  isAnimating_.SetDirect(count != 0);
}

void ValueParameter::OnPropertySet(const char* name) {
  // An evaluate-on-change set is handled here and not passed to Parameter.
  if (name != nullptr && std::strcmp(name, kOfxParamPropEvaluateOnChange) == 0) {
    ApplyEvaluateOnChange(PropertyKey());
    return;
  }
  Parameter::OnPropertySet(name);
}

void ValueParameter::ApplyEvaluateOnChange(const std::string& key) {
  // Only a false value has an effect. Setting it back to true leaves notifications as they are.
  if (evaluateOnChange_.Value()) return;
  project::AbstractPluginInstance* effect = nullptr;
  const auto properties = EffectProperties(&effect);
  if (!properties) return;
  try {
    properties->DisablePropertyNotifications(key);
  } catch (const std::exception&) {
    // No property yet: its BuildUI applies the setting when it makes it.
  }
}

std::shared_ptr<project::PropertyManager> ValueParameter::EffectProperties(
    project::AbstractPluginInstance** effect) const {
  project::AbstractPluginInstance* instance = GetEffectInstance();
  // The effect pointer is written even when it is null.
  if (effect != nullptr) *effect = instance;
  return instance != nullptr ? instance->Properties() : nullptr;
}

OfxStatus ValueParameter::CheckWriteAllowed() const {
  PluginContextInstance* owner = GetOwnerInstance();
  if (owner == nullptr || owner->GetPluginManager() == nullptr) return kOfxStatErrBadHandle;
  // Writes are refused with kOfxStatErrBadHandle while the owner reports a nonzero property change
  // reason.
  if (owner->PropertyChangeReason() != 0) return kOfxStatErrBadHandle;
  return kOfxStatOK;
}

OfxStatus ValueParameter::WriteValueAtTime(const project::PropertyValue& value, double time, const std::string& key,
                                           bool atTime) {
  project::AbstractPluginInstance* effect = nullptr;
  const auto properties = EffectProperties(&effect);
  if (effect == nullptr || !properties) return kOfxStatErrUnknown;
  // The time is converted before the write check; both paths use the same millisecond time.
  const int ms = ToMs(time);
  if (const OfxStatus refused = CheckWriteAllowed(); refused != kOfxStatOK) return refused;

  // With an active link, the application stores the value. PropertyChanged then runs under the
  // owner's plug-in-modify guard with the application reason. A standard exception answers
  // kOfxStatErrBadHandle.
  if (HasActiveEditLink(effect)) {
    try {
      project::AbstractPluginManager::Callbacks* callbacks = HostCallbacks();
      if (callbacks != nullptr && HasActiveEditLink(effect))
        callbacks->SetPropertyValue(effect, effect->ID(), key, ms, value, atTime, false);
      const auto guard = PluginContextInstance::MakePluginModifyParamGuard(GetOwnerInstance());
      effect->PropertyChanged(key, kApplicationEdit);
    } catch (const std::exception&) {
      return kOfxStatErrBadHandle;
    }
    return kOfxStatOK;
  }

  const auto keys = properties->KeyFrames(key);
  // A missing key list throws here, where the other key methods return a status.
  if (!keys) throw project::PropertyNotFoundException(key);
  const bool canAnimate = properties->PropertyType(key) == project::PropertyManager::Animatable;
  // A static property stays static and loses any keys, unless the write is at a time on an
  // animatable property. Otherwise a key at that millisecond is replaced, or a new key is added.
  if (properties->IsStatic(key) && !(atTime && canAnimate)) {
    keys->Clear();
    properties->SetStaticValue(key, value);
  } else if (const auto existing = keys->Get(ms)) {
    existing->SetValue(value);
  } else {
    keys->Set(ms, value);
  }
  effect->PropertyChanged(key, kDirectEdit);
  return kOfxStatOK;
}

OfxStatus ValueParameter::GetNumKeys(unsigned int* count) { return GetNumKeysOf(PropertyKey(), count); }

OfxStatus ValueParameter::GetKeyTime(unsigned int index, double* time) {
  return GetKeyTimeOf(PropertyKey(), index, time);
}

OfxStatus ValueParameter::GetKeyIndex(double time, int direction, int* index) {
  return GetKeyIndexOf(PropertyKey(), time, direction, index);
}

OfxStatus ValueParameter::DeleteKey(double time) { return DeleteKeyOf(PropertyKey(), time); }

OfxStatus ValueParameter::DeleteAllKeys() { return DeleteAllKeysOf(PropertyKey()); }

OfxStatus ValueParameter::GetNumKeysOf(const std::string& key, unsigned int* count) {
  const auto properties = EffectProperties(nullptr);
  if (!properties || count == nullptr) return kOfxStatErrUnknown;
  // A static property counts as having no keys.
  if (properties->IsStatic(key)) {
    *count = 0;
    return kOfxStatOK;
  }
  *count = static_cast<unsigned int>(properties->KeyFrames(key)->Count());
  return kOfxStatOK;
}

OfxStatus ValueParameter::GetKeyTimeOf(const std::string& key, unsigned int index, double* time) {
  const auto properties = EffectProperties(nullptr);
  if (!properties || time == nullptr) return kOfxStatErrUnknown;
  if (properties->IsStatic(key)) return kOfxStatErrBadIndex;
  // For keys at 800, 0 and 400 ms, the sorted order is 0, 400, 800. Index 1 is then 400 ms, which
  // is frame 10 at 25 fps. An index past the end answers kOfxStatErrBadIndex.
  std::vector<int> locations = properties->KeyFrames(key)->Locations();
  if (index >= locations.size()) return kOfxStatErrBadIndex;
  std::sort(locations.begin(), locations.end());
  *time = ToFrames(locations[index]);
  return kOfxStatOK;
}

// Direction 0 wants a key at exactly that time, a negative direction the last key before it, and a
// positive one the first key after it. With keys at 0, 400 and 800 ms and a time of 400 ms, these
// give 1, 0 and 2. A static property, or no key in that direction, answers kOfxStatFailed.
OfxStatus ValueParameter::GetKeyIndexOf(const std::string& key, double time, int direction, int* index) {
  const auto properties = EffectProperties(nullptr);
  if (!properties || index == nullptr) return kOfxStatErrUnknown;
  if (properties->IsStatic(key)) return kOfxStatFailed;
  std::vector<int> locations = properties->KeyFrames(key)->Locations();
  std::sort(locations.begin(), locations.end());
  const int c = ToMs(time);
  int exact = -1, before = -1, after = -1;
  for (size_t i = 0; i < locations.size(); ++i) {
    if (locations[i] == c) {
      exact = static_cast<int>(i);
    } else if (locations[i] < c) {
      before = static_cast<int>(i);
    } else {
      after = static_cast<int>(i);
      // Sorting lets the scan stop at the first later key, by which point `before` already holds
      // the last earlier one.
      break;
    }
  }
  const int found = direction == 0 ? exact : (direction < 0 ? before : after);
  if (found < 0) return kOfxStatFailed;
  *index = found;
  return kOfxStatOK;
}

OfxStatus ValueParameter::DeleteKeyOf(const std::string& key, double time) {
  project::AbstractPluginInstance* effect = nullptr;
  const auto properties = EffectProperties(&effect);
  if (effect == nullptr || !properties) return kOfxStatErrUnknown;
  const int ms = ToMs(time);
  project::AbstractPluginManager::Callbacks* callbacks = HostCallbacks();
  // Through the application, any exception answers kOfxStatFailed and nothing is changed locally.
  if (callbacks != nullptr && HasActiveEditLink(effect)) {
    try {
      callbacks->DeleteKeyFrame(effect, key, ms);
    } catch (...) {
      return kOfxStatFailed;
    }
    return kOfxStatOK;
  }
  // No road to the application: edit the keys as the write path does.
  if (const OfxStatus refused = CheckWriteAllowed(); refused != kOfxStatOK) return refused;
  try {
    const auto keys = properties->KeyFrames(key);
    if (!keys) return kOfxStatFailed;
    // A time with no key answers kOfxStatErrBadIndex.
    if (!keys->Remove(ms)) return kOfxStatErrBadIndex;
  } catch (...) {
    return kOfxStatFailed;
  }
  effect->PropertyChanged(key, kDirectEdit);
  return kOfxStatOK;
}

OfxStatus ValueParameter::DeleteAllKeysOf(const std::string& key) {
  project::AbstractPluginInstance* effect = nullptr;
  const auto properties = EffectProperties(&effect);
  if (effect == nullptr || !properties) return kOfxStatErrUnknown;
  project::AbstractPluginManager::Callbacks* callbacks = HostCallbacks();
  try {
    const auto keys = properties->KeyFrames(key);
    // With an active link, each key is deleted through the callbacks. A missing key list counts as
    // done.
    if (callbacks != nullptr && HasActiveEditLink(effect)) {
      if (keys)
        for (int location : keys->Locations()) callbacks->DeleteKeyFrame(effect, key, location);
      return kOfxStatOK;
    }
    if (const OfxStatus refused = CheckWriteAllowed(); refused != kOfxStatOK) return refused;
    if (!keys) return kOfxStatFailed;
    // An empty list succeeds without a change notification.
    if (keys->IsEmpty()) return kOfxStatOK;
    keys->Clear();
  } catch (...) {
    return kOfxStatFailed;
  }
  effect->PropertyChanged(key, kDirectEdit);
  return kOfxStatOK;
}

OfxStatus ValueParameter::CopyFrom(AbstractParameter* source, double offset, const OfxRangeD* range) {
  if (source == nullptr || source->GetType() != GetType()) return kOfxStatErrBadHandle;
  // The type must match and the source must be a ValueParameter; the keys themselves are copied by
  // key name.
  if (dynamic_cast<ValueParameter*>(source) == nullptr) return kOfxStatErrBadHandle;
  return CopyKeysFrom(PropertyKey(), source->PropertyKey(), offset, range);
}

OfxStatus ValueParameter::CopyKeysFrom(const std::string& key, const std::string& sourceKey, double offset,
                                       const OfxRangeD* range) {
  project::AbstractPluginInstance* effect = nullptr;
  const auto properties = EffectProperties(&effect);
  if (effect == nullptr || !properties) return kOfxStatErrUnknown;
  // Range bounds are inclusive, in milliseconds.
  const int lower = range != nullptr ? ToMs(range->min) : kCopyAllLower;
  const int upper = range != nullptr ? ToMs(range->max) : kCopyAllUpper;
  // A key keeps its frame offset. At 25 fps, a key at 400 ms with offset 5 lands at (10 + 5)
  // frames, which is 600 ms.
  const auto destination = [&](int location) { return ToMs(ToFrames(location) + offset); };
  project::AbstractPluginManager::Callbacks* callbacks = HostCallbacks();
  bool copied = false;
  try {
    const auto sourceKeys = properties->KeyFrames(sourceKey);
    // A source with no key list copies nothing and still succeeds.
    if (!sourceKeys) return kOfxStatOK;
    // This path is taken whenever callbacks exist, whether or not an edit link is active.
    if (callbacks != nullptr) {
      for (int location : sourceKeys->Locations())
        if (lower <= location && location <= upper)
          callbacks->CopyKeyFrame(effect, sourceKey, location, key, destination(location));
      return kOfxStatOK;
    }
    // No road to the application: copy the keys as the write path would.
    if (const OfxStatus refused = CheckWriteAllowed(); refused != kOfxStatOK) return refused;
    const auto targetKeys = properties->KeyFrames(key);
    if (!targetKeys) return kOfxStatFailed;
    for (const auto& frame : sourceKeys->KeyFrames()) {
      const int location = frame->Time();
      if (location < lower || location > upper) continue;
      targetKeys->Set(destination(location), frame->Value());
      copied = true;
    }
  } catch (...) {
    return kOfxStatFailed;
  }
  // Only a copy that placed at least one key sends a change notification.
  if (copied) effect->PropertyChanged(key, kDirectEdit);
  return kOfxStatOK;
}

double ValueParameter::PixelAspectRatio() const {
  // A ratio that is zero, infinite or NaN is read as 1.
  const auto usable = [](double ratio) { return std::isfinite(ratio) && ratio != 0 ? ratio : 1.0; };
  project::AbstractPluginInstance* effect = GetEffectInstance();
  project::AbstractPluginManager* manager = PluginManager();
  if (effect == nullptr || manager == nullptr) return 1.0;
  const auto project = manager->CurrentProjectForEffectInstance(effect);
  if (!project) return 1.0;
  // For an effect on a layer of a composition, the layer decides the ratio. An asset layer uses
  // its source's ratio, falling back to the composition's; grade, text and 3D model layers use the
  // composition's. Other layer kinds, and layers with no video, answer 1.
  if (effect->Kind() == project::AbstractPluginInstance::KindEffect) {
    if (const auto* onLayer = dynamic_cast<const project::EffectInstance*>(effect)) {
      const auto composition =
          project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), onLayer->ParentTimelineID());
      if (composition) {
        const auto layer = composition->FindLayerByID(onLayer->ParentID());
        if (!layer || !layer->HasVideo()) return 1.0;
        switch (layer->Kind()) {
          case project::LayerKindAsset: {
            const auto source = layer->SourceAsset(project->Assets());
            return usable(source ? source->PixelAspectRatioValue() : composition->Settings().PixelAspectRatioValue());
          }
          case project::LayerKindGrade:
          case project::LayerKindText:
          case project::LayerKindModel3D:
            return usable(composition->Settings().PixelAspectRatioValue());
          default:
            return 1.0;
        }
      }
    }
  }
  // Any other effect, or one whose composition is not found, uses the sequence settings, or 1 when
  // there is no sequence.
  const auto sequence = project->Sequence();
  return sequence ? usable(sequence->Settings().PixelAspectRatioValue()) : 1.0;
}

bool ValueParameter::AppliesPixelAspect() const {
  project::AbstractPluginInstance* effect = GetEffectInstance();
  project::AbstractPluginManager* manager = PluginManager();
  if (effect == nullptr || manager == nullptr) return false;
  const auto project = manager->CurrentProjectForEffectInstance(effect);
  if (!project) return false;
  // Instances that are not effects always apply the ratio. Layer effects apply it only on grade,
  // text and 3D model layers with video, so asset layers do not.
  if (effect->Kind() != project::AbstractPluginInstance::KindEffect) return true;
  const auto* onLayer = dynamic_cast<const project::EffectInstance*>(effect);
  if (onLayer == nullptr) return false;
  const auto composition =
      project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), onLayer->ParentTimelineID());
  if (!composition) return false;
  const auto layer = composition->FindLayerByID(onLayer->ParentID());
  if (!layer || !layer->HasVideo()) return false;
  const int kind = layer->Kind();
  return kind == project::LayerKindGrade || kind == project::LayerKindText || kind == project::LayerKindModel3D;
}

bool ValueParameter::CreateValueProperty(const PropertyManagerPtr& properties, const std::string& key,
                                         const project::PropertyValue& defaultValue,
                                         const project::PropertyValueRange* range) const {
  if (!properties) return false;
  // The property can hold keys only when the parameter animates. A range is passed only when
  // given.
  const auto type = Animates() ? project::PropertyManager::Animatable : project::PropertyManager::NotAnimatable;
  try {
    if (range != nullptr) {
      properties->CreateProperty(key, defaultValue, *range, type);
    } else {
      properties->CreateProperty(key, defaultValue, type);
    }
  } catch (const std::exception&) {
    // Any standard exception, for example from a key that already exists, is reported as false so
    // the caller builds no control.
    return false;
  }
  return true;
}

void ValueParameter::ApplyNotificationSetting(const PropertyManagerPtr& properties, const std::string& key) const {
  // Errors are ignored, leaving notifications on.
  if (EvaluatesOnChange() || !properties) return;
  try {
    properties->DisablePropertyNotifications(key);
  } catch (const std::exception&) {
  }
}

// Bit 0x01 is set when the parameter animates, and 0x02 when it is not shown or is
// host-controlled. No undo clears 0x01 and sets 0x40, so an animating, shown, non-undoable
// parameter gives 0x40.
int ValueParameter::ValueControlFlags() const {
  int flags = Animates() ? 0x01 : 0;
  if (!IsShown()) flags |= 0x02;
  if (!canUndo_.Value()) flags = (flags & ~0x01) | 0x40;
  if (IsHostControlled()) flags |= 0x02;
  return flags;
}

}  // namespace kavo::pendrel::OFX
