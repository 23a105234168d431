#pragma once
// The manager's private record, shared by the files that implement it.
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/bimap.hpp>

#include "engine/manager/PluginManager.h"
#include "ae/memory/AEMemoryManager.h"
#include "engine/profiler/EffectProfiler.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/opencl/ZyOpenCLContext.h"
#include "foundation/texturecache/TextureCache.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/packages/PluginPackage.h"
#include "siblings/project/plugins/PluginTreeNodes.h"

namespace kavo::pendrel {

struct PluginManager::Private {
  Private(const std::shared_ptr<tesmer::Tesmer>& audioEngine, const std::wstring& presetsPath,
          const std::wstring& hostName, KavoHostEdition edition, Callbacks* callbacks, LogMode logMode,
          bool pluginLogging, bool hostIsBackground, void* windowHandle);

  // First, so it is destroyed last: plug-ins may use it until they are gone.
  std::unique_ptr<OFX::OFXGlobalHost> ofxHost;
  // Calls into OpenFX plug-ins running, per thread: plug-ins run on the
  // user-interface, render and worker threads at once. Before the packages, whose
  // plug-ins are called while they are destroyed.
  std::mutex entryPointMutex;
  std::unordered_map<std::thread::id, int> entryPointDepth;
  // The bundles of the last OpenFX scan. The load task replaces the list
  // while HasOFXPlugins reads it from any thread: readers copy it under the
  // lock.
  std::vector<std::shared_ptr<OFX::PluginPackage>> ofxPackages;
  mutable std::mutex ofxPackagesMutex;
  std::shared_future<bool> loadResult;
  std::atomic<bool> loaded{false};
  std::mutex loadMutex;
  // The context current on the constructing thread; never deleted.
  OFX::OpenGLContext recordedContext;
  std::weak_ptr<project::Project> uiProject;
  std::weak_ptr<project::Project> renderProject;
  std::weak_ptr<tesmer::Tesmer> audioEngine;
  std::wstring presetsPath;
  std::wstring hostName;
  std::u16string hostNameUtf16;
  KavoHostEdition edition;
  Callbacks* callbacks;
  PluginList plugins;
  PluginList unlisted;
  std::recursive_mutex registryMutex;
  std::unordered_map<zytl::ZyID, std::weak_ptr<project::AbstractPlugin>> identifiers;
  std::shared_ptr<project::AbstractPluginTreeNode> treeRoot;
  // The load task writes while the application reads: the log has a lock of its own.
  mutable std::mutex logMutex;
  std::wostringstream logStream;
  mutable std::wstring logText;
  std::atomic<int> logMode;
  bool pluginLogging;
  std::set<std::wstring> missingPlugins;
  bool clearOFXCacheOnClose = false;
  std::vector<project::AbstractPluginInstance*> effectInstances;
  std::weak_ptr<kavo::lumo::lib::Renderer> renderer;
  // Made on first use (only user interface calls switch to them), shared
  // with the renderer's context.
  std::shared_ptr<OFX::OpenGLContext> backupContexts[2];
  std::mutex backupMutex;
  std::shared_ptr<OFX::OpenGLContext> rendererContext;
  std::shared_ptr<zytl::opencl::ZyOpenCLContext> openCLContext;
  // Made by the first caller that asks for it: a render that uses no OpenCL
  // does not pay for finding a device.
  bool openCLPending = false;
  std::mutex openCLMutex;
  std::vector<project::ChangeReason> uiChangeReasons;
  std::vector<project::ChangeReason> renderChangeReasons;
  std::shared_ptr<OFX::OpenGLContextManager> contextManager;
  std::weak_ptr<project::AbstractRenderManager> renderManager;
  std::shared_ptr<TextureCache> textureCache;
  // Plug-ins' global and sequence data live in it across calls; released
  // before the texture cache.
  std::shared_ptr<AEMemoryManager> aeMemory;
  boost::bimap<zytl::ZyID, int> aeIDs;
  boost::bimap<zytl::ZyID, std::string> reverseDomainNames;
  std::weak_ptr<kavo::lumo::LumoTextData> textData;
  bool backgroundBusy = false;
  bool inBackgroundEvent = false;
  bool requestedDuringEvent = false;
  std::vector<std::pair<std::weak_ptr<project::EffectInstance>, int>> backgroundQueue;
  std::atomic<bool> backgroundRender{false};
  EffectProfiler profiler;
};

}  // namespace kavo::pendrel
