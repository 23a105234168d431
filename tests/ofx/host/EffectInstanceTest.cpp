// OpenFX effect instances from set-up to destruction: the wrappers' instance
// slots with the manager's plug-in, the create action of a fixture that
// drives the parameter suite, reads on threads with and without their own
// action, the destroy and unload order, and the instance's clips.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "ofx/handles/AcceptHandle.h"
#include "ofx/host/CameraInstance.h"
#include "ofx/host/LightsInstance.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/params/AbstractParameter.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/plugin/PluginIdentity.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/FakePluginManager.h"

namespace kavo::pendrel {
namespace {

using kavo::platform::Utf8ToWide;
using ofxtest::BinaryOf;
using ofxtest::CopyBundle;
using ofxtest::FixtureLog;
using ::pendrel::test::TempDir;

// The application's side: edits go into the project; edit blocks are
// recorded with the effect instance they were opened for. `throwing`: the
// undo callbacks throw (1: a standard exception, 2: anything else).
class RecordingCallbacks : public project::SimpleCallbacks {
 public:
  // The throw check runs before anything is recorded, so a throwing callback leaves no entry in
  // `blocks` and never reaches SimpleCallbacks. The block's name is stored after "begin ", as in
  // "begin Fixture edits".
  void BeginTransaction(project::AbstractPluginInstance* instance, const std::string& name) override {
    Throw();
    blocks.push_back({instance, "begin " + name});
    SimpleCallbacks::BeginTransaction(instance, name);
  }
  // Keeps the same order as BeginTransaction: the throw check, then recording "end", then passing
  // the call on.
  void EndTransaction(project::AbstractPluginInstance* instance) override {
    Throw();
    blocks.push_back({instance, "end"});
    SimpleCallbacks::EndTransaction(instance);
  }

  // Each entry pairs the effect instance a block was opened for with its text, and the tests check
  // both. ParameterSuiteCases clears the list after creation and expects it to stay empty through
  // each case.
  std::vector<std::pair<project::AbstractPluginInstance*, std::string>> blocks;
  int throwing = 0;

 private:
  // Any value of `throwing` other than 1 or 2 throws nothing. Throwing the int 42 stands for an
  // exception that is not derived from std::exception.
  void Throw() const {
    if (throwing == 1) throw std::runtime_error("no undo");
    if (throwing == 2) throw 42;
  }
};

// Answers std::string::npos when `part` is absent. The tests compare two such positions in the
// fixture's log to check the order of actions.
std::size_t Position(const std::string& text, const std::string& part) { return text.find(part); }

class EffectInstances : public ::testing::Test {
 public:
  // Points the program-data variable into the temporary directory and sets the plug-in path
  // variable to empty. The overwrite flag 1 replaces any value that the environment already holds.
  EffectInstances() {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    plugins = dir.Path() + "/plugins";
  }
  // Members are reset by hand in this order rather than left to reverse declaration order. The
  // effect goes before its wrapper, the plug-in before the manager, and the log last, before the
  // variables are removed.
  ~EffectInstances() override {
    // The plug-in goes with its manager, while its binary is still loaded.
    effect.reset();
    wrapper.reset();
    plugin.reset();
    manager.reset();
    log.reset();
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }

