// The instance life-cycle and the property-change and background messages.
#include <GL/glew.h>

#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/PluginFilePrivate.h"
#include "engine/pluginfile/PluginMessageTables.h"
#include "platform/text/Utf.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::pendrel {

namespace {

using project::AbstractPlugin;
using project::AbstractPluginInstance;

// Names of the host's own preset controls. NotifyPropertyChanged catches changes to these three
// before anything else and never forwards them to the plug-in. PresetSelection reads the first of
// them.
constexpr char kPresetControl[] = "pluginPreset";
constexpr char kPresetSaveControl[] = "pluginPresetSave";
constexpr char kPresetDeleteControl[] = "pluginPresetDelete";

// Pops the change reason it pushed on every way out.
class ChangeReasonScope {
 public:
  // The reason is pushed only when a manager exists, and the destructor checks the same pointer,
  // so every push is paired with exactly one pop.
  ChangeReasonScope(PluginManager* manager, project::ChangeReason reason) : manager_(manager) {
    if (manager_) manager_->SetPropertyChangeReason(reason);
  }
  ~ChangeReasonScope() {
    if (manager_) manager_->ResetPropertyChangeReason();
  }
  // A copy would run the destructor a second time and pop one reason more than was pushed.
  ChangeReasonScope(const ChangeReasonScope&) = delete;
  ChangeReasonScope& operator=(const ChangeReasonScope&) = delete;

