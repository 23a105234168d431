#pragma once
// The engine's entry point for the application: loads the plug-ins in the
// background, keeps the registry and is the engine's link to the
// application's projects, render manager, renderer, contexts and log.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ae/host/AEManagerServices.h"
#include "engine/manager/KavoHostEdition.h"
#include "foundation/zytl/ZyID.h"
#include "ofx/host/PluginManagerServices.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/values/ChangeReason.h"

namespace zytl::opencl {
class ZyOpenCLContext;
}

namespace kavo::pendrel::OFX {
class OFXGlobalHost;
class OpenGLContext;
class Plugin;
class PluginPackage;
}  // namespace kavo::pendrel::OFX

namespace kavo::project {
class AbstractPluginInstance;
class AbstractRenderManager;
class EffectInstance;
class Project;
}  // namespace kavo::project

namespace kavo::pendrel {

class EffectProfiler;
class PluginFile;

class PluginManager : public project::AbstractPluginManager,
                      public OFX::PluginManagerServices,
                      public AEManagerServices {
 public:
  // 0 nothing, 1 errors, 2 errors and information.
  enum LogMode : int { LogNothing = 0, LogErrors = 1, LogAll = 2 };

  // Load flags.
  enum : int {
    LoadNative = 0x1,
    LoadOFX = 0x2,
    LoadAEList = 0x20,
    LoadAECameraTracker = 0x40
  };

  using Callbacks = project::AbstractPluginManager::Callbacks;

  // Pops the effect instance it entered when it goes.
  class EffectInstanceGuard {
   public:
    EffectInstanceGuard() = default;
    explicit EffectInstanceGuard(PluginManager* manager) : manager_(manager) {}
    EffectInstanceGuard(EffectInstanceGuard&& other) noexcept : manager_(other.manager_) { other.manager_ = nullptr; }
    EffectInstanceGuard& operator=(EffectInstanceGuard&& other) noexcept;
    EffectInstanceGuard(const EffectInstanceGuard&) = delete;
    EffectInstanceGuard& operator=(const EffectInstanceGuard&) = delete;
    ~EffectInstanceGuard();

   private:
    PluginManager* manager_ = nullptr;
  };

  // An empty pattern list admits every plug-in, as ".*" does. Patterns are
  // ECMAScript regular expressions over the whole UTF-8 path.
  static std::shared_ptr<project::AbstractPluginManager> Create(
      const std::vector<std::string>& filterPatterns, const std::shared_ptr<tesmer::Tesmer>& audioEngine,
      const std::wstring& pluginFolder, const std::wstring& presetsPath, const std::wstring& hostName,
      KavoHostEdition edition, Callbacks* callbacks, int loadFlags, LogMode logMode, bool pluginLogging,
      bool hostIsBackground, void* windowHandle);
  static std::shared_ptr<PluginManager> Create(const std::shared_ptr<tesmer::Tesmer>& audioEngine,
                                               const std::wstring& pluginFolder, const std::wstring& presetsPath,
                                               const std::wstring& hostName, KavoHostEdition edition,
                                               Callbacks* callbacks, int loadFlags, LogMode logMode,
                                               bool pluginLogging, bool hostIsBackground, void* windowHandle);

  // The last manager created, or empty once it is gone.
  static std::shared_ptr<PluginManager> GetPluginManger();

  ~PluginManager() override;
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // --- project::AbstractPluginManager ---
  Callbacks* HostCallbacks() const override;
  std::shared_ptr<project::Project> CurrentProjectForEffectInstance(project::AbstractPluginInstance* instance) override;
  void SetCurrentUIProject(const std::shared_ptr<project::Project>& project) override;
  void SetCurrentRenderProject(const std::shared_ptr<project::Project>& project, bool age) override;
  void SetRenderManager(std::weak_ptr<project::AbstractRenderManager> renderManager) override;
  std::shared_ptr<project::AbstractRenderManager> RenderManager() override;
  std::shared_ptr<tesmer::Tesmer> GetTesmerEngine() override;
  const PluginList& Plugins() override;
  PluginList ScopePlugins() override;
  // Answers at once for an identifier already registered, also during the load.
  std::shared_ptr<project::AbstractPlugin> PluginByID(const zytl::ZyID& id) override;
  bool ArePluginsToDeserializeMissing() override;
  void AddMissingPluginToDeserialize(const std::wstring& name) override;
  void ClearMissingPluginsToDeserialize() override;
  const std::set<std::wstring>& MissingPluginsToDeserialize() override;
  bool IsInOFXPluginEntryPoint() const override;
  void SetInOFXPluginEntryPoint(bool inside) override;
  // Empty when no tree was built.
  std::shared_ptr<project::AbstractPluginTreeNode> PluginCategoryTree() override;
  bool HasOFXPlugins() override;
  void ClearOFXCacheOnClose(bool clear) override;
  void SetWindowHandle(void* handle) override;
  void BeginBackgroundRender() override;
  void EndBackgroundRender() override;
  bool IsBackgroundRender() const override;
  void SetLumoRenderer(std::weak_ptr<kavo::lumo::lib::Renderer> renderer) override;
  std::shared_ptr<kavo::lumo::LumoTextData> LumoTextData() override;
  void SetLumoTextData(std::shared_ptr<kavo::lumo::LumoTextData> textData) override;

  // --- registry ---
  void WaitOnPluginLoad();
  // Listed plug-ins of one kind, in list order.
  PluginList FindPluginsByType(project::AbstractPlugin::PluginType type);
  EffectProfiler& GetEffectProfiler();

  // --- OpenFX ---
  // The manager's one OpenFX host, made by the constructor.
  OFX::OFXGlobalHost& GetOFXHost() override;
  // The bundles of the last OpenFX scan, as published when it finished.
  std::vector<std::shared_ptr<OFX::PluginPackage>> OFXPackages() const;

  // --- renderer and contexts ---
  // The renderer when it still exists and either `force` is set or one of
  // the manager's renderer contexts is current on the calling thread.
  kavo::lumo::lib::Renderer* GetLumoRenderer(bool force) const override;
  std::shared_ptr<OFX::OpenGLContext> GetLumoContext() override;
  // A backup context is made, sharing with the renderer's, when first asked
  // for; null before the first SetLumoRenderer, and null (reported on
  // stderr, tried again next time) when it cannot be made.
  std::shared_ptr<OFX::OpenGLContext> GetLumoBackupContext(bool second) override;
  // Made on first call, for the GL context then current on the calling
  // thread (the renderer's when the thread has none and it is free); null
  // before the first SetLumoRenderer.
  std::shared_ptr<zytl::opencl::ZyOpenCLContext> GetOpenCLContext();
  // Whether the OpenCL context exists yet (asking does not make it).
  bool HasOpenCLContext() const;
  // For hosts that bring a context of their own (one without GL sharing, in
  // tests); a later first SetLumoRenderer replaces it.
  void SetOpenCLContext(std::shared_ptr<zytl::opencl::ZyOpenCLContext> context);

  // --- change reasons (one stack for the UI side, one for the render side) ---
  project::ChangeReason PropertyChangeReason() override;
  void SetPropertyChangeReason(project::ChangeReason reason) override;
  void ResetPropertyChangeReason() override;

  // --- effect instance served on the UI side ---
  project::AbstractPluginInstance* GetCurrentEffectInstance() const;
  EffectInstanceGuard GetEffectInstanceGuard(project::AbstractPluginInstance* instance);

  // --- background processing ---
  void SqueduleBackgroundProcessing(std::shared_ptr<project::EffectInstance> instance, int value) const;
  void EnterBackgroundProcessEvent();
  void ExitBackgroundProcessEvent();

  // --- identifier maps; throw std::out_of_range "bimap<>: invalid key" ---
  int GetEffectAEID(const zytl::ZyID& id) const override;
  zytl::ZyID GetEffectKVID(int aeID) override;
  zytl::ZyID GetEffectKVID(std::string reverseDomainName);
  std::string GetEffectRDN(const zytl::ZyID& id) const override;

  // --- log ---
  LogMode ManagerLogMode() const;
  void SetManagerLogMode(LogMode mode);
  // Also the OpenFX host's diagnostic flag.
  bool IsPluginLoggingEnabled() const override;
  void* WindowHandle() const override;
  // Everything logged since the manager was created.
  std::wstring Log() const;
  void LogInfo(const std::wstring& text, bool endLine = true) override;
  void LogInfoValue(const std::wstring& text, const std::wstring& value, bool endLine = true);
  void LogError(const std::wstring& text, bool endLine = true) override;
  void LogErrorValue(const std::wstring& text, const std::wstring& value, bool endLine = true);

  // --- small accessors ---
  const std::wstring& PluginPresetsPath() const;
  const std::wstring& HostName() const;
  // The host name as plug-ins read it (UTF-16), valid while the manager lives.
  const std::u16string& HostNameUtf16() const;
  KavoHostEdition HostEdition() const override;

  // --- AEManagerServices ---
  project::AbstractPluginManager* ProjectPluginManager() override { return this; }
  void EnterAEEffectInstance(project::AbstractPluginInstance* instance) override { EnterEffectInstance(instance); }
  void ExitAEEffectInstance() override { ExitEffectInstance(); }
  AEPluginFile* AEFileOf(const project::AbstractPlugin& plugin) override;

 private:
  struct Private;

  PluginManager(const std::vector<std::string>& filterPatterns, const std::shared_ptr<tesmer::Tesmer>& audioEngine,
                const std::wstring& pluginFolder, const std::wstring& presetsPath, const std::wstring& hostName,
                KavoHostEdition edition, Callbacks* callbacks, int loadFlags, LogMode logMode, bool pluginLogging,
                bool hostIsBackground, void* windowHandle);
  static std::shared_ptr<PluginManager> Publish(PluginManager* manager);

  void Load(const std::wstring& pluginFolder, const std::vector<std::string>& filterPatterns, int loadFlags);
  void LoadPlugin(const std::wstring& path);
  // The OpenFX discovery: scan, version settling, name clashes with
  // registered plug-ins, the host handed to every record, package cache
  // counts. Describing and registering the plug-ins come later.
  void LoadOFXPlugins(const std::wstring& pluginFolder, const std::vector<std::string>& patterns,
                      bool patternsExclude);
  // The After Effects discovery: "AEList.ini", the folders, one 2D effect
  // per admitted file.
  void LoadAEPlugins(const std::wstring& pluginFolder, int loadFlags);
  // The identifier query's last resort: an OpenFX plug-in registered lazily.
  void TryLoadOFXPlugin(const zytl::ZyID& id);
  void TryLoadOFXPluginByUpgradingMajorVersion(const zytl::ZyID& id);
  // A 2D effect wrapper and/or a transition wrapper, as the plug-in's uses give.
  void RegisterOFXWrappers(const std::shared_ptr<OFX::Plugin>& plugin, bool unlisted);
  // The load's last step: every listed plug-in sorted and placed in the tree.
  void BuildPluginCategoryTree();
  void RegisterPlugin(const std::shared_ptr<project::AbstractPlugin>& plugin, bool unlisted);
  bool IsPluginRegistered(const zytl::ZyID& id);
  void WaitForPluginLoad();
  bool IsRenderSide() const;
  void EnterEffectInstance(project::AbstractPluginInstance* instance);
  void ExitEffectInstance();
  void WriteLog(LogMode needed, const std::wstring& text, const std::wstring* value, bool endLine);

  Private* d_;
};

}  // namespace kavo::pendrel