  // Loads `bundle` as "params" and places one effect instance of it, with
  // an active edit link, on a layer of a composition when `inComposition`.
  // `sourceBinary`: the binary to copy instead of the test bundle's.
  void Place(const std::string& bundle, const std::string& identifier, bool inComposition = false,
             const std::string& sourceBinary = std::string()) {
    // There are two ways to get a binary. One copies the test bundle under the name "params". The
    // other lays out a bundle folder by hand and copies an already built binary into it.
    if (sourceBinary.empty()) {
      binary = BinaryOf(CopyBundle(bundle, plugins, "params"));
    } else {
      // The folder is <plugins>/<bundle>.ofx.bundle/Contents/Linux-x86-64, and the binary inside
      // is <bundle>.ofx.
      const std::string folder = plugins + "/" + bundle + ".ofx.bundle/Contents/Linux-x86-64";
      std::filesystem::create_directories(folder);
      binary = folder + "/" + bundle + ".ofx";
      std::filesystem::copy_file(sourceBinary, binary);
    }
    // The manager is given `callbacks` as its host callbacks. The suite cases later reach that
    // same object again through effect->PluginManager()->HostCallbacks().
    manager = PluginManager::Create(nullptr, Utf8ToWide(plugins), L"", L"Host", 2000, &callbacks,
                                    PluginManager::LoadOFX, PluginManager::LogErrors, false, false, nullptr);
    manager->WaitOnPluginLoad();
    // Looks up the wrapper by the ID built from the identifier with 1 and false. If it is missing,
    // the assertion prints the manager's log.
    wrapper = manager->PluginByID(OFX::PluginZyID(identifier, 1, false));
    ASSERT_NE(wrapper, nullptr) << platform::WideToUtf8(manager->Log());
    // Finds the OFX side of the plug-in by scanning every package. If an identifier appears twice,
    // the last match wins.
    for (const auto& package : manager->OFXPackages())
      for (const auto& candidate : package->Plugins())
        if (candidate->Identifier() == identifier) plugin = candidate;
    ASSERT_NE(plugin, nullptr);
    // The fixture log exists only for test bundles. With `sourceBinary` given, `log` stays null,
    // so such a test must not read it.
    if (sourceBinary.empty()) log = std::make_unique<FixtureLog>(binary);
    // Fresh IDs for the effect instance and both of its parents. The edit link `link{true}` is
    // attached before SetupInstance, which makes the plug-in data that Instance reads.
    effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                       project::NewObjectID(), wrapper, manager.get(),
                                                       project::NewObjectID(), project::NewObjectID());
    effect->SetInComposition(inComposition);
    effect->SetEditLink(&link);
    wrapper->SetupInstance(effect.get());
  }

  // Answers null if the plug-in data is not an OFX context instance, or after ShutdownInstance has
  // cleared it.
  std::shared_ptr<OFX::PluginContextInstance> Instance() const {
    return std::dynamic_pointer_cast<OFX::PluginContextInstance>(effect->PluginData());
  }

  const OfxParameterSuiteV1& ParameterSuite() { return manager->GetOFXHost().Tables().parameterSuite; }

  // A failed lookup is recorded as a non-fatal expectation naming the parameter, and null is
  // returned.
  OfxParamHandle Param(const char* name) {
    OfxParamHandle handle = nullptr;
    EXPECT_EQ(Instance()->GetParamSet().ParamGetHandle(name, &handle, nullptr), kOfxStatOK) << name;
    return handle;
  }

  TempDir dir;
  std::string plugins;
  std::string binary;
  RecordingCallbacks callbacks;
  project::EditLink link{true};
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<project::AbstractPlugin> wrapper;
  std::shared_ptr<OFX::Plugin> plugin;
  std::unique_ptr<FixtureLog> log;
  std::shared_ptr<project::EffectInstance> effect;
};

// SetupInstance alone makes the host-side instance and links it back to the effect, but the
// instance is neither set up nor created. The log holds no create action.
TEST_F(EffectInstances, SetUpMakesAnInstanceAndSendsNothingYet) {
  Place("params", "net.pendrel.test.params");
  const auto instance = Instance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->DataKind(), 1);
  EXPECT_FALSE(instance->IsSetUp());
  EXPECT_FALSE(instance->IsCreated());
  EXPECT_EQ(Position(log->Text(), kOfxActionCreateInstance), std::string::npos);
  EXPECT_EQ(instance->ProjectInstance(), effect.get());
}

