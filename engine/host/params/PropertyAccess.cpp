/*
 * Reads and writes properties of the host's current effect instance, answering an empty optional
 * or an error code instead of throwing. Reads ask the instance's property manager for a value at a
 * time, and the typed reads and layer references build on ReadValue. A write first checks the
 * manager's callbacks, the change reason, the property's current alternative and that the value is
 * finite. It then either forwards the value through an active edit link or stores a static value
 * or keyframe itself. Last, it notifies the instance unless the instance is being restored.
 */
#include "engine/host/params/PropertyAccess.h"

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/params/ControlFlags.h"
#include "engine/manager/PluginManager.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/KeyFrame.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::pendrel::params {

namespace {

// The message during which an instance is restored: its writes are no edits.
constexpr int kInstanceRestoredMessage = KAVO_MSG_INSTANCE_RESTORED;

// Only change reasons 0 and 3 let a write through; any other reason makes WritePropertyValue
// answer KavoChangeRefused.
bool IsWriteAllowed(project::ChangeReason reason) { return reason == 0 || reason == 3; }

}  // namespace

std::shared_ptr<project::PropertyManager> InstanceProperties(KavoHost* h) {
  if (!h || !h->instance) return nullptr;
  return h->instance->Properties();
}

bool UsesLinearColor(KavoHost* h) {
  if (!h || !h->manager || !h->instance) return false;
  const std::shared_ptr<project::Project> project = h->manager->CurrentProjectForEffectInstance(h->instance);
  // No project found for the instance counts as not linear.
  return project && project->Settings().UseLinearColor();
}

std::optional<project::PropertyValue> ReadValue(KavoHost* h, const char* name, int time, bool linear) noexcept {
  try {
    if (!name) return std::nullopt;
    const auto properties = InstanceProperties(h);
    if (!properties || !properties->HasProperty(name)) return std::nullopt;
    return properties->ValueAtTime(name, linear, time);
  } catch (...) {
    // Any exception becomes an empty result, which keeps the noexcept promise.
    return std::nullopt;
  }
}

std::optional<std::string> ReadLayerReference(KavoHost* h, const char* name, int time) noexcept {
  try {
    const std::optional<zytl::ZyID> id = ReadValueAs<zytl::ZyID>(h, name, time);
    if (!id) return std::nullopt;
    std::string reference = id->ToString();
    // The name is non-null here because ReadValue answers nothing for a null name. The companion
    // is the picker's name with the suffix appended.
    const std::string companion = std::string(name) + kIgnoreInvisibleSuffix;
    const std::optional<bool> ignore = ReadValueAs<bool>(h, companion.c_str(), time);
    // An absent or false companion leaves the bare identifier text.
    if (ignore && *ignore) reference += ":I";
    return reference;
  } catch (...) {
    return std::nullopt;
  }
}

int WritePropertyValue(KavoHost* h, const std::string& name, int time, const project::PropertyValue& value,
                       int flags, bool makeKey) noexcept {
  try {
    if (!h || !h->manager || !h->manager->HostCallbacks()) return KavoErrorNoHostCallbacks;
    const auto properties = InstanceProperties(h);
    if (!properties) return KavoErrorInvalidRequest;
    const project::ChangeReason reason = h->manager->PropertyChangeReason();
    // Refusal for the reason comes before the name and type checks, so a refused write reports
    // KavoChangeRefused even for an unknown name.
    if (!IsWriteAllowed(reason)) return KavoChangeRefused;
    // A value of another alternative would sit in the keyframes unchecked.
    if (!properties->HasProperty(name) || properties->DefaultValue(name).which() != value.which())
      return KavoErrorInvalidRequest;
    // Stored, it would make the project unreadable when saved.
    if (!project::PropertyValueIsFinite(value)) return KavoErrorInvalidRequest;

    // The keyframe flag forces a key even when makeKey is false.
    if (flags & kWriteKeyframe) makeKey = true;
    // This bit is only forwarded to the edit link's callback; a direct write ignores it.
    const bool bit3 = (flags & kWriteBit3) != 0;
    const bool restoring = h->message == kInstanceRestoredMessage;

    project::EditLink* link = h->instance->EditLink();
    // With an active link the value goes to the host callbacks, and the local property manager is
    // left unchanged.
    if (link && link->IsActive()) {
      try {
        project::AbstractPluginManager::Callbacks* callbacks = h->manager->HostCallbacks();
        if (!callbacks) return KavoSuccess;
        callbacks->SetPropertyValue(h->instance, h->instance->ID(), name, time, value, makeKey, bit3);
        // Notifies with reason 3, not the manager's reason.
        if (!restoring) h->instance->PropertyChanged(name, 3);
        return KavoSuccess;
      } catch (...) {
        // A throw from the callback is reported as a refusal, not as an invalid request.
        return KavoChangeRefused;
      }
    }

    // A static property with no key requested loses all its keyframes, so only the new static
    // value remains.
    if (properties->IsStatic(name) && !makeKey) {
      if (const auto keys = properties->KeyFrames(name)) keys->Clear();
      properties->SetStaticValue(name, value);
    } else {
      const auto keys = properties->KeyFrames(name);
      if (!keys) return KavoErrorInvalidRequest;
      // A key already at this time is updated in place; otherwise a new key is added.
      if (const auto existing = keys->Get(time))
        existing->SetValue(value);
      else
        keys->Set(time, value);
    }
    if (!restoring) h->instance->PropertyChanged(name, reason);
    return KavoSuccess;
  } catch (...) {
    return KavoErrorInvalidRequest;
  }
}

}  // namespace kavo::pendrel::params
