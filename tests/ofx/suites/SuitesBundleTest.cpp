// The "suites" fixture plug-in: from its create action it runs one worker
// per CPU the host reports, each reading its index, the time and a
// parameter, while another thread holds a newer action on the same
// instance; it uses the memory suite and leaves a persistent message. Also
// the instance's one-time warning about unconnected clips.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "engine/manager/PluginManager.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/PluginIdentity.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ofx/support/BundleTree.h"

namespace kavo::pendrel {
namespace {

using ofxtest::FixtureLog;

// A render action another thread holds on the instance from just before the
// plug-in spawns its workers until the test lets go.
struct NewerAction {
  // The instance and effect the holding thread starts its action on.
  std::shared_ptr<OFX::PluginContextInstance> instance;
  project::AbstractPluginInstance* effect = nullptr;
  std::thread thread;
  // 0 before the action starts, 1 once the action is held, 2 once the test lets it go.
  std::atomic<int> phase{0};
};
// The hook the plug-in calls has no user-data argument, so the holder is reached through this
// global. It is set only around NotifySetParent.
NewerAction* gNewerAction = nullptr;

// Called by the plug-in through SuitesSetHook before it spawns workers. Returns only once the
// other thread holds a render action at time 20, so the workers run while that newer action is
// open.
void HoldNewerAction() {
  NewerAction* newer = gNewerAction;
  newer->thread = std::thread([newer] {
    // Kept in scope until phase reaches 2, which keeps the action open for the workers' whole run.
    auto action = newer->instance->BeginPluginAction(newer->effect, kOfxImageEffectActionRender, 20.0, true);
    newer->phase = 1;
    while (newer->phase.load() != 2) std::this_thread::yield();
  });
  while (newer->phase.load() != 1) std::this_thread::yield();
}

// Copies the suites bundle into a temporary plug-in folder, loads it through a plug-in manager,
// and sets up one effect instance of it.
class SuitesBundle : public ::testing::Test {
 public:
  SuitesBundle() {
    // Program data goes into the temporary directory, and OFX_PLUGIN_PATH is cleared for the test.
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    const std::string plugins = dir.Path() + "/plugins";
    binary = ofxtest::BinaryOf(ofxtest::CopyBundle("suites", plugins, "suites"));
    // The folder holding the copied bundle is the one passed as the plug-in path.
    manager = PluginManager::Create(nullptr, platform::Utf8ToWide(plugins), L"", L"Host", 2000, &callbacks,
                                    PluginManager::LoadOFX, PluginManager::LogErrors, false, false, nullptr);
    // The loading must finish before the lookup by ID below.
    manager->WaitOnPluginLoad();
    // Null if the bundle did not load; every test asserts on this first and prints the manager
    // log.
    wrapper = manager->PluginByID(OFX::PluginZyID("net.pendrel.test.suites", 1, false));
    // Reads what the fixture plug-in writes, keyed by the binary's path.
    log = std::make_unique<FixtureLog>(binary);
    effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                       project::NewObjectID(), wrapper, manager.get(),
                                                       project::NewObjectID(), project::NewObjectID());
    effect->SetEditLink(&link);
    // Skipped when the plug-in was not found, so construction itself does not fail.
    if (wrapper) wrapper->SetupInstance(effect.get());
  }
  // Releases the effect before the wrapper and the wrapper before the manager, then the log. After
  // that the two environment variables are removed.
  ~SuitesBundle() override {
    effect.reset();
    wrapper.reset();
    manager.reset();
    log.reset();
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }

  // Null when the effect's plugin data is not a PluginContextInstance.
  std::shared_ptr<OFX::PluginContextInstance> Instance() const {
    return std::dynamic_pointer_cast<OFX::PluginContextInstance>(effect->PluginData());
  }

