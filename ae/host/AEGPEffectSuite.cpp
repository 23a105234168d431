// The AEGP Effect and Dynamic Stream suites over the project's effect
// instances. A gone layer or effect answers 3; an unknown installed key 1.
#include "ae/host/AEGPEffectSuite.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/host/SuiteFillers.h"
#include "ae/plugin/AEPluginFile.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/PluginInstance.h"

namespace kavo::pendrel {

namespace {

// AEGP_GetEffectFlags sets no bit other than this one, and it reflects only whether the effect is
// enabled.
constexpr A_long kEffectActive = 1;
// The two flag values AEGP_SetDynamicStreamFlag acts on. Any other flag returns success and leaves
// the stream unchanged. AEGP_GetDynamicStreamFlags reports only kDynStreamHidden.
constexpr A_long kDynStreamHidden = 2;
constexpr A_long kDynStreamDisabled = 16;

// Resolves a plug-in pointer to a layer only when it is a live handle of layer kind. *handle is
// written only on that path, so callers start it at null and test the returned layer first. An
// expired weak reference gives null even though *handle was set.
std::shared_ptr<project::AbstractLayer> LiveLayer(const void* pointer, AEHandle** handle) {
  AEHandle* h = AEHandle::Live(pointer);
  if (h == nullptr || h->Kind() != kAEHandleLayer) return nullptr;
  *handle = h;
  return static_cast<LayerHandle*>(h)->layer.lock();
}

// Same check as LiveLayer for effect-instance handles. The handle output is optional, and a stale
// handle, a wrong kind or an expired instance each give null.
std::shared_ptr<project::EffectInstance> LiveEffect(const void* pointer, AEHandle** handle = nullptr) {
  AEHandle* h = AEHandle::Live(pointer);
  if (h == nullptr || h->Kind() != kAEHandleEffectInstance) return nullptr;
  if (handle != nullptr) *handle = h;
  return static_cast<EffectInstanceHandle*>(h)->effect.lock();
}

// The manager services of the plug-in call running on this thread.
AEManagerServices* CurrentServices() {
  // This is null when no plug-in call is running on this thread. AEGP_GetEffectMatchName then
  // answers A_Err_GENERIC.
  const PFProg* prog = CurrentCallProg();
  return prog != nullptr ? prog->manager : nullptr;
}

// The property of the stream's parameter, or empty.
std::string DynamicStreamProperty(const StreamTarget& s) {
  // Only effect streams (kind 0) with both a file and an instance map to a property. The name is
  // the parameter's ID as decimal text, so ID 7 gives "7". It is empty when the file has no ID for
  // the index, and every caller treats empty as nothing to do.
  A_long id = 0;
  if (s.kind != 0 || s.file == nullptr || s.instance == nullptr || !s.file->ParamID(s.parameterIndex, id)) return {};
  return std::to_string(id);
}

// instance must not be null. Both callers pass s.instance only after DynamicStreamProperty has
// checked it.
project::AbstractPluginManager::Callbacks* CallbacksOf(project::AbstractPluginInstance* instance) {
  project::AbstractPluginManager* manager = instance->PluginManager();
  return manager != nullptr ? manager->HostCallbacks() : nullptr;
}

}  // namespace

// name must have room for 48 bytes: at most 47 are copied and the NUL goes right after them. A
// 60-byte match name keeps bytes 0 to 46 and puts the NUL at index 47.
void CopyEffectMatchName(const std::string& matchName, A_char* name) {
  const size_t length = std::min<size_t>(matchName.size(), 47);
  std::memcpy(name, matchName.data(), length);
  name[length] = '\0';
}

A_Err AEGP_GetLayerNumEffects(AEGP_LayerH layer, A_long* count) {
  AEHandle* h = nullptr;
  const auto l = LiveLayer(layer, &h);
  // *count is written only on success.
  if (!l || count == nullptr) return A_Err_PARAMETER;
  *count = static_cast<A_long>(l->Effects().size());
  return A_Err_NONE;
}

A_Err AEGP_GetLayerEffectByIndex(AEGP_PluginID, AEGP_LayerH layer, A_long index, AEGP_EffectRefH* effect) {
  AEHandle* h = nullptr;
  const auto l = LiveLayer(layer, &h);
  if (!l || effect == nullptr) return A_Err_PARAMETER;
  // The list is copied once, so the bounds check and the indexed read see the same effects.
  const project::EffectList effects = l->Effects();
  if (index < 0 || static_cast<size_t>(index) >= effects.size()) return A_Err_PARAMETER;
  // The index is validated before the handle manager is checked. An out-of-range index therefore
  // answers A_Err_PARAMETER even when the owner has no manager.
  if (h->owner == nullptr || !h->owner->handleManager) return A_Err_GENERIC;
  *effect = reinterpret_cast<AEGP_EffectRefH>(static_cast<AEHandle*>(
      h->owner->handleManager->EffectInstanceHandleFor(h->project, effects[static_cast<size_t>(index)])));
  return A_Err_NONE;
}

A_Err AEGP_GetInstalledKeyFromLayerEffect(AEGP_EffectRefH effect, A_long* key) {
  AEHandle* h = nullptr;
  const auto e = LiveEffect(effect, &h);
  if (!e || key == nullptr) return A_Err_PARAMETER;
  const auto plugin = e->Plugin();
  // Bad caller input answers A_Err_PARAMETER. A missing plug-in or manager is host state and
  // answers A_Err_GENERIC.
  if (!plugin || h->owner == nullptr || h->owner->manager == nullptr) return A_Err_GENERIC;
  // An exception from the key lookup becomes A_Err_GENERIC with *key left as it was.
  try {
    *key = h->owner->manager->GetEffectAEID(plugin->ID());
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

A_Err AEGP_GetEffectFlags(AEGP_EffectRefH effect, A_long* flags) {
  const auto e = LiveEffect(effect);
  if (!e || flags == nullptr) return A_Err_PARAMETER;
  *flags = e->IsEnabled() ? kEffectActive : 0;
  return A_Err_NONE;
}

A_Err AEGP_EffectCallGeneric(AEGP_PluginID, AEGP_EffectRefH effect, const A_Time* time, PF_Cmd command, void* extra) {
  AEHandle* h = nullptr;
  const auto e = LiveEffect(effect, &h);
  if (!e) return A_Err_PARAMETER;
  const auto plugin = e->Plugin();
  // Only plug-ins that report IsAE can take a generic call. Any other kind answers A_Err_GENERIC
  // before a file is looked up.
  if (!plugin || !plugin->IsAE() || h->owner == nullptr || h->owner->manager == nullptr) return A_Err_GENERIC;
  AEPluginFile* file = h->owner->manager->AEFileOf(*plugin);
  if (file == nullptr) return A_Err_GENERIC;
  try {
    // e holds a strong reference, so the raw pointer stays valid for the whole call into the other
    // effect.
    file->EffectCallGeneric(e.get(), time, command, extra);
  } catch (const std::exception&) {
    return A_Err_GENERIC;
  }
  return A_Err_NONE;
}

A_Err AEGP_GetEffectMatchName(A_long key, A_char* name) {
  AEManagerServices* services = CurrentServices();
  if (services == nullptr || name == nullptr) return A_Err_GENERIC;
  project::AbstractPluginManager* manager = services->ProjectPluginManager();
  if (manager == nullptr) return A_Err_GENERIC;
  std::shared_ptr<project::AbstractPlugin> plugin;
  try {
    // The installed key is first turned into the project's plug-in ID, and the plug-in is then
    // looked up by that ID. A throw from either step is caught below.
    plugin = manager->PluginByID(services->GetEffectKVID(key));
  } catch (const std::exception&) {
    // An unknown key: nothing written.
    return A_Err_GENERIC;
  }
  if (!plugin) return A_Err_GENERIC;
  // The plug-in's reverse-domain name serves as the match name, cut to 47 bytes.
  CopyEffectMatchName(plugin->ReverseDomainName(), name);
  return A_Err_NONE;
}

A_Err AEGP_GetDynamicStreamFlags(AEGP_StreamRefH stream, A_long* flags) {
  StreamTarget s;
  // A null flags pointer or an unresolvable stream returns success with nothing written. Streams
  // of any kind other than 0 report no flags.
  if (flags == nullptr || !StreamTargetOf(stream, &s)) return A_Err_NONE;
  if (s.kind != 0) {
    *flags = 0;
    return A_Err_NONE;
  }
  try {
    const std::string name = DynamicStreamProperty(s);
    // With no property name, *flags is left unwritten and the call still succeeds.
    if (name.empty()) return A_Err_NONE;
    auto* instance = dynamic_cast<project::PluginInstance*>(s.instance);
    // A property state of 0 means hidden. An instance that is not a PluginInstance counts as
    // visible unless the application overrides it below.
    bool visible = instance == nullptr || instance->PropertyState(name) != 0;
    project::AbstractPluginManager::Callbacks* callbacks = CallbacksOf(s.instance);
    // When the instance has an edit link and callbacks exist, the application's property state
    // replaces the local one.
    if (s.instance->EditLink() != nullptr && callbacks != nullptr)
      visible = callbacks->PropertyState(s.instance, name) != 0;
    *flags = visible ? 0 : kDynStreamHidden;
  } catch (const std::exception&) {
  }
  // Exceptions inside the block are swallowed, so *flags may stay unwritten while A_Err_NONE is
  // returned.
  return A_Err_NONE;
}

A_Err AEGP_SetDynamicStreamFlag(AEGP_StreamRefH stream, A_long flag, A_Boolean, A_Boolean set) {
  StreamTarget s;
  if (!StreamTargetOf(stream, &s) || s.kind != 0) return A_Err_NONE;
  if (flag != kDynStreamHidden && flag != kDynStreamDisabled) return A_Err_NONE;
  try {
    const std::string name = DynamicStreamProperty(s);
    if (name.empty()) return A_Err_NONE;
    // Setting either flag stores state 0 and clearing it stores 1. Disabling a stream therefore
    // also reads back as hidden in AEGP_GetDynamicStreamFlags.
    const uint8_t enabled = set ? 0 : 1;
    // The local state is written first, then mirrored to the application when the instance is
    // linked. This keeps both sources that AEGP_GetDynamicStreamFlags consults in step.
    s.instance->SetPropertyState(name, enabled);
    project::AbstractPluginManager::Callbacks* callbacks = CallbacksOf(s.instance);
    if (s.instance->EditLink() != nullptr && callbacks != nullptr)
      callbacks->SetPropertyState(s.instance, name, enabled);
  } catch (const std::exception&) {
  }
  return A_Err_NONE;
}

}  // namespace kavo::pendrel