TEST_F(EffectInstances, CreateActionDrivesTheParameterSuite) {
  Place("params", "net.pendrel.test.params");
  // Standard output is captured around NotifySetParent because the host prints its failures and
  // misses there. This test expects no creation failure but one "clip not found" line.
  testing::internal::CaptureStdout();
  wrapper->NotifySetParent(effect.get());
  const std::string printed = testing::internal::GetCapturedStdout();
  const auto instance = Instance();
  ASSERT_TRUE(instance->IsCreated()) << log->Text();
  // The plug-in answered 14, "do as you would": created.
  EXPECT_EQ(printed.find("Failed to create instance"), std::string::npos);
  const char* context = nullptr;
  ASSERT_EQ(instance->GetPropertySet().GetString(kOfxImageEffectPropContext, 0, &context), kOfxStatOK);
  EXPECT_STREQ(context, kOfxImageEffectContextFilter);

  // The fixture writes key and value pairs. Each listed key holds the status of a suite call, and
  // "0" is expected for all of them; the other keys hold values that were read back.
  const auto values = log->Values();
  for (const char* key : {"editBegin", "set.count", "set.mode", "set.flag", "set.tint", "set.centre", "key.amount.10",
                          "key.amount.20", "copy", "editEnd", "clip.Source", "clip.properties"})
    EXPECT_EQ(values.at(key), "0") << key;
  EXPECT_EQ(values.at("count"), "7");
  EXPECT_EQ(values.at("mode"), "2");
  EXPECT_EQ(values.at("flag"), "1");
  EXPECT_EQ(values.at("tint"), "0.25,0.5,0.75");
  EXPECT_EQ(values.at("centre"), "0.125,0.375");
  EXPECT_EQ(values.at("amount.15"), "0.5") << "halfway between the keys";
  EXPECT_EQ(values.at("amount.keys"), "2");
  // paramCopy(paramTo, paramFrom): the source's keys went into the target.
  EXPECT_EQ(values.at("target.keys"), "2");
  EXPECT_EQ(values.at("target.20"), "0.75");
  EXPECT_EQ(values.at("clip.name"), "Source");
  // The lookup of the lowercase "source" fails with a non-zero status, and the host prints the
  // miss checked below.
  EXPECT_EQ(values.at("clip.source"), "3") << "clip names are exact";
  EXPECT_NE(printed.find("OFX clip not found: source\n"), std::string::npos) << printed;

  // In the project: keys at the milliseconds of frames 10 and 20 at 25 fps.
  const project::PropertyManager& properties = *effect->Properties();
  // Frame 10 at 25 fps is 10/25 s = 400 ms, and frame 20 is 800 ms. The copy made in the create
  // action gave "target" the same two locations.
  EXPECT_EQ(properties.KeyFrames("amount")->Locations(), (std::vector<int>{400, 800}));
  EXPECT_EQ(properties.KeyFrames("target")->Locations(), (std::vector<int>{400, 800}));
  EXPECT_EQ(project::StaticValueAs<int>(properties, "count"), 7);
  // The edit block reached the application for this effect instance.
  ASSERT_EQ(callbacks.blocks.size(), 2u);
  EXPECT_EQ(callbacks.blocks[0].first, effect.get());
  EXPECT_EQ(callbacks.blocks[0].second, "begin Fixture edits");
  EXPECT_EQ(callbacks.blocks[1].first, effect.get());
  EXPECT_EQ(callbacks.blocks[1].second, "end");
  // The plug-in's own edits are over.
  EXPECT_EQ(instance->PluginParamEditCount(false), 0);
  EXPECT_EQ(instance->PluginParamEditCount(true), 0);
}

TEST_F(EffectInstances, ThreadsReadAtTheirOwnActionsTimeOrTheNewest) {
  Place("params", "net.pendrel.test.params");
  wrapper->NotifySetParent(effect.get());
  const auto instance = Instance();
  ASSERT_TRUE(instance->IsCreated());
  const OfxParameterSuiteV1& suite = ParameterSuite();
  const OfxParamHandle amount = Param("amount");

  // The handshake through `phase` works in steps. At 1 the worker's action is open. At 2 the main
  // thread's action is open. At 3 the worker has read its value. At 4 the worker is released,
  // which ends its action.
  std::atomic<int> phase{0};
  double seenByWorker = -1;
  std::thread worker([&] {
    // The worker reads at frame 20, where "amount" is keyed at 0.75. The main thread reads at
    // frame 10, where it is 0.25.
    auto action = instance->BeginPluginAction(effect.get(), kOfxImageEffectActionRender, 20.0, true);
    phase = 1;
    while (phase.load() != 2) std::this_thread::yield();
    suite.paramGetValue(amount, &seenByWorker);
    phase = 3;
    while (phase.load() != 4) std::this_thread::yield();
  });
  while (phase.load() != 1) std::this_thread::yield();
  double seenHere = -1;
  double seenByBystander = -1;
  {
    // This action begins after the worker's, so it is the newest for as long as its scope lasts.
    auto action = instance->BeginPluginAction(effect.get(), kOfxActionInstanceChanged, 10.0, false);
    phase = 2;
    while (phase.load() != 3) std::this_thread::yield();
    suite.paramGetValue(amount, &seenHere);
    // A thread that began no action sees the newest running one: this one.
    std::thread bystander([&] { suite.paramGetValue(amount, &seenByBystander); });
    bystander.join();
  }
  double afterward = -1;
  // By now the main thread's action has ended. The worker's is still open, because the worker
  // waits for phase 4.
  std::thread late([&] { suite.paramGetValue(amount, &afterward); });
  late.join();
  // The worker is released only after the late read, so its action is still open for that read.
  phase = 4;
  worker.join();
  EXPECT_DOUBLE_EQ(seenHere, 0.25);
  EXPECT_DOUBLE_EQ(seenByWorker, 0.75);
  EXPECT_DOUBLE_EQ(seenByBystander, 0.25);
  EXPECT_DOUBLE_EQ(afterward, 0.75) << "the worker's action is the only one left";
}

