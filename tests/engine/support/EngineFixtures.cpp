/*
 * Makes the plug-in managers and effect instances that engine tests work with. MakeManager creates
 * a manager that logs everything and blocks until its background plug-in load has ended, so a test
 * starts from a settled plug-in list. MakeInstance builds an effect instance of the effect kind
 * with fresh object IDs and the given properties.
 */
#include "tests/engine/support/EngineFixtures.h"

#include "engine/manager/PluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"

namespace kavo::pendrel::enginetest {

std::shared_ptr<PluginManager> MakeManager(project::AbstractPluginManager::Callbacks* callbacks, int flags,
                                           const std::wstring& folder) {
  auto manager = PluginManager::Create(nullptr, folder, L"", L"Test Host", 2000, callbacks, flags,
                                       PluginManager::LogAll, false, false, nullptr);
  // Without this wait a test could query the manager while plug-ins are still being loaded.
  manager->WaitOnPluginLoad();
  return manager;
}

std::shared_ptr<project::EffectInstance> MakeInstance(PluginManager* manager,
                                                      std::shared_ptr<project::PropertyManager> properties) {
  return std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                   project::NewObjectID(), nullptr, manager, project::NewObjectID(),
                                                   project::NewObjectID(), std::move(properties));
}

}  // namespace kavo::pendrel::enginetest