 private:
  PluginManager* manager_;
};

// The instance's preset selection at time 0; 0 when it has none.
int PresetSelection(const AbstractPluginInstance& instance) {
  // This is a reference to the instance's own pointer, so no extra ownership is taken for this
  // short read.
  const std::shared_ptr<project::PropertyManager>& properties = instance.Properties();
  if (!properties || !properties->HasProperty(kPresetControl)) return 0;
  // A value stored under the preset control that cannot be read as an int counts as no selection,
  // so the exception does not leave this helper. A missing property has already returned 0 above.
  try {
    return project::ValueAtTimeAs<int>(*properties, kPresetControl, 0);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

// A null instance returns before any message is sent. Each call builds a fresh host and API pair
// with no renderer and an empty layer chain. After the set-up message, whatever the plug-in left
// in api.instanceData is stored on the instance.
void PluginFile::SetupInstance(AbstractPluginInstance* instance) {
  if (!instance) return;
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  SendMessage(host, api, KAVO_MSG_SETUP_INSTANCE);
  instance->SetPluginInstanceData(api.instanceData);
}

// The clearing guard is built before the message. Its destructor therefore runs after SendMessage,
// whether that call returns or throws.
void PluginFile::ShutdownInstance(AbstractPluginInstance* instance) {
  if (!instance) return;
  // The plug-in's word is gone after this call whatever the plug-in did, so
  // that no later call hands it back.
  struct ClearInstanceData {
    AbstractPluginInstance* instance;
    ~ClearInstanceData() { instance->SetPluginInstanceData(nullptr); }
  } clear{instance};
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  const int result = SendMessage(host, api, KAVO_MSG_SHUTDOWN_INSTANCE);
  // A non-OK answer is only logged, and only when a manager exists. The instance data is cleared
  // in every case.
  if (result != KAVO_NOTIFY_OK && d_->manager) {
    d_->manager->LogErrorValue(L"ShutdownInstance returned error " + std::to_wstring(result) + L" for plugin: ",
                               d_->path);
  }
}

// Unlike set-up and shut-down, this has no null check: the instance goes to CreateAPI as given.
void PluginFile::SyncData(AbstractPluginInstance* instance) const {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  SendMessage(host, api, KAVO_MSG_SYNC_DATA);
}

// The plug-in reaches the XML target through the host record. The byte-writing entry is installed
// on the API just before the message, so the plug-in can call it while handling serialization.
void PluginFile::SerializeInstanceData(AbstractPluginInstance* instance, project::XmlDocument& document,
                                       project::XmlNode& node) const {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  host.xmlDocument = document;
  host.xmlNode = node;
  api.SerializeInstanceBytes = &PluginHostAPI::SerializeInstanceBytes;
  SendMessage(host, api, KAVO_MSG_SERIALIZE_INSTANCE_DATA);
}

// The record is built before the bytes are checked, so the message is sent even when there is
// nothing to read.
void PluginFile::DeserializeInstanceData(AbstractPluginInstance* instance, unsigned char* bytes, int size) {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  // A negative size or missing bytes reach the plug-in as no bytes at all.
  const bool valid = bytes != nullptr && size > 0;
  // For example, bytes non-null with size -5 gives nullptr and 0. So does size 0. Only a positive
  // size with real bytes is passed through.
  api.instanceBytes = valid ? bytes : nullptr;
  api.instanceBytesSize = valid ? size : 0;
  SendMessage(host, api, KAVO_MSG_DESERIALIZE_INSTANCE_DATA);
}

void PluginFile::NotifyInstanceRestored(AbstractPluginInstance* instance,
                                        const AbstractPlugin::VersionInfo& savedBy) const {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  // The parts are in the order major, minor, revision, build. The array lives on this stack frame,
  // so the pointer in info is usable only while the message runs.
  const int32_t savedVersion[4] = {savedBy.Major, savedBy.Minor, savedBy.Revision, savedBy.Build};
  tagKavoRestoreInfo info;
  // Zeroing means every field of the restore record not set below reads as 0 or null.
  std::memset(&info, 0, sizeof info);
  info.savedVersion = savedVersion;
  info.savedVersionNumber = CombinedVersionNumber(savedBy);
  // Before the message number is set: clearing is an ordinary change, not
  // part of the restore.
  api.ClearPersistentMessage(&host);
  api.messageData = &info;
  SendMessage(host, api, KAVO_MSG_INSTANCE_RESTORED);
}

// This is the shared body of the begin and end brackets. The reason is pushed before the render
// context is taken and popped when this returns, after the message. Unlike NotifyPropertyChanged,
// change.time is the time argument, not the stored render time. Because the record was zeroed,
// change.name stays null and the bracket names no property.
void PluginFile::SendPropertyChangeBracket(AbstractPluginInstance* instance, project::ChangeReason reason,
                                           RenderContextType type, void* context, int time, int frame, bool inRender,
                                           lumo::lib::Renderer* renderer, const LayerChain& layers, int message) {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, renderer, layers);
  host.inRender = inRender;
  host.frame = frame;
  api.renderContext = context;
  api.renderContextType = type;
  ChangeReasonScope reasonScope(d_->manager, reason);
  TakeRenderContext(host, type, context, true);
  tagKavoPropertyChange change;
  std::memset(&change, 0, sizeof change);
  change.time = time;
  change.changeCode = ChangeCodeForReason(reason);
  api.messageData = &change;
  SendMessage(host, api, message);
}

void PluginFile::NotifyBeginPropertyChanged(AbstractPluginInstance* instance, project::ChangeReason reason,
                                            RenderContextType type, void* context, int time, int frame, bool inRender,
                                            lumo::lib::Renderer* renderer, const LayerChain& layers) {
  // This and NotifyEndPropertyChanged send the same record; only the message number differs.
  SendPropertyChangeBracket(instance, reason, type, context, time, frame, inRender, renderer, layers,
                            KAVO_MSG_BEGIN_PROPERTY_CHANGED);
}

void PluginFile::NotifyEndPropertyChanged(AbstractPluginInstance* instance, project::ChangeReason reason,
                                          RenderContextType type, void* context, int time, int frame, bool inRender,
                                          lumo::lib::Renderer* renderer, const LayerChain& layers) {
  SendPropertyChangeBracket(instance, reason, type, context, time, frame, inRender, renderer, layers,
                            KAVO_MSG_END_PROPERTY_CHANGED);
}

void PluginFile::NotifyPropertyChanged(AbstractPluginInstance* instance, const char* name, project::ChangeReason reason,
                                       RenderContextType type, void* context, int time, int frame, bool inRender,
                                       lumo::lib::Renderer* renderer, const LayerChain& layers) {
  // A null name returns before any record is built, so nothing reaches the plug-in.
  if (!name) return;
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, renderer, layers);
  api.renderContext = context;
  api.renderContextType = type;
  host.inRender = inRender;
  host.frame = frame;

  // The preset controls are the host's own: the plug-in never hears of them.
  const std::string propertyName(name);
  // Only a reason-0 change acts on a preset control. For example, reason 2 on the preset control
  // returns here without calling SetPreset and without any message.
  if (propertyName == kPresetControl) {
    if (reason == 0 && instance) SetPreset(&host, instance, PresetSelection(*instance), time);
    return;
  }
  if (propertyName == kPresetSaveControl) {
    if (reason == 0 && instance) SavePreset(instance);
    return;
  }
  // The short-circuit order matters. DeletePreset runs only for reason 0 with an instance. The
  // selection is read after the deletion, and it is reset to 0 only if the deletion succeeded and
  // a preset is still selected.
  if (propertyName == kPresetDeleteControl) {
    if (reason == 0 && instance && DeletePreset(instance) && PresetSelection(*instance) != 0)
      PluginHostAPI::SetPropertyValue(&host, kPresetControl, 0, project::PropertyValue(0), 0, false);
    return;
  }

  // Both steps run before the reason is pushed and before the plug-in hears of the change. They
  // run for any reason, including reasons that later send nothing.
  if (instance) {
    UpdateLayerPickerCompanion(host, api, *instance, propertyName, time);
    ResetPresetSelection(host, *instance, reason);
  }

  // The reason is pushed only here, so the preset paths above return without ever touching the
  // manager's reason.
  ChangeReasonScope reasonScope(d_->manager, reason);
  TakeRenderContext(host, type, context, true);
  tagKavoPropertyChange change;
  std::memset(&change, 0, sizeof change);
  change.name = name;
  // This reads the render time that TakeRenderContext may have just updated on the line above. If
  // the context is null or of another kind, the value left by an earlier call is used. The time
  // argument is used only for the picker companion.
  change.time = d_->renderTime.load();
  change.changeCode = ChangeCodeForReason(reason);
  api.messageData = &change;
  // Reason 0 sends the edited message and then the changed message. Reasons 1 to 3 send only the
  // changed message. Any other reason sends nothing.
  if (reason == 0) SendMessage(host, api, KAVO_MSG_PROPERTY_EDITED);
  if (reason >= 0 && reason <= 3) SendMessage(host, api, KAVO_MSG_PROPERTY_CHANGED);
}

// A property whose default value in the file's own properties is a ZyID is treated as a layer
// picker. The current value and the companion property are read from the instance's properties.
// Each missing piece returns early and leaves the companion untouched.
void PluginFile::UpdateLayerPickerCompanion(KavoHost& host, tagKavoAPI& api, AbstractPluginInstance& instance,
                                            const std::string& name, int time) const {
  // Before the plug-in built its controls no property can be a picker.
  if (!d_->propertiesReady.load(std::memory_order_acquire)) return;
  const std::shared_ptr<project::PropertyManager>& own = d_->properties;
  if (!own || !own->HasProperty(name)) return;
  const project::PropertyValue defaultValue = own->DefaultValue(name);
  // The pointer form of boost::get returns null instead of throwing when the variant holds another
  // type.
  if (!boost::get<zytl::ZyID>(&defaultValue)) return;
  if (!d_->manager) return;
  const std::shared_ptr<project::Project> project = d_->manager->CurrentProjectForEffectInstance(&instance);
  if (!project || instance.Kind() != AbstractPluginInstance::KindEffect) return;
  const std::string companion = name + KAVO_IGNORE_INVISIBLE_SUFFIX;
  const std::shared_ptr<project::PropertyManager>& properties = instance.Properties();
  if (!properties || !properties->HasProperty(companion)) return;
  auto* effect = dynamic_cast<project::EffectInstance*>(&instance);
  if (!effect) return;
  const std::shared_ptr<project::CompositionAsset> composition =
      project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID());
  if (!composition) return;

