#pragma once
// One native plug-in library ("*.kvpl"): loads it, reads its description,
// checks its package identity and is from then on the engine's only way to
// talk to it. Every call into the plug-in gets a fresh host record and host
// table on the caller's stack.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/pluginfile/RenderContextType.h"
#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/values/ChangeReason.h"

struct KavoHost;
struct tagKavoAPI;
struct tagKavoBehaviorMC;
struct tagKavoBehaviorOMC;
struct tagKavoSubObjectBehaviorMC;
struct tagKavoCustomUIContext;

namespace kavo::project {
class PropertyManager;
class AbstractPluginUITreeNode;
class AbstractPluginInstance;
class AbstractLayer;
}  // namespace kavo::project

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::pendrel {

class PluginManager;

class PluginFile {
 public:
  using UINodePtr = std::shared_ptr<project::AbstractPluginUITreeNode>;
  using LayerChain = std::vector<std::weak_ptr<project::AbstractLayer>>;

  // Each text of "PluginInfo" that the plug-in keeps in its own memory is
  // read up to this many units (UTF-16 units; bytes for the reverse domain
  // name); a longer text is cut and the cut is logged as an error.
  static constexpr size_t kMaxInfoTextUnits = 4096;

  // Loads the library and sends message 0. Throws std::runtime_error on any
  // failure, after freeing the library (without message 1).
  PluginFile(const std::wstring& path, PluginManager* manager);
  // Message 1 (when message 0 succeeded), then the library is freed.
  ~PluginFile();
  PluginFile(const PluginFile&) = delete;
  PluginFile& operator=(const PluginFile&) = delete;

  // Message 8, at most once per file; true when the plug-in's render set-up
  // succeeded. A failure is not retried.
  bool InitializeShaders() const;

  const zytl::ZyID& ID() const;
  const std::string& ReverseDomainName() const;
  project::AbstractPlugin::PluginType Type() const;
  const std::wstring& Name() const;
  const std::wstring& Keywords() const;
  const std::wstring& Author() const;
  const std::wstring& Copyright() const;
  const std::wstring& CategoryPath() const;
  const project::AbstractPlugin::VersionInfo& Version() const;
  int RequiredFeatures() const;
  int PackageID() const;
  int PackageVersion() const;
  int PackageSubVersion() const;
  // These three build the properties and the tree first (message 2, once).
  const std::shared_ptr<project::PropertyManager>& Properties() const;
  const std::shared_ptr<project::PropertyManager>& GlobalPluginProperties() const;
  const UINodePtr& UI() const;
  UINodePtr CurrentUINode() const;
  void SetCurrentUINode(const UINodePtr& node);
  const std::wstring& Path() const;
  // Null once the manager has gone (see DetachFromManager).
  PluginManager* GetPluginManager() const;

  // Called by a manager that goes while the application still holds files
  // it made (effect references kept by instances or undo): they forget it,
  // and their unload later sends message 1 without a manager.
  static void DetachFromManager(const PluginManager* manager);

  // What the control creators record while the plug-in builds its controls.
  // Scale-based properties: appended, never shortened, exact comparison.
  void RegisterScaleBasedProperty(const std::string& name);
  bool IsScaleBasedProperty(const std::string& name) const;
  const std::vector<std::string>& ScaleBasedProperties() const;
  // The name is copied: the plug-in's text need not outlive the call.
  void RegisterParentingChainLayerPicker(const char* name);
  const std::vector<const char*>& ParentingChainLayerPickers() const;
  void AttacheCustomViewerControlToLayerPicker(const char* name);
  std::string GetControlLayerAttachement() const;

  // --- messages and instance calls ---
  // Every member below is one "Notify" call with a fresh host record, unless
  // it says otherwise. Exceptions of the plug-in and of host callbacks reach
  // the caller (as std::runtime_error for the plug-in's own).
  using SampleRanges = std::vector<std::pair<int64_t, int64_t>>;

  // Message 3; the plug-in's instance word is then kept in the instance.
  void SetupInstance(project::AbstractPluginInstance* instance);
  // Message 4; the instance's word is cleared even when the plug-in fails.
  // A result other than success is logged.
  void ShutdownInstance(project::AbstractPluginInstance* instance);
  void SyncData(project::AbstractPluginInstance* instance) const;
  void SerializeInstanceData(project::AbstractPluginInstance* instance, project::XmlDocument& document,
                             project::XmlNode& node) const;
  void DeserializeInstanceData(project::AbstractPluginInstance* instance, unsigned char* bytes, int size);
  void NotifyInstanceRestored(project::AbstractPluginInstance* instance,
                              const project::AbstractPlugin::VersionInfo& savedBy) const;

  void NotifyBeginPropertyChanged(project::AbstractPluginInstance* instance, project::ChangeReason reason,
                                  RenderContextType type, void* context, int time, int frame, bool inRender,
                                  lumo::lib::Renderer* renderer, const LayerChain& layers);
  void NotifyEndPropertyChanged(project::AbstractPluginInstance* instance, project::ChangeReason reason,
                                RenderContextType type, void* context, int time, int frame, bool inRender,
                                lumo::lib::Renderer* renderer, const LayerChain& layers);
  // Preset controls are the host's; any other name reaches the plug-in as
  // 14 then 7 (reason 0), 7 (reasons 1 to 3) or not at all.
  void NotifyPropertyChanged(project::AbstractPluginInstance* instance, const char* name,
                             project::ChangeReason reason, RenderContextType type, void* context, int time,
                             int frame, bool inRender, lumo::lib::Renderer* renderer, const LayerChain& layers);
  void NotifyBackgroundProcess(project::AbstractPluginInstance* instance, RenderContextType type, void* context,
                               lumo::lib::Renderer* renderer, const LayerChain& layers);

  // Replaces `ranges` only when the plug-in reported at least one range.
  KavoErrors GetSampleRanges(project::AbstractPluginInstance* instance, RenderContextType type, void* context,
                             SampleRanges& ranges, lumo::lib::Renderer* renderer, const LayerChain& layers);
  // Without render set-up (video kinds) the instance shows an error message
  // instead. GL errors the plug-in leaves are drained.
  KavoErrors Render(project::AbstractPluginInstance* instance, RenderContextType type, void* context, int frame,
                    bool inRender, lumo::lib::Renderer* renderer, const LayerChain& layers);
  KavoErrors GetRenderGrowth(project::AbstractPluginInstance* instance, RenderContextType type, void* context,
                             int frame, lumo::lib::Renderer* renderer, const LayerChain& layers);
  KavoErrors GetPixelDataTransform(project::AbstractPluginInstance* instance, RenderContextType type,
                                   void* context, int frame, bool inRender);

  // 3 (nothing sent) when the plug-in is of another kind.
  KavoErrors ProcessGeometry(project::AbstractPluginInstance* instance, tagKavoGeometryMC* context);
  KavoErrors TransformationAtTime(project::AbstractPluginInstance* instance, tagKavoBehaviorMC* context);
  KavoErrors SimulateBehavior(project::AbstractPluginInstance* instance, tagKavoBehaviorSC* context);
  // The opacity reads 1.0 when the plug-in does not answer success.
  KavoErrors OpacityAtTime(project::AbstractPluginInstance* instance, tagKavoBehaviorOMC* context);
  KavoErrors SubObjectTransformationAtTime(project::AbstractPluginInstance* instance,
                                           tagKavoSubObjectBehaviorMC* context);

  // Custom user interface. Times are, in order: composition time, time,
  // composition frame, frame, length.
  void CustomUISetup(project::AbstractPluginInstance* instance, std::string objectID, const char* controlName);
  void CustomUIShutdown(project::AbstractPluginInstance* instance, std::string objectID, const char* controlName);
  // Sends nothing when the plug-in's render set-up failed.
  void CustomUIRender(project::AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                      int compositionTime, int time, int compositionFrame, int frame, int length, int viewportWidth,
                      int viewportHeight, double v1, double v2, double v3, double v4, double v5, double v6,
                      bool flag);
  // True when the plug-in handled the event; an unknown type sends nothing.
  bool CustomUIMouseEvent(project::AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                          int compositionTime, int time, int compositionFrame, int frame, int length,
                          project::AbstractPlugin::MouseEventType type, int viewportWidth, int viewportHeight,
                          double v1, double v2, double v3, int i1, int i2, double d, int i3, int i4, int i5,
                          int i6, const float* matrix, project::AbstractPlugin::CursorShape* cursor);
  bool CustomUIKeyEvent(project::AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                        int compositionTime, int time, int compositionFrame, int frame, int length,
                        project::AbstractPlugin::KeyEventType type, int key, std::string text);
  bool CustomUIGainFocus(project::AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                         int compositionTime, int time, int compositionFrame, int frame, int length);
  bool CustomUILoseFocus(project::AbstractPluginInstance* instance, std::string objectID, const char* controlName,
                         int compositionTime, int time, int compositionFrame, int frame, int length);
  bool CustomUIHasContextMenu(project::AbstractPluginInstance* instance, std::string objectID, int compositionTime,
                              int time, int compositionFrame, int frame, int length);
  bool CustomUIContextMenu(project::AbstractPluginInstance* instance, std::string objectID, int compositionTime,
                           int time, int compositionFrame, int frame, int length);


  // --- presets ---
  // Rebuilds the preset lists ("pluginPreset", "pluginPresetFilePaths") of
  // the global properties from the plug-in's preset folder.
  void UpdatePresetList();
  // Applies entry `index` of the list to the instance at `time` (ms), in one
  // transaction, through the host callbacks of `host`. An index outside
  // the lists or a file that has gone does nothing; a file that is not a
  // preset throws project::XmlException.
  void SetPreset(KavoHost* host, project::AbstractPluginInstance* instance, int index, int time);
  // Asks for a name and saves the instance's values; the index of the saved
  // preset in the rebuilt list, or -1.
  int SavePreset(project::AbstractPluginInstance* instance);
  // Asks, then deletes the instance's selected preset; true when a file went.
  bool DeletePreset(project::AbstractPluginInstance* instance);

  // Translation in the plug-in's context ("Effect_" and the last component
  // of its reverse domain name); n is the plural count.
  std::string Translate(const std::string& text, int n = -1) const;
  std::wstring Translate(const std::wstring& text, int n = -1) const;

 private:
  struct Private;

  void LoadPlugin();
  void ReadPluginMetadata(KavoHost& host, tagKavoAPI& api);
  void CreateAPI(KavoHost& host, tagKavoAPI& api, project::AbstractPluginInstance* instance,
                 lumo::lib::Renderer* renderer, const LayerChain& layers) const;
  // Sends `message` with the host's message field set; an exception thrown
  // out of the plug-in becomes std::runtime_error.
  int SendMessage(KavoHost& host, tagKavoAPI& api, int message) const;
  void InitializeProperties() const;
  // The render time and, for the video kinds, the renderer of a call that
  // carries a render context; `time` false leaves the time alone.
  void TakeRenderContext(KavoHost& host, RenderContextType type, void* context, bool time) const;
  void SendPropertyChangeBracket(project::AbstractPluginInstance* instance, project::ChangeReason reason,
                                 RenderContextType type, void* context, int time, int frame, bool inRender,
                                 lumo::lib::Renderer* renderer, const LayerChain& layers, int message);
  bool SendCustomUI(project::AbstractPluginInstance* instance, int message, tagKavoCustomUIContext& context,
                    void* messageData, lumo::lib::Renderer* renderer, int* cursor) const;
  // Shows the ":IgnoreInvisible" companion of a layer picker only while a
  // grade layer is picked.
  void UpdateLayerPickerCompanion(KavoHost& host, tagKavoAPI& api, project::AbstractPluginInstance& instance,
                                  const std::string& name, int time) const;
  void ResetPresetSelection(KavoHost& host, project::AbstractPluginInstance& instance,
                            project::ChangeReason reason) const;
  int SendBehaviorRecord(project::AbstractPluginInstance* instance, int message, RenderContextType type,
                         void* context);
  void Unload();
  void LinkManager();
  void UnlinkManager();

  Private* d_;
};

}  // namespace kavo::pendrel
