#pragma once
// One After Effects-style effect plug-in file on disk: its PiPL and icon,
// read from the file's ELF sections without running any of its code; its
// identifier, names and version; and the one road by which every command
// reaches its entry function.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "AE_EffectUI.h"
#include "AE_SuiteSlot.h"
#include "ae/params/AETime.h"
#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/AbstractPlugin.h"

class QIcon;
class QImage;

struct AEGP_StreamValue2;
struct tagKavoRenderContext2D;

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::project {
class AbstractLayer;
class AbstractPluginInstance;
class XmlDocument;
class XmlNode;
struct CustomProperty;
class AbstractPluginUITreeNode;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel {

class AEManagerServices;
class PFProg;
class RendererReservations;

class AEPluginFile {
 public:
  using PluginType = project::AbstractPlugin::PluginType;
  using VersionInfo = project::AbstractPlugin::VersionInfo;
  using UINodePtr = std::shared_ptr<project::AbstractPluginUITreeNode>;

  // Every "*.aex", "*.plugin" and "*.kvplx" file below `folder`, subfolders
  // included, symbolic links left out.
  static std::vector<std::wstring> GetPluginPaths(const std::wstring& folder);

  // Reads the PiPL. Throws std::runtime_error ("LoadLibrary failed", "Unable
  // to find PIPL", "Unable to load PIPL: ...", "Unsupported PIPL version",
  // "Effect does not support Smart Render", "Missing plugin identifier",
  // "Missing plugin entry point"); nothing is left loaded then.
  AEPluginFile(const std::wstring& path, AEManagerServices* manager);
  // Sends the global set-down when the entry point was resolved.
  ~AEPluginFile();
  AEPluginFile(const AEPluginFile&) = delete;
  AEPluginFile& operator=(const AEPluginFile&) = delete;

  // --- metadata, fixed after construction ---
  const zytl::ZyID& ID() const;
  const std::string& ReverseDomainName() const;  // the match name
  const PluginType& Type() const;
  const std::wstring& Path() const;
  const std::wstring& GetFilePath() const;
  const std::wstring& Name() const;
  const std::wstring& Keywords() const;
  const std::wstring& Author() const;
  const std::wstring& Copyright() const;
  const std::wstring& CategoryPath() const;
  const VersionInfo& Version() const;
  // Null icon when the file has none, it does not decode, or the process
  // has no GUI application.
  const QIcon& Icon() const;
  const QImage& IconImage() const;
  AEManagerServices* GetPluginManager() const;
  // 1, with 0x40 for a plug-in that draws its own user interface.
  int RequiredFeatures() const;
  const std::string& EntryName() const;
  uint32_t GlobalOutFlags() const;
  uint32_t GlobalOutFlags2() const;
  uint32_t AEFlags() const;

  // --- parameters: each first runs the parameter set-up ---
  const std::shared_ptr<project::PropertyManager>& Properties();
  const std::shared_ptr<project::PropertyManager>& GlobalPluginProperties();
  const UINodePtr& UI();
  void InitializeProperties() { EnsurePluginSetup(); }
  // Where add_param puts new controls; neither runs the set-up.
  UINodePtr CurrentUINode() const;
  void SetCurrentUINode(const UINodePtr& node);
  // Parameter definitions, the input layer included.
  int NumberOfParams() const;
  // The id the parameter at `index` was added with; false outside the
  // definitions.
  bool ParamID(int index, A_long& id) const;
  // Appends a definition to those the set-up registered.
  void RecordParamDefinition(const PF_ParamDef& def);
  // Stores a copy of `def` at `index`, -1 appending; an id of 0 becomes the
  // index, written back into `def`. Answers the index stored at, or -1 (and
  // stores nothing) for an index other than -1 or the next free one.
  int RegisterAEParameter(PF_ParamDef* def, int index);
  // The stored definition at `index`; false outside the definitions.
  bool ParamDefinition(int index, PF_ParamDef& def) const;
  // The decimal text of the stored id; empty outside the definitions.
  std::string GetPropertyNameFromIndex(int index) const;
  // The first index whose property name is `name`, else -1.
  int GetIndexFromPropertyName(const std::string& name) const;
  void RegisterScaleBasedProperty(const std::string& name);
  bool IsScaleBasedProperty(const std::string& name) const;
  // add_param: the definition's properties and controls (see AddParam.cpp).
  PF_Err AddParam(int index, const PF_ParamDef* def);

  // --- parameter values of an instance ---
  // Fills `def` with the stored definition and its value at `time`. 516
  // (`def` untouched) outside the definitions; a property missing or of
  // another type throws (PropertyNotFoundException, boost::bad_get).
  PF_Err CheckoutParam(PFProg& prog, project::AbstractPluginInstance* instance, int index, const AETime& time,
                       PF_ParamDef& def, bool fetch);
  // Releases what a checkout of `def` holds; writes nothing back.
  void CheckinParam(PFProg& prog, project::AbstractPluginInstance* instance, const PF_ParamDef& def);
  // A keyframe at `time` with the current value; answers the number of
  // keyframes before it, or -1 when the application's edit route throws.
  int InsertKeyframe(PFProg& prog, int index, const AETime& time);
  // The value of the `keyIndex`-th keyframe (time order, from 0).
  void SetKeyframeValue(PFProg& prog, int index, int keyIndex, const AEGP_StreamValue2* value);

  // --- arbitrary data ---
  // The definition's value under its id's shared handler: borrowed, or a
  // copy the handler made.
  project::CustomProperty ToCustomPropertyValue(const PF_ArbitraryDef& def);
  project::CustomProperty CreateCustomPropertyCopyFromValue(const PF_ArbitraryDef& def);
  // PF_Cmd_ARBITRARY_CALLBACK with `extra`; the plug-in's answer.
  PF_Err ArbDataCallback(PF_ArbParamsExtra* extra);

  // The plug-in's custom user-interface record (register_ui).
  PF_CustomUIInfo CustomUIInfo() const;
  void SetCustomUIInfo(const PF_CustomUIInfo& info);

  // The name the plug-in gave its Options button (empty: none given).
  std::string OptionsButtonName() const;
  void SetOptionsButtonName(const std::string& name);

  // --- instances and their sequence data (the instance's data pointer) ---
  // Sequence set-up, flatten and resetup; the results are not examined.
  void SetupInstance(project::AbstractPluginInstance* instance);
  void ShutdownInstance(project::AbstractPluginInstance* instance);
  // The flat sequence data into the instance's serialisation slot: the
  // plug-in's flat copy when it gives one, else flatten and resetup. No
  // data: nothing written, nothing sent.
  void SerializeInstanceData(project::AbstractPluginInstance* instance, project::XmlDocument& document,
                             project::XmlNode& node);
  // Restores stored bytes; null or no bytes change nothing.
  void DeserializeInstanceData(project::AbstractPluginInstance* instance, const unsigned char* bytes, int count);
  // The strings stay the plug-in's: valid while its module is loaded.
  void RegisterParentingChainLayerPicker(const char* name);
  std::vector<const char*> ParentingChainLayerPickers() const;

  // --- the render ---
  using LayerChain = std::vector<std::weak_ptr<project::AbstractLayer>>;
  // Smart pre-render and smart render of one frame into the context's
  // output texture (GL context current). 0 on success. A render scale that
  // is not a finite positive number answers KAVO_ERR_INVALID_REQUEST without
  // a call; a plug-in error copies the source into the output and answers
  // KAVO_ERR_DRAW_FAILED. Renderer textures reserved for the call are
  // recorded in `reservations` (when given) until they are released.
  int Render(project::AbstractPluginInstance* instance, tagKavoRenderContext2D* context, int frame, bool inRender,
             lumo::lib::Renderer* renderer, const LayerChain& layers, RendererReservations* reservations = nullptr);
  // Bits per channel of a render into a texture of `internalFormat`.
  static int BitsPerChannelForFormat(int internalFormat);
  // The deepest worlds an effect of these PiPL flags reads and writes: 8
  // without PF_OutFlag_DEEP_COLOR_AWARE, 16 with it, 32 when it also has
  // PF_OutFlag2_FLOAT_COLOR_AWARE.
  static int DeclaredBitsPerChannel(uint32_t outFlags, uint32_t outFlags2);
  // The smart-render callbacks (effect_ref is the render's PFProg).
  static PF_Err CheckoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long checkoutID, const PF_RenderRequest* request,
                              A_long whatTime, A_long timeStep, A_u_long timeScale, PF_CheckoutResult* result);
  static PF_Err GuidMixIn(PF_ProgPtr ref, A_u_long size, const void* buffer);
  static PF_Err CheckoutLayerPixels(PF_ProgPtr ref, A_long checkoutID, PF_EffectWorld** pixels);
  static PF_Err CheckinLayerPixels(PF_ProgPtr ref, A_long checkoutID);
  static PF_Err CheckoutOutput(PF_ProgPtr ref, PF_EffectWorld** output);

  // --- property changes and generic calls ---
  // A change of reason 0 at `time` (ms of the effect's layer or clip):
  // PF_Cmd_USER_CHANGED_PARAM for a supervised parameter, with the copies
  // the plug-in flags as changed written back into the instance's
  // properties, then PF_Cmd_UPDATE_PARAMS_UI; only the update for
  // "Effect_Parent_Layer", and for others when the plug-in asks for updates.
  // Nothing without a project. The context, frame, flag, renderer and
  // layers are not used.
  void NotifyPropertyChanged(project::AbstractPluginInstance* instance, const char* name, int reason,
                             tagKavoRenderContext2D* context, int time, int frame, bool flag,
                             lumo::lib::Renderer* renderer, const LayerChain& layers);
  // The brackets around a batch of changes: nothing to send.
  void NotifyBeginPropertyChanged(project::AbstractPluginInstance* instance, int reason);
  void NotifyEndPropertyChanged(project::AbstractPluginInstance* instance, int reason);
  // `command` at `time` with `extra` handed through as it is; the plug-in's
  // sequence data is kept. Answers 0 whatever the plug-in answered.
  PF_Err EffectCallGeneric(project::AbstractPluginInstance* instance, const A_Time* time, PF_Cmd command,
                           void* extra);

  // --- custom user interface, About and Options ---
  // Every event member takes the instance, its parent's id text, the
  // control's name (null: the viewer overlay) and the adapter's timing: the
  // time in the parent, the time in ms relative to the layer or clip, the
  // start frame, the frame offset and the length in frames. Each sends
  // PF_Cmd_EVENT with one event context per instance; scales that are 0 or
  // not finite send nothing (false).
  // NEW_CONTEXT, once per instance.
  void CustomUISetup(project::AbstractPluginInstance* instance, const std::string& parentID, const char* name);
  // DRAW into the bound framebuffer. `values`: the scale x and y, the
  // viewer's zoom, the background's red, green, blue. The caller's
  // framebuffer binding and GL context are back afterwards.
  void CustomUIRender(project::AbstractPluginInstance* instance, const std::string& parentID, const char* name,
                      int compositionTime, int time, int compositionFrame, int frame, int length, int width,
                      int height, const double (&values)[6]);
  // A click, a drag (the click asked for drags: send_drag) or an adjust-cursor
  // event at (x, y); `button` below 0.5 on a move ends a drag. Parameters the
  // plug-in flags as changed are written back. `cursor` (when given) gets
  // the shape to show. True when the plug-in handled the event.
  bool CustomUIMouseEvent(project::AbstractPluginInstance* instance, const std::string& parentID, const char* name,
                          int compositionTime, int time, int compositionFrame, int frame, int length, int type,
                          int width, int height, double scaleX, double scaleY, double zoom, int x, int y,
                          double button, project::AbstractPlugin::CursorShape* cursor);
  // KEYDOWN for a key press (X11 key symbols for special keys, else the
  // text's first character, upper-cased, with the top bit set).
  bool CustomUIKeyEvent(project::AbstractPluginInstance* instance, const std::string& parentID, const char* name,
                        int compositionTime, int time, int compositionFrame, int frame, int length, int type, int key,
                        const std::string& text);
  // The overlay's context on first focus (NEW_CONTEXT); false.
  bool CustomUIGainFocus(project::AbstractPluginInstance* instance, const std::string& parentID, const char* name,
                         int compositionTime, int time, int compositionFrame, int frame, int length);
  // Whether the instance has an event context.
  bool HasEventContext(project::AbstractPluginInstance* instance) const;
  void RegisterCustomUI(const PF_CustomUIInfo& info) { SetCustomUIInfo(info); }
  // PF_Cmd_ABOUT; its message (when any) shown through the dialogs. False
  // when the plug-in fails.
  bool About(bool flag);
  // PF_Cmd_DO_DIALOG with the instance's sequence data.
  void Options(project::AbstractPluginInstance* instance);

  // --- members of the plug-in interface this kind does not use ---
  void SyncData(project::AbstractPluginInstance*) const {}
  void NotifyInstanceRestored(project::AbstractPluginInstance*, const VersionInfo&) const {}
  bool InitializeShaders() const { return true; }

  // --- entry calls ---
  // The one road to the plug-in. Loads the entry point when needed; without
  // one answers 512 and calls nothing. A nested call on the same thread
  // reaches the plug-in only for ARBITRARY_CALLBACK, SMART_PRE_RENDER,
  // SMART_RENDER and a draw event; other nested calls are skipped and answer
  // 0, which host-internal callers take as "nothing to do". The plug-in
  // always gets a null output layer. An exception from the plug-in is
  // logged ("Plugin exception: " + match name) and answers 512.
  PF_Err CallEntryPoint(PF_Cmd command, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                        void* extra);
  // Loads the library for execution (throws "LoadLibrary failed") and sends
  // the global set-up, once per file whatever thread asks first.
  void LoadEntryPoint();
  // Loads the entry point and sends the parameter set-up, once.
  void EnsurePluginSetup();
  // The values every call starts with (not utils, num_params, pica_basicP,
  // nor the caller's fields).
  void BuildInteractCallbacks(PF_InData& in) const;
  // The input of the innermost plug-in call running on this thread, or null.
  static PF_InData* GetCurrentInData();
  bool HasEntryPoint() const;
  // The entry function is missing or the global set-up failed (both logged
  // once): no command reaches the effect.
  bool IsRefused() const;
  // The plug-in's global data, as the last call returned it.
  PF_Handle GlobalData() const;

  // --- the library ---
  // Frees a library loaded for execution unless the plug-in must stay
  // loaded (aeFL bit 3, "VIDEOCOPILOT Sphere", "CameraTracker 806").
  void ReleaseLibraryIfAllowed();
  // Global set-down when the entry point was resolved, then the release.
  void Unload();
  bool IsLibraryLoaded() const;

  struct Private;

 private:
  // One command by the caller's protocol, for commands without an instance.
  PF_Err SendGlobalCommand(PF_Cmd command);
  // One instance command of `prog` with `sequenceData` in both records. Stores the returned global data
  // when `keepGlobal`; answers the returned sequence data in `returned`.
  PF_Err SendInstanceCommand(PFProg& prog, PF_Cmd command, PF_Handle sequenceData, bool keepGlobal,
                             PF_Handle& returned);
  // The preparation and the PF_Cmd_EVENT of one custom user-interface call.
  struct EventCall;
  PF_Err SendEvent(EventCall& call);
  // An instance that shuts down takes its event context and drag along.
  void ForgetEventState(project::AbstractPluginInstance* instance);
  // Before the set-down: the arbitrary data the file holds goes back to the
  // plug-in. After it: the handlers no longer call the plug-in.
  void ReleaseArbitraryData();
  void DetachArbitraryDataHandlers();

  Private* d_;
};

}  // namespace kavo::pendrel
