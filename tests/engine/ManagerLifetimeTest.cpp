// What outlives a call or the manager: the host name a plug-in reads lives as
// long as the manager, and an effect the application holds past the manager
// (an instance, an undo step) still unloads cleanly without it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using enginetest::MakeInstance;
using enginetest::MakeManager;
using enginetest::Probe;

// What the plug-in saw of its host while it was unloaded.
struct UnloadView {
  int unloads = 0;
  bool hadManager = true;
  const kv_wchar* hostName = reinterpret_cast<const kv_wchar*>(1);
};

int WatchUnload(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
  if (message == KAVO_MSG_PLUGIN_UNLOAD) {
    auto& view = *static_cast<UnloadView*>(user);
    ++view.unloads;
    view.hadManager = h->manager != nullptr;
    view.hostName = api->HostName(h);
  }
  return result;
}

TEST(ManagerLifetime, APluginReleasedAfterItsManagerStillUnloadsWithoutIt) {
  Probe probe("testplugin");
  UnloadView view;
  auto hook = probe.SetNotifyHook(WatchUnload, &view);
  auto manager = MakeManager(nullptr, PluginManager::LoadNative,
                             platform::Utf8ToWide(std::string(PENDREL_TESTPLUGINS_DIR) + "/testplugin"));
  ASSERT_EQ(manager->Plugins().size(), 2u);  // the built-in curves, then the plug-in
  auto effect = std::dynamic_pointer_cast<Plugin2DEffect>(manager->Plugins()[1]);
  ASSERT_TRUE(effect);
  // A file made outside the registry, as tests and tools make them.
  std::shared_ptr<PluginFile> loose = probe.Load(manager.get());
  EXPECT_EQ(effect->GetPluginFile()->GetPluginManager(), manager.get());

  manager.reset();
  EXPECT_EQ(view.unloads, 0);
  EXPECT_EQ(effect->GetPluginFile()->GetPluginManager(), nullptr);
  EXPECT_EQ(loose->GetPluginManager(), nullptr);

  effect.reset();
  EXPECT_EQ(view.unloads, 1);
  EXPECT_FALSE(view.hadManager);
  EXPECT_EQ(view.hostName, nullptr);
  loose.reset();
  EXPECT_EQ(view.unloads, 2);
}

TEST(ManagerLifetime, APluginReleasedBeforeItsManagerUnloadsWithIt) {
  Probe probe("testplugin");
  UnloadView view;
  auto hook = probe.SetNotifyHook(WatchUnload, &view);
  auto manager = MakeManager();
  std::shared_ptr<PluginFile> file = probe.Load(manager.get());
  file.reset();
  EXPECT_EQ(view.unloads, 1);
  EXPECT_TRUE(view.hadManager);
  ASSERT_NE(view.hostName, nullptr);
  EXPECT_EQ(std::u16string(view.hostName), u"Test Host");
  manager.reset();  // forgets nothing it no longer has
}

TEST(ManagerLifetime, TheHostNameLivesAsLongAsTheManager) {
  Probe probe("testplugin");
  auto manager = MakeManager();
  auto file = probe.Load(manager.get());
  struct Seen {
    const kv_wchar* first = nullptr;
    const kv_wchar* second = nullptr;
  } seen;
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_SETUP_INSTANCE) {
          static_cast<Seen*>(user)->first = api->HostName(h);
          static_cast<Seen*>(user)->second = api->HostName(h);
        }
        return result;
      },
      &seen);
  auto instance = MakeInstance(manager.get());
  file->SetupInstance(instance.get());
  ASSERT_NE(seen.first, nullptr);
  EXPECT_EQ(seen.first, seen.second);
  // Read after the call that handed it out has ended.
  EXPECT_EQ(std::u16string(seen.first), u"Test Host");
  file->ShutdownInstance(instance.get());
  EXPECT_EQ(std::u16string(seen.first), u"Test Host");
}

}  // namespace
}  // namespace kavo::pendrel
