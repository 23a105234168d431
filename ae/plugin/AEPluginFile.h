#pragma once
// One After Effects-style effect plug-in file on disk: its PiPL and icon,
// read from the file's ELF sections without running any of its code; its
// identifier, names and version; and the one road by which every command
// reaches its entry function.
#include <memory>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/AbstractPlugin.h"

class QIcon;
class QImage;

namespace kavo::project {
class AbstractPluginInstance;
class AbstractPluginUITreeNode;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel {

class AEManagerServices;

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

  // The name the plug-in gave its Options button (empty: none given).
  std::string OptionsButtonName() const;
  void SetOptionsButtonName(const std::string& name);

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

  Private* d_;
};

}  // namespace kavo::pendrel