  ::pendrel::test::TempDir dir;
  std::string binary;
  project::SimpleCallbacks callbacks;
  project::EditLink link{true};
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<project::AbstractPlugin> wrapper;
  std::unique_ptr<FixtureLog> log;
  std::shared_ptr<project::EffectInstance> effect;
};

// The create action's workers must log the parameter value 1.5 and time 0 of the action that
// spawned them, not the newer action at time 20.
TEST_F(SuitesBundle, WorkersReadTheParameterAndTimeOfTheActionThatSpawnedThem) {
  ASSERT_NE(wrapper, nullptr) << platform::WideToUtf8(manager->Log());
  NewerAction newer;
  newer.instance = Instance();
  newer.effect = effect.get();
  gNewerAction = &newer;
  log->Clear();
  // The hook is installed only for the NotifySetParent call, which runs the create action, and is
  // cleared right after.
  ofxtest::BundleLibrary(binary).Symbol<void (*)(void (*)(void))>("SuitesSetHook")(&HoldNewerAction);
  wrapper->NotifySetParent(effect.get());
  ofxtest::BundleLibrary(binary).Symbol<void (*)(void (*)(void))>("SuitesSetHook")(nullptr);
  // Lets the holding thread end its action. The thread is joinable only if the plug-in actually
  // called the hook.
  newer.phase = 2;
  if (newer.thread.joinable()) newer.thread.join();
  gNewerAction = nullptr;
  ASSERT_TRUE(Instance()->IsCreated()) << log->Text();

  const auto values = log->Values();
  // hardware_concurrency may report 0, and then one CPU is expected.
  const unsigned int reported = std::thread::hardware_concurrency();
  const unsigned int cpus = reported != 0 ? reported : 1;
  ASSERT_EQ(values.at("cpus"), std::to_string(cpus));
  // Statuses the plug-in logged for its suite calls; each must be kOfxStatOK.
  for (const char* key : {"handle", "cpus.status", "alloc", "multiThread", "free", "persistent"})
    EXPECT_EQ(values.at(key), "0") << key;
  // Starts with the caller's thread, so cpus + 1 distinct names means each worker ran on its own
  // thread and none on the caller's.
  std::set<std::string> threads{values.at("caller.thread")};
  for (unsigned int i = 0; i < cpus; ++i) {
    const std::string n = std::to_string(i);
    // index/count, index status, spawned, time status, time, value status,
    // value: frame 0's 1.5, not the newer action's 2.5 at frame 20.
    EXPECT_EQ(values.at("worker." + n), n + "/" + std::to_string(cpus) + " 0 1 0 0 0 1.5") << n;
    threads.insert(values.at("thread." + n));
  }
  EXPECT_EQ(threads.size(), cpus + 1u) << "one thread per worker, none the caller's";
  EXPECT_EQ(values.at("caller.index"), "1 0");
  EXPECT_EQ(values.at("caller.spawned"), "0");
  // The plug-in's persistent message text includes the worker count, for example "4 workers ran"
  // when four CPUs are reported.
  EXPECT_EQ(project::StaticValueAs<std::wstring>(*effect->Properties(), "OFX_Persistant_Message_Warning"),
            platform::Utf8ToWide(std::to_string(cpus) + " workers ran"));
  EXPECT_EQ(effect->PropertyState("OFX_Persistant_Message_Warning"), 1);
}

// Runs WarnUnconnectedClips twice. It must set the warning text and show the message state only
// once.
TEST_F(SuitesBundle, UnconnectedClipsAreWarnedAboutOnce) {
  ASSERT_NE(wrapper, nullptr) << platform::WideToUtf8(manager->Log());
  wrapper->NotifySetParent(effect.get());
  ASSERT_TRUE(Instance()->IsCreated());
  // The plug-in's own message goes first.
  ASSERT_EQ(manager->GetOFXHost().Tables().messageSuite.clearPersistentMessage(
                OFX::EffectHandleOf(Instance().get())),
            kOfxStatOK);
  // Only callbacks recorded after this point are counted.
  const size_t before = callbacks.Calls().size();
  Instance()->WarnUnconnectedClips();
  // The second call must add no further SetPropertyState call.
  Instance()->WarnUnconnectedClips();
  EXPECT_EQ(project::StaticValueAs<std::wstring>(*effect->Properties(), "OFX_Persistant_Message_Warning"),
            L"Unconnected clips");
  EXPECT_EQ(effect->PropertyState("OFX_Persistant_Message_Warning"), 1);
  int shown = 0;
  const auto calls = callbacks.Calls();
  for (size_t i = before; i < calls.size(); ++i)
    shown += calls[i] == "SetPropertyState(OFX_Persistant_Message_Warning, 1)" ? 1 : 0;
  // Exactly one SetPropertyState for the warning among the callbacks after the first warning.
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace kavo::pendrel
