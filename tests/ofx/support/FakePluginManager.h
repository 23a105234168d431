/*
 * Stands in for the application's plug-in and render managers so host objects such as
 * PluginContextInstance can be built without an application. Nearly every override does nothing or
 * answers an empty or false value. The behaviour a test can steer comes from public fields it
 * writes directly: the callbacks, the project handed to every instance, the render manager, the
 * change reason, and the render manager's thread id. Tests pass one object as both the plug-in
 * manager and the change-reason source.
 */
#pragma once
// A plug-in manager and render manager for the OpenFX tests: no plug-ins, a
// change reason the test chooses, and a render thread the test names.
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "ofx/host/PluginChangeReasonSource.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/AbstractRenderManager.h"

namespace kavo::pendrel::ofxtest {

// Every render request is ignored; only the render-thread check gives a real answer.
class FakeRenderManager : public project::AbstractRenderManager {
 public:
  // True only on the thread whose id a test stored; a default std::thread::id matches no running
  // thread, so before it is set this answers false everywhere.
  bool IsRenderThread() const override { return renderThread == std::this_thread::get_id(); }
  void RenderLayerToTexture(const std::shared_ptr<project::CompositionAsset>&,
                            const std::shared_ptr<project::AbstractLayer>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&, bool, const float*,
                            bool) override {}
  void RenderAssetToTexture(const std::shared_ptr<project::AbstractAsset>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int) override {}
  void RenderSequenceObjectToTexture(const std::shared_ptr<project::VisualObject>&, int,
                                     const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&,
                                     bool, const float*, bool) override {}

  std::thread::id renderThread;
};

class FakePluginManager : public project::AbstractPluginManager, public OFX::PluginChangeReasonSource {
 public:
  Callbacks* HostCallbacks() const override { return callbacks; }
  std::shared_ptr<project::Project> CurrentProjectForEffectInstance(project::AbstractPluginInstance*) override {
    return currentProject;
  }
  void SetCurrentUIProject(const std::shared_ptr<project::Project>&) override {}
  void SetCurrentRenderProject(const std::shared_ptr<project::Project>&, bool) override {}
  // Locks the weak pointer and keeps a strong reference, so the render manager lives as long as
  // this fake; an expired pointer stores null.
  void SetRenderManager(std::weak_ptr<project::AbstractRenderManager> manager) override {
    renderManager = manager.lock();
  }
  std::shared_ptr<project::AbstractRenderManager> RenderManager() override { return renderManager; }
  std::shared_ptr<tesmer::Tesmer> GetTesmerEngine() override { return {}; }
  // Plugins hands out a reference to the list that stays empty, and ScopePlugins a copy of it.
  const PluginList& Plugins() override { return plugins_; }
  PluginList ScopePlugins() override { return plugins_; }
  std::shared_ptr<project::AbstractPlugin> PluginByID(const zytl::ZyID&) override { return {}; }
  bool ArePluginsToDeserializeMissing() override { return false; }
  void AddMissingPluginToDeserialize(const std::wstring&) override {}
  void ClearMissingPluginsToDeserialize() override {}
  const std::set<std::wstring>& MissingPluginsToDeserialize() override { return missing_; }
  bool IsInOFXPluginEntryPoint() const override { return false; }
  void SetInOFXPluginEntryPoint(bool) override {}
  std::shared_ptr<project::AbstractPluginTreeNode> PluginCategoryTree() override { return {}; }
  bool HasOFXPlugins() override { return false; }
  void ClearOFXCacheOnClose(bool) override {}
  void SetWindowHandle(void*) override {}
  void BeginBackgroundRender() override {}
  void EndBackgroundRender() override {}
  bool IsBackgroundRender() const override { return false; }
  void SetLumoRenderer(std::weak_ptr<kavo::lumo::lib::Renderer>) override {}
  std::shared_ptr<kavo::lumo::LumoTextData> LumoTextData() override { return {}; }
  void SetLumoTextData(std::shared_ptr<kavo::lumo::LumoTextData>) override {}

  // Read atomically, so a test may change the reason on its thread while host code reads it on a
  // worker.
  project::ChangeReason PropertyChangeReason() override { return changeReason.load(); }

  // Null until a test links one, as ParamWorld::LinkToApplication does; HostCallbacks answers it
  // as stored.
  Callbacks* callbacks = nullptr;
  // What CurrentProjectForEffectInstance answers for every instance.
  std::shared_ptr<project::Project> currentProject;
  std::shared_ptr<project::AbstractRenderManager> renderManager;
  // Starts at reason 0.
  std::atomic<project::ChangeReason> changeReason{0};

 private:
  PluginList plugins_;
  std::set<std::wstring> missing_;
};

}  // namespace kavo::pendrel::ofxtest