TEST_F(EffectInstances, DestroyThenUnloadInThatOrder) {
  Place("params", "net.pendrel.test.params");
  wrapper->NotifySetParent(effect.get());
  ASSERT_TRUE(Instance()->IsCreated());
  // Unloading while the instance is still created must send the destroy action first and the
  // unload after it.
  plugin->Unload();
  const std::string text = log->Text();
  const std::size_t destroyed = Position(text, "action=" kOfxActionDestroyInstance);
  const std::size_t unloaded = Position(text, "action=" kOfxActionUnload);
  ASSERT_NE(destroyed, std::string::npos) << text;
  ASSERT_NE(unloaded, std::string::npos) << text;
  EXPECT_LT(destroyed, unloaded);
  EXPECT_FALSE(Instance()->IsCreated());
  // Letting go of the instance later sends nothing more.
  wrapper->ShutdownInstance(effect.get());
  EXPECT_EQ(effect->PluginData(), nullptr);
  // The search starts just past the first destroy, so a second destroy sent by ShutdownInstance
  // would be found.
  EXPECT_EQ(log->Text().find("action=" kOfxActionDestroyInstance, destroyed + 1), std::string::npos);
}

TEST_F(EffectInstances, ShutdownDestroysACreatedInstance) {
  Place("params", "net.pendrel.test.params");
  wrapper->NotifySetParent(effect.get());
  ASSERT_TRUE(Instance()->IsCreated());
  // Clearing the log first means the exact text below holds only what the shutdown sent: one
  // destroy line.
  log->Clear();
  wrapper->ShutdownInstance(effect.get());
  EXPECT_EQ(log->Text(), "action=" kOfxActionDestroyInstance "\n");
}

TEST_F(EffectInstances, AnInstanceThePluginRefusesIsNotCreatedAndNeverDestroyed) {
  Place("params_refuses", "net.pendrel.test.params.refuses");
  testing::internal::CaptureStdout();
  wrapper->NotifySetParent(effect.get());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Failed to create instance\n"), std::string::npos) << printed;
  const auto instance = Instance();
  EXPECT_FALSE(instance->IsCreated());
  EXPECT_NE(Position(log->Text(), "action=" kOfxActionCreateInstance), std::string::npos);
  // A second try is a new create action, answered the same.
  EXPECT_FALSE(instance->CreateInstance(effect.get()));
  // The log is cleared after the create actions. DestroyInstance, ShutdownInstance and Unload on a
  // never-created instance must add no destroy action.
  log->Clear();
  instance->DestroyInstance();
  wrapper->ShutdownInstance(effect.get());
  plugin->Unload();
  EXPECT_EQ(Position(log->Text(), kOfxActionDestroyInstance), std::string::npos) << log->Text();
}

TEST_F(EffectInstances, ACompositionInstanceTakesTheCompositionContext) {
  // `inComposition` true makes the instance take the context the plug-in gives for
  // KindComposition. It has two clips, and the first one is the main input.
  Place("params", "net.pendrel.test.params", true);
  wrapper->NotifySetParent(effect.get());
  const auto instance = Instance();
  ASSERT_TRUE(instance->IsCreated());
  EXPECT_EQ(instance->Context(), plugin->ContextFor(OFX::KindComposition));
  ASSERT_EQ(instance->Clips().size(), 2u);
  EXPECT_EQ(instance->MainInputClip(), instance->Clips()[0]);
  // Made with the deepest depth the plug-in supports; the clip preferences
  // after the create action choose the one nearest the output's (byte).
  EXPECT_EQ(instance->Clips()[0]->DefaultDepth(), OFX::Properties::BitDepthByte);
  EXPECT_EQ(instance->Clips()[0]->DefaultComponents(), OFX::Properties::ImageComponentRGBA);
}

