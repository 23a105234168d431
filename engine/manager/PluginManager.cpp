/*
 * Creates the plug-in manager, loads its plug-ins on a background thread and keeps the registry
 * that queries read. The constructor starts Load through RunLoadTask and keeps a shared future.
 * Each query that needs the full list calls WaitForPluginLoad first, which blocks until that task
 * has finished. Load registers the native curves plug-in, then the matching .kvpl files, then the
 * OFX and AE plug-ins, and ends by building the category tree. Create publishes the manager
 * through a process-wide weak handle, and the destructor waits for the load before it releases
 * plug-ins, caches and GL state.
 */
#include <GL/glew.h>

#include "engine/manager/PluginManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/manager/LoadTask.h"
#include "engine/manager/PluginManagerPrivate.h"
#include "engine/manager/WrapPluginFile.h"
#include "engine/pluginfile/PluginFile.h"
#include "foundation/util/FindPluginFiles.h"
#include "foundation/util/RegexList.h"
#include "foundation/gl/GLErrorCheck.h"
#include "ofx/packages/OFXPackageCache.h"
#include "ofx/plugin/DescriptorCache.h"
#include "platform/gl/EglContext.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/Curves2DPlugin.h"

namespace kavo::pendrel {
namespace {

namespace fs = std::filesystem;
using kavo::platform::Utf8ToWide;

// Function-local statics are made on first use, so the order of static initialisation across files
// does not matter.
std::mutex& HandleMutex() {
  static std::mutex mutex;
  return mutex;
}

// Weak, so the handle never keeps the manager alive; once the last owner lets go, GetPluginManger
// answers null.
std::weak_ptr<PluginManager>& Handle() {
  static std::weak_ptr<PluginManager> handle;
  return handle;
}

// Destruction must not throw, so failures are only printed to stdout and flushed at once.
void ReportDestructionError(const char* text) {
  std::fprintf(stdout, "Error Destructing Plugin Manager: %s\n", text);
  std::fflush(stdout);
}

void ReportUnknownDestructionError() {
  std::fprintf(stdout, "Unknown Error Destructing Plugin Manager\n");
  std::fflush(stdout);
}

// The index must be 0 to 3; ScopePlugins asks for each in that order. The table is built once, on
// the first call.
const zytl::ZyID& ScopePluginID(int index) {
  static const zytl::ZyID ids[4] = {
      zytl::ZyID::FromString("A1D9BADE-2622-440A-A89F-A4AE84141001"),
      zytl::ZyID::FromString("CDE6FB0A-BF41-4524-A6BC-3BB8DAC569D6"),
      zytl::ZyID::FromString("D8437AD8-0942-4108-9A58-7E79DB6F617C"),
      zytl::ZyID::FromString("3E417825-69C1-46AD-83C9-75B2ED382FAD")};
  return ids[index];
}

}  // namespace

// Records the GL context current on the constructing thread; the destructor makes it current again
// before releasing plug-ins and flushing.
PluginManager::Private::Private(const std::shared_ptr<tesmer::Tesmer>& audioEngineIn,
                                const std::wstring& presetsPathIn, const std::wstring& hostNameIn,
                                KavoHostEdition editionIn, Callbacks* callbacksIn, LogMode logModeIn,
                                bool pluginLoggingIn, bool hostIsBackground, void* windowHandleIn)
    : ofxHost(std::make_unique<OFX::OFXGlobalHost>(kavo::platform::WideToUtf8(hostNameIn), hostIsBackground,
                                                   windowHandleIn)),
      recordedContext(kavo::platform::CurrentGLContext(), false),
      audioEngine(audioEngineIn),
      presetsPath(presetsPathIn),
      hostName(hostNameIn),
      hostNameUtf16(kavo::platform::WideToUtf16(hostNameIn)),
      edition(editionIn),
      callbacks(callbacksIn),
      logMode(logModeIn),
      pluginLogging(pluginLoggingIn),
      contextManager(OFX::OpenGLContextManager::Instance()),
      textureCache(GetTextureCache()),
      aeMemory(AEMemoryManagerInstance()) {}

// --- creation -------------------------------------------------------------

PluginManager::PluginManager(const std::vector<std::string>& filterPatterns,
                             const std::shared_ptr<tesmer::Tesmer>& audioEngine, const std::wstring& pluginFolder,
                             const std::wstring& presetsPath, const std::wstring& hostName, KavoHostEdition edition,
                             Callbacks* callbacks, int loadFlags, LogMode logMode, bool pluginLogging,
                             bool hostIsBackground, void* windowHandle)
    : d_(new Private(audioEngine, presetsPath, hostName, edition, callbacks, logMode, pluginLogging,
                     hostIsBackground, windowHandle)) {
  // If the thread cannot be started, the constructor never completes and the destructor never
  // runs, so d_ is freed here before the exception goes on.
  try {
    // The task returns true or rethrows; share() lets every WaitForPluginLoad read the same result
    // or the same exception.
    d_->loadResult = std::async(std::launch::async,
                                [this, pluginFolder, filterPatterns, loadFlags] {
                                  // Load runs on the task's thread after the constructor has
                                  // returned; `this` stays valid because the destructor waits for
                                  // the load before deleting d_.
                                  return RunLoadTask([&] { Load(pluginFolder, filterPatterns, loadFlags); },
                                                     [this](const std::wstring& text) { LogError(text); },
                                                     d_->callbacks);
                                })
                         .share();
  } catch (...) {
    delete d_;
    throw;
  }
}

// Takes ownership of the raw manager; the most recent Publish call holds the process-wide handle.
std::shared_ptr<PluginManager> PluginManager::Publish(PluginManager* manager) {
  std::shared_ptr<PluginManager> shared(manager);
  std::lock_guard<std::mutex> lock(HandleMutex());
  Handle() = shared;
  return shared;
}

std::shared_ptr<project::AbstractPluginManager> PluginManager::Create(
    const std::vector<std::string>& filterPatterns, const std::shared_ptr<tesmer::Tesmer>& audioEngine,
    const std::wstring& pluginFolder, const std::wstring& presetsPath, const std::wstring& hostName,
    KavoHostEdition edition, Callbacks* callbacks, int loadFlags, LogMode logMode, bool pluginLogging,
    bool hostIsBackground, void* windowHandle) {
  return Publish(new PluginManager(filterPatterns, audioEngine, pluginFolder, presetsPath, hostName, edition,
                                   callbacks, loadFlags, logMode, pluginLogging, hostIsBackground, windowHandle));
}

std::shared_ptr<PluginManager> PluginManager::Create(const std::shared_ptr<tesmer::Tesmer>& audioEngine,
                                                     const std::wstring& pluginFolder,
                                                     const std::wstring& presetsPath, const std::wstring& hostName,
                                                     KavoHostEdition edition, Callbacks* callbacks, int loadFlags,
                                                     LogMode logMode, bool pluginLogging, bool hostIsBackground,
                                                     void* windowHandle) {
  // With no patterns given, the single pattern ".*" lets every file through.
  return Publish(new PluginManager({".*"}, audioEngine, pluginFolder, presetsPath, hostName, edition, callbacks,
                                   loadFlags, logMode, pluginLogging, hostIsBackground, windowHandle));
}

std::shared_ptr<PluginManager> PluginManager::GetPluginManger() {
  std::lock_guard<std::mutex> lock(HandleMutex());
  return Handle().lock();
}

// --- loading --------------------------------------------------------------

void PluginManager::Load(const std::wstring& pluginFolder, const std::vector<std::string>& filterPatterns,
                         int loadFlags) {
  {
    // Starts from an empty registry and tree, so an early return below leaves PluginCategoryTree
    // answering null.
    std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
    d_->plugins.clear();
    d_->identifiers.clear();
    d_->treeRoot.reset();
  }
  {
    std::lock_guard<std::mutex> lock(d_->logMutex);
    d_->logStream.clear();
    d_->logText.clear();
  }
  // Zero flags load nothing: the manager then lists no plug-ins and has no tree.
  if (loadFlags == 0) return;

  const fs::path folder(kavo::platform::WideToFileName(pluginFolder));
  std::error_code ec;
  // The error_code form reports a missing or unreadable folder as false instead of throwing out of
  // the load task.
  if (!fs::is_directory(folder, ec)) {
    LogErrorValue(L"Directory does not exist: ", pluginFolder);
    return;
  }

  if (loadFlags & LoadNative) {
    // Registered before any file, so a file carrying the same identifier is refused as a
    // duplicate.
    RegisterPlugin(project::Curves2DPlugin::Create(d_->callbacks, d_->pluginLogging ? 1u : 0u), false);
    const RegexList filter(filterPatterns);
    // Each pattern that fails to compile is logged together with its error text.
    for (const RegexList::InvalidPattern& bad : filter.Invalid()) {
      LogErrorValue(L"Invalid filter pattern: ", Utf8ToWide(bad.pattern));
      LogErrorValue(L"  due to exception: ", Utf8ToWide(bad.error));
    }
    // Only .kvpl files are tried; with an empty pattern list every one of them is loaded.
    for (const std::wstring& path : FindPluginFiles(folder, {".kvpl"})) {
      // Patterns see the name's bytes, as the file system has them.
      if (filterPatterns.empty() || filter.MatchesUtf8(kavo::platform::WideToFileName(path))) LoadPlugin(path);
      else LogInfoValue(L"Left out by the filter patterns: ", kavo::platform::ShownFileName(path));
    }
  }
  if (loadFlags & LoadOFX) {
    if (filterPatterns.empty()) {
      LoadOFXPlugins(pluginFolder, {}, true);
    } else {
      LoadOFXPlugins(pluginFolder, filterPatterns, false);
    }
  }
  // Either AE flag starts the AE pass, which receives the whole flag word.
  if (loadFlags & (LoadAEList | LoadAECameraTracker)) LoadAEPlugins(pluginFolder, loadFlags);
  // Runs last, after every pass has registered, and also reorders the listed plug-ins by category
  // path and name.
  BuildPluginCategoryTree();
}

void PluginManager::LoadPlugin(const std::wstring& path) {
  // The log names the file with its odd bytes and control characters
  // escaped: a name is one item of one line.
  const std::wstring shown = kavo::platform::ShownFileName(path);
  LogInfoValue(L"Loading plugin: ", shown);
  try {
    // Loads the library, reads its description, checks its package identity
    // and sends the load message; throws on any failure.
    auto file = std::make_shared<PluginFile>(path, this);
    // Duplicates are logged and dropped; the new file object is released on return.
    if (IsPluginRegistered(file->ID())) {
      std::wstring kept;
      {
        std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
        const auto found = d_->identifiers.find(file->ID());
        // An entry whose plug-in has expired, or whose plug-in has an empty path, is shown as
        // built-in.
        if (found != d_->identifiers.end())
          if (const auto plugin = found->second.lock()) kept = plugin->Path();
      }
      // Both paths: the user must see which copy shadows which.
      LogErrorValue(L"A plugin already exists with the same ID. ",
                    shown + L" (kept: " +
                        (kept.empty() ? std::wstring(L"built-in") : kavo::platform::ShownFileName(kept)) + L")");
      return;
    }
    // Compared as an int, so a value outside the enum's named range is caught as well.
    const int kind = static_cast<int>(file->Type());
    if (kind < project::AbstractPlugin::Type2D || kind > project::AbstractPlugin::TypeBehavior) {
      LogErrorValue(L"Unknown plugin type for: ", shown);
      return;
    }
    std::shared_ptr<project::AbstractPlugin> adapter = WrapPluginFile(file);
    if (!adapter) {
      // Refused, never offered half-made: the file is freed on return.
      LogErrorValue(L"No adapter for the type of plugin: ", shown);
      return;
    }
    // Registered as listed, so the plug-in appears in Plugins, the category tree and type queries.
    RegisterPlugin(adapter, false);
    LogInfo(L"Loaded");
  } catch (const std::exception& e) {
    // Only std::exception is caught here; any other exception leaves LoadPlugin and ends the load
    // task through RunLoadTask.
    LogErrorValue(L"Could not load plugin: ", shown);
    // The loader's text holds the name's bytes as they are.
    LogErrorValue(L"  due to exception: ", kavo::platform::ShownFileName(kavo::platform::FileNameToWide(e.what())));
  }
}

// Null plug-ins and already-known identifiers are ignored silently, unlike LoadPlugin's logged
// duplicate.
void PluginManager::RegisterPlugin(const std::shared_ptr<project::AbstractPlugin>& plugin, bool unlisted) {
  if (!plugin) return;
  const zytl::ZyID id = plugin->ID();
  // Recursive, because IsPluginRegistered takes the same mutex again below.
  std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
  // The first plug-in registered under an identifier wins.
  if (IsPluginRegistered(id)) return;
  (unlisted ? d_->unlisted : d_->plugins).push_back(plugin);
  // The identifier map holds weak pointers; the two lists own the plug-ins.
  d_->identifiers[id] = plugin;
  using AEIDs = boost::bimap<zytl::ZyID, int>;
  // AE IDs count from 1 in registration order, unlisted plug-ins included: the first plug-in gets
  // 1 and the third gets 3.
  d_->aeIDs.insert(AEIDs::value_type(id, static_cast<int>(d_->aeIDs.size()) + 1));
  using Names = boost::bimap<zytl::ZyID, std::string>;
  d_->reverseDomainNames.insert(Names::value_type(id, plugin->ReverseDomainName()));
}

bool PluginManager::IsPluginRegistered(const zytl::ZyID& id) {
  std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
  return d_->identifiers.count(id) != 0;
}

void PluginManager::WaitForPluginLoad() {
  // A fast path without the mutex once the load has succeeded; loaded stays false after a failed
  // load, so each later call reaches get() and rethrows.
  if (d_->loaded.load()) return;
  std::lock_guard<std::mutex> lock(d_->loadMutex);
  // Rechecked under the mutex, so only one waiter stores the result.
  if (!d_->loaded.load()) d_->loaded = d_->loadResult.get();
}

void PluginManager::WaitOnPluginLoad() { WaitForPluginLoad(); }

// --- registry queries -----------------------------------------------------

const PluginManager::PluginList& PluginManager::Plugins() {
  WaitForPluginLoad();
  return d_->plugins;
}

PluginManager::PluginList PluginManager::ScopePlugins() {
  WaitForPluginLoad();
  PluginList found;
  // Scope plug-ins that were not loaded are left out, so the list holds zero to four entries in
  // table order.
  for (int i = 0; i < 4; ++i) {
    if (std::shared_ptr<project::AbstractPlugin> plugin = PluginByID(ScopePluginID(i))) found.push_back(plugin);
  }
  return found;
}

std::shared_ptr<project::AbstractPlugin> PluginManager::PluginByID(const zytl::ZyID& id) {
  // `present` separates an unknown identifier from one whose plug-in has expired; the latter
  // answers null at once.
  auto lookup = [&](bool& present) -> std::shared_ptr<project::AbstractPlugin> {
    std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
    auto it = d_->identifiers.find(id);
    present = it != d_->identifiers.end();
    return present ? it->second.lock() : nullptr;
  };
  bool present = false;
  // The first lookup does not wait, so plug-ins already registered by the running load are found
  // at once.
  std::shared_ptr<project::AbstractPlugin> plugin = lookup(present);
  if (present) return plugin;
  WaitForPluginLoad();
  plugin = lookup(present);
  if (present) return plugin;
  // Still unknown after the full load: one last attempt loads it as an OFX plug-in, then the final
  // lookup decides.
  TryLoadOFXPlugin(id);
  return lookup(present);
}

PluginManager::PluginList PluginManager::FindPluginsByType(project::AbstractPlugin::PluginType type) {
  WaitForPluginLoad();
  PluginList found;
  // Reads the listed plug-ins only; unlisted ones are never returned.
  for (const auto& plugin : d_->plugins) {
    if (plugin->Type() == type) found.push_back(plugin);
  }
  return found;
}

std::shared_ptr<project::AbstractPluginTreeNode> PluginManager::PluginCategoryTree() {
  WaitForPluginLoad();
  return d_->treeRoot;
}

bool PluginManager::ArePluginsToDeserializeMissing() { return !d_->missingPlugins.empty(); }

// A set: the same name added twice is kept once.
void PluginManager::AddMissingPluginToDeserialize(const std::wstring& name) { d_->missingPlugins.insert(name); }

void PluginManager::ClearMissingPluginsToDeserialize() { d_->missingPlugins.clear(); }

const std::set<std::wstring>& PluginManager::MissingPluginsToDeserialize() { return d_->missingPlugins; }

// --- destruction ----------------------------------------------------------

PluginManager::~PluginManager() {
  // The caller's context, restored at the end whatever happens in between.
  const kavo::platform::GLContextHandles remembered = kavo::platform::CurrentGLContext();
  bool recordedCurrent = false;
  try {
    // Waits out the background load, which uses this object; a load failure is printed, not
    // rethrown.
    WaitForPluginLoad();
  } catch (const std::exception& e) {
    ReportDestructionError(e.what());
  } catch (...) {
    ReportUnknownDestructionError();
  }
  try {
    // The recorded context is made current when there was one, so the plug-ins' release and the
    // flush below run in it.
    if (d_->recordedContext.Context() != nullptr) {
      d_->recordedContext.MakeCurrent();
      recordedCurrent = true;
    }
  } catch (const std::exception& e) {
    ReportDestructionError(e.what());
  } catch (...) {
    ReportUnknownDestructionError();
  }
  if (d_->clearOFXCacheOnClose) {
    try {
      bool scanned = false;
      {
        std::lock_guard<std::mutex> lock(d_->ofxPackagesMutex);
        // The cache folders are removed only when some OFX package was scanned in this run.
        scanned = !d_->ofxPackages.empty();
      }
      const std::string folder = scanned ? OFX::OFXPluginCacheFolder(d_->edition) : std::string();
      std::error_code ec;
      // Errors from removal go into ec and are ignored.
      if (!folder.empty()) fs::remove_all(folder, ec);
      // The descriptor caches share one folder for every edition.
      const std::string descriptors = scanned ? OFX::OFXDescriptorCacheFolder() : std::string();
      if (!descriptors.empty()) fs::remove_all(descriptors, ec);
    } catch (const std::exception& e) {
      ReportDestructionError(e.what());
    }
  }
  // Released even after a failure above: every native library still gets its
  // unload message and the record does not leak.
  try {
    d_->plugins.clear();
  } catch (const std::exception& e) {
    ReportDestructionError(e.what());
  } catch (...) {
    ReportUnknownDestructionError();
  }
  // Files the application still holds must not reach this manager later.
  PluginFile::DetachFromManager(this);
  // From here on d_ is null; only the saved context values are used.
  delete d_;
  d_ = nullptr;
  // Flushed and finished only in the recorded context; GL errors found by the checks are printed.
  if (recordedCurrent) {
    try {
      glFlush();
      zytl::gl::GLCheckRuntimeErrors();
      glFinish();
      zytl::gl::GLCheckRuntimeErrors();
    } catch (const std::exception& e) {
      ReportDestructionError(e.what());
    } catch (...) {
      ReportUnknownDestructionError();
    }
  }
  try {
    // A thread that had no context, but had the recorded one bound here, is released; in every
    // other case the remembered handles are made current again. Failures are swallowed because a
    // destructor must not throw.
    if (remembered.context == nullptr && recordedCurrent) {
      // The application's context must not stay bound to a thread that had none.
      kavo::platform::ReleaseGLContext();
    } else {
      OFX::OpenGLContext(remembered, false).MakeCurrent();
    }
  } catch (...) {
  }
}

}  // namespace kavo::pendrel