  // The state starts at zero, so an empty pick hides the companion.
  tagPropertyState state{0};
  try {
    const zytl::ZyID picked = project::ValueAtTimeAs<zytl::ZyID>(*properties, name, time);
    if (!picked.IsNull()) {
      const std::shared_ptr<project::AbstractLayer> layer = composition->FindLayerByID(picked);
      // The companion is shown only when the picked ID names a layer of the parent composition and
      // that layer is of the grade kind. An unknown ID or a layer of another kind gives 0.
      state.shown = layer && layer->Kind() == KAVO_LAYER_GRADE ? 1 : 0;
    }
  } catch (const std::exception&) {
    // A picker holding something else than a layer hides its companion.
    state.shown = 0;
  }
  // The new state goes through the API's own entry, the same one a plug-in would use.
  api.SetPropertyState(&host, companion.c_str(), &state);
}

void PluginFile::ResetPresetSelection(KavoHost& host, AbstractPluginInstance& instance,
                                      project::ChangeReason reason) const {
  // An edit by the user leaves the preset that was selected.
  if (reason != 0 && reason != 1) return;
  // Reading the selection first avoids writing 0 over a value that is already 0.
  if (PresetSelection(instance) == 0) return;
  PluginHostAPI::SetPropertyValue(&host, kPresetControl, 0, project::PropertyValue(0), 0, false);
}

// The render context is taken with time set to false, so the stored render time is left as it was.
// A renderer carried by the context can still replace the host's renderer.
void PluginFile::NotifyBackgroundProcess(AbstractPluginInstance* instance, RenderContextType type, void* context,
                                         lumo::lib::Renderer* renderer, const LayerChain& layers) {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, renderer, layers);
  host.inRender = false;
  host.frame = 0;
  api.renderContext = context;
  api.renderContextType = type;
  TakeRenderContext(host, type, context, false);
  // Leaving the event starts the next queued request; it must happen also
  // when the plug-in fails, or the queue would stall.
  struct BackgroundEvent {
    PluginManager* manager;
    explicit BackgroundEvent(PluginManager* m) : manager(m) {
      // If entering throws, the object was never constructed and its destructor does not run, so
      // no exit is issued without a matching entry.
      if (manager) manager->EnterBackgroundProcessEvent();
    }
    ~BackgroundEvent() {
      // A destructor that throws while an exception from SendMessage is unwinding would call
      // std::terminate, so any error from leaving is swallowed here.
      try {
        if (manager) manager->ExitBackgroundProcessEvent();
      } catch (...) {
        // Nothing to leave half-done: the next request simply waits.
      }
    }
  } event(d_->manager);
  SendMessage(host, api, KAVO_MSG_BACKGROUND_PROCESS);
}

}  // namespace kavo::pendrel