#ifdef PENDREL_EXAMPLES_DIR
// The example filter: set up, created, its parameters read on two threads
// at once, destroyed; the sanitizers watch.
TEST_F(EffectInstances, TheExampleFilterServesReadsOnTwoThreads) {
  // Uses the built example binary in a hand-made bundle, so there is no FixtureLog here.
  Place("tint", "net.pendrel.example.tint", false,
        std::string(PENDREL_EXAMPLES_DIR) + "/tint.ofx.bundle/Contents/Linux-x86-64/tint.ofx");
  wrapper->NotifySetParent(effect.get());
  std::shared_ptr<OFX::PluginContextInstance> instance = Instance();
  ASSERT_TRUE(instance->IsCreated());
  const OfxParameterSuiteV1& suite = ParameterSuite();
  const OfxParamHandle amount = Param("amount");
  const OfxParamHandle colour = Param("colour");
  std::vector<double> amounts(2, -1);
  std::vector<double> greens(2, -1);
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    // `i` is captured by value. Each reader writes only its own element of `amounts` and `greens`,
    // so the threads share no written value.
    readers.emplace_back([&, i] {
      // The readers' actions run at frames 0 and 3, and both expect the same values, 0.5 for
      // "amount" and 0.5 for the green channel.
      auto action = instance->BeginPluginAction(effect.get(), kOfxImageEffectActionRender, 3.0 * i, true);
      for (int n = 0; n < 200; ++n) {
        suite.paramGetValue(amount, &amounts[i]);
        double r = 0, b = 0;
        suite.paramGetValue(colour, &r, &greens[i], &b);
      }
    });
  }
  for (auto& reader : readers) reader.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(amounts[i], 0.5);
    EXPECT_DOUBLE_EQ(greens[i], 0.5);
  }
  // Once the local pointer is reset, the watch can expire only when ShutdownInstance drops the
  // effect instance's hold.
  const std::weak_ptr<OFX::PluginContextInstance> watch = instance;
  instance.reset();
  wrapper->ShutdownInstance(effect.get());
  EXPECT_EQ(effect->PluginData(), nullptr);
  EXPECT_TRUE(watch.expired()) << "destroyed with the effect instance's hold";
}
#endif

// Some of the parameter suite's answers, on the fixture's instance and
// its context's descriptors.
struct SuiteCase {
  const char* what;
  // The status the case must answer. `call` answers that status, or -1 when one of its own side
  // checks fails.
  int expected;
  std::function<int(EffectInstances&, const OfxParameterSuiteV1&, const OfxPropertySuiteV1&)> call;
};

// Runs the same test once for each index into SuiteCases().
class ParameterSuiteCases : public EffectInstances, public ::testing::WithParamInterface<int> {};

// Takes the parameter from the timeline context's descriptor set, not from the instance. The
// lookup's status is ignored, so a missing name gives a null handle. The first argument is unused.
OfxParamHandle DescriptorParam(EffectInstances&, OFX::Plugin& plugin, const char* name) {
  OfxParamHandle handle = nullptr;
  plugin.ContextFor(OFX::KindTimeline)->GetParamSet().ParamGetHandle(name, &handle, nullptr);
  return handle;
}

// The list is rebuilt on every call. INSTANTIATE uses its size and the test picks by index, so
// each build must give the same cases in the same order.
std::vector<SuiteCase> SuiteCases() {
  auto self = [](EffectInstances& t) -> EffectInstances& { return t; };
  // A range from 0 to 100, passed to paramCopy in the bad-source case.
  const OfxRangeD range{0, 100};
  return {
      {"propGetDimension on a destroyed set: 9 and a count of 0", kOfxStatErrBadHandle,
       [](EffectInstances&, const OfxParameterSuiteV1&, const OfxPropertySuiteV1& ps) {
         // The set is destroyed when its block ends, which leaves `stale` naming a freed set. The
         // count starts at 5, so the case can see that the call reset it to 0.
         OfxPropertySetHandle stale;
         {
           auto gone = std::make_unique<OFX::GeneralOFXPropertySet>();
           stale = OFX::PropertySetHandleOf(gone.get());
         }
         int count = 5;
         const int status = ps.propGetDimension(stale, kOfxPropName, &count);
         return count == 0 ? status : -1;
       }},
      {"a parameter's own property set, from paramGetPropertySet", kOfxStatOK,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1& ps) {
         OfxPropertySetHandle properties = nullptr;
         if (pa.paramGetPropertySet(self(t).Param("count"), &properties) != kOfxStatOK) return -1;
         char* name = nullptr;
         const int status = ps.propGetString(properties, kOfxPropName, 0, &name);
         // A non-OK status or a name other than "count" turns the answer into -1.
         return status == kOfxStatOK && std::string(name) == "count" ? status : -1;
       }},
      {"paramSetValue on a descriptor's parameter", kOfxStatErrUnknown,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         return pa.paramSetValue(DescriptorParam(t, *self(t).plugin, "count"), 3);
       }},
      {"paramSetValueAtTime on a descriptor's parameter", kOfxStatErrUnknown,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         return pa.paramSetValueAtTime(DescriptorParam(t, *self(t).plugin, "amount"), 1.0, 0.5);
       }},
      {"paramDeleteKey on a descriptor's parameter", kOfxStatErrUnknown,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         return pa.paramDeleteKey(DescriptorParam(t, *self(t).plugin, "amount"), 1.0);
       }},
      {"paramDeleteAllKeys on a descriptor's parameter", kOfxStatErrUnknown,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         return pa.paramDeleteAllKeys(DescriptorParam(t, *self(t).plugin, "amount"));
       }},
      {"paramCopy into a descriptor's parameter", kOfxStatErrUnknown,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         return pa.paramCopy(DescriptorParam(t, *self(t).plugin, "target"), self(t).Param("amount"), 0.0, nullptr);
       }},
      {"paramCopy from a bad handle changes nothing", kOfxStatErrBadHandle,
       [self, range](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         int notAHandle = 0;
         // The address of a local int stands in as the source handle. Afterwards "target" must
         // still hold the 2 keys from the create action's copy, showing that nothing changed.
         const int status = pa.paramCopy(self(t).Param("target"), reinterpret_cast<OfxParamHandle>(&notAHandle),
                                         0.0, &range);
         unsigned int keys = 9;
         pa.paramGetNumKeys(self(t).Param("target"), &keys);
         return keys == 2 ? status : -1;
       }},
      {"paramCopy into a bad handle changes nothing", kOfxStatErrBadHandle,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         return pa.paramCopy(nullptr, self(t).Param("amount"), 0.0, nullptr);
       }},
      {"paramEditBegin on a descriptor's set: nothing to open", kOfxStatOK,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         OFX::ParamSet& set = self(t).plugin->ContextFor(OFX::KindTimeline)->GetParamSet();
         // The call answers OK but opens nothing. Answers then checks that no block reached the
         // callbacks.
         return pa.paramEditBegin(OFX::ParamSetHandleOf(&set), "nothing");
       }},
      {"an undo callback's standard exception stays in the host", kOfxStatOK,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         // Mode 1 throws a std::runtime_error from BeginTransaction. The status must still be OK,
         // and because the throw comes before recording, `blocks` stays empty.
         static_cast<RecordingCallbacks&>(*self(t).effect->PluginManager()->HostCallbacks()).throwing = 1;
         return pa.paramEditBegin(OFX::ParamSetHandleOf(&self(t).Instance()->GetParamSet()), "throws");
       }},
      {"an undo callback's other exception answers 3", kOfxStatErrUnknown,
       [self](EffectInstances& t, const OfxParameterSuiteV1& pa, const OfxPropertySuiteV1&) {
         // Mode 2 throws an int from EndTransaction, and the suite must turn it into the
         // unknown-error status.
         static_cast<RecordingCallbacks&>(*self(t).effect->PluginManager()->HostCallbacks()).throwing = 2;
         return pa.paramEditEnd(OFX::ParamSetHandleOf(&self(t).Instance()->GetParamSet()));
       }},
  };
}

TEST_P(ParameterSuiteCases, Answers) {
  Place("params", "net.pendrel.test.params");
  wrapper->NotifySetParent(effect.get());
  ASSERT_TRUE(Instance()->IsCreated());
  // Clears the blocks recorded by the create action, so only what the case itself causes is
  // counted.
  callbacks.blocks.clear();
  const SuiteCase c = SuiteCases().at(static_cast<std::size_t>(GetParam()));
  const OFX::HostSuiteTables& tables = manager->GetOFXHost().Tables();
  EXPECT_EQ(c.call(*this, tables.parameterSuite, tables.propertySuite), c.expected) << c.what;
  EXPECT_TRUE(callbacks.blocks.empty()) << c.what;
  // However the case ended, the plug-in's edit count must be back to 0.
  EXPECT_EQ(Instance()->PluginParamEditCount(false), 0) << c.what;
}

// Range(0, n) gives one instantiated test for each case, named by its index.
INSTANTIATE_TEST_SUITE_P(EdgeCases, ParameterSuiteCases,
                         ::testing::Range(0, static_cast<int>(SuiteCases().size())));

}  // namespace
}  // namespace kavo::pendrel
