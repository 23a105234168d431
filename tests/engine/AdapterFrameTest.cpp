// The six native adapters: one per plug-in kind over its plug-in file, the
// answers they share and the instance shut-down that never fails outward.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/adapters/PluginAudioEffect.h"
#include "engine/adapters/PluginAudioTransition.h"
#include "engine/adapters/PluginBehaviorEffect.h"
#include "engine/adapters/PluginGeometryEffect.h"
#include "engine/adapters/PluginVideoTransition.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/manager/WrapPluginFile.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "foundation/context/OpenGLContext.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/ui/PluginUINode.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"
#include "tests/support/GLTestEnvironment.h"

namespace kavo::pendrel {
namespace {

using project::AbstractPlugin;
using enginetest::MakeInstance;
using enginetest::MakeManager;
using enginetest::Probe;
using enginetest::WideVariantPath;

// One row per adapter kind: the test-plugin variant built as that kind, the type it must report, a
// check for the adapter class, and whether it is visual. The visual flag decides the shut-down
// context below.
struct KindCase {
  const char* variant;
  AbstractPlugin::PluginType type;
  std::function<bool(const AbstractPlugin*)> isAdapter;
  bool visual;  // 2D, geometry or behaviour
};

// Builds the adapter-class check with dynamic_cast, so a subclass of T passes too.
template <class T>
std::function<bool(const AbstractPlugin*)> Is() {
  return [](const AbstractPlugin* p) { return dynamic_cast<const T*>(p) != nullptr; };
}

// Built once on first use and shared by every test below. Its order is the order of the traces.
const std::vector<KindCase>& Kinds() {
  static const std::vector<KindCase> kinds = {
      {"testplugin", AbstractPlugin::Type2D, Is<Plugin2DEffect>(), true},
      {"kind_audio_effect", AbstractPlugin::TypeAudio, Is<PluginAudioEffect>(), false},
      {"kind_video_transition", AbstractPlugin::TypeVideoTransition, Is<PluginVideoTransition>(), false},
      {"kind_audio_transition", AbstractPlugin::TypeAudioTransition, Is<PluginAudioTransition>(), false},
      {"kind_geometry", AbstractPlugin::TypeGeometry, Is<PluginGeometryEffect>(), true},
      {"kind_behavior", AbstractPlugin::TypeBehavior, Is<PluginBehaviorEffect>(), true},
  };
  return kinds;
}

// Every variant carries the same metadata, so one set of expected values covers all six. Wrapped
// without a manager, the adapter reports a null PluginManager.
TEST(AdapterFrame, EachKindGetsItsAdapterWhichAnswersFromTheFile) {
  for (const KindCase& k : Kinds()) {
    SCOPED_TRACE(k.variant);
    Probe probe(k.variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap();
    ASSERT_TRUE(adapter);
    EXPECT_TRUE(k.isAdapter(adapter.get()));
    EXPECT_EQ(adapter->Type(), k.type);
    EXPECT_EQ(adapter->Name(), L"Test Plugin");
    EXPECT_EQ(adapter->Keywords(), L"test");
    EXPECT_EQ(adapter->Author(), L"Pendrel tests");
    EXPECT_EQ(adapter->CategoryPath(), L"Tests|Native");
    EXPECT_EQ(adapter->ReverseDomainName(), "org.pendrel.tests.TestPlugin");
    EXPECT_EQ(adapter->Path(), WideVariantPath(k.variant));
    EXPECT_EQ(adapter->Version(), (AbstractPlugin::VersionInfo{1, 2, 0, 5}));
    EXPECT_EQ(adapter->ID().Data1, KVTEST_ID_DATA1);
    // The fixed answers every native adapter gives: no OFX or AE, no about box, icon or options
    // button, no control-layer attachment and no overlay.
    EXPECT_FALSE(adapter->IsOFX());
    EXPECT_FALSE(adapter->IsAE());
    EXPECT_FALSE(adapter->About(true));
    EXPECT_EQ(adapter->Icon(), nullptr);
    EXPECT_EQ(adapter->OptionsButtonName(), "");
    EXPECT_TRUE(adapter->InitializePlugin(false));
    EXPECT_EQ(adapter->PluginManager(), nullptr);
    EXPECT_EQ(adapter->GetControlLayerAttachement(), "");
    EXPECT_EQ(adapter->ViewerOverlayMode(nullptr), AbstractPlugin::OverlayNone);
  }
}

// Properties are fetched from the plug-in by a single query at the first UI call and then cached.
// The sequence and timeline locations share one tree and one property set.
TEST(AdapterFrame, PropertiesAndTreeAreTheSameEverywhereAndQueriedOnce) {
  for (const KindCase& k : Kinds()) {
    SCOPED_TRACE(k.variant);
    Probe probe(k.variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap();
    // Wrapping alone sends no query.
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_QUERY_PROPERTIES), 0);
    const auto& ui = adapter->UI(AbstractPlugin::LocationSequence);
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_QUERY_PROPERTIES), 1);
    EXPECT_EQ(ui, adapter->UI(AbstractPlugin::LocationTimeline));
    EXPECT_TRUE(ui);
    const auto& timeline = adapter->Properties(AbstractPlugin::LocationTimeline);
    EXPECT_EQ(timeline, adapter->Properties(AbstractPlugin::LocationSequence));
    EXPECT_TRUE(timeline);
    EXPECT_TRUE(adapter->GlobalProperties());
    // The global property set is a different object from the timeline set.
    EXPECT_NE(adapter->GlobalProperties(), timeline);
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_QUERY_PROPERTIES), 1);
  }
}

// Runs one instance through its whole life; each step must send its own message exactly once.
// Setup attaches plug-in data and shutdown clears it.
TEST(AdapterFrame, InstanceCallsReachThePlugin) {
  for (const KindCase& k : Kinds()) {
    SCOPED_TRACE(k.variant);
    Probe probe(k.variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap();
    auto instance = MakeInstance();
    adapter->SetupInstance(instance.get());
    EXPECT_NE(instance->PluginInstanceData(), nullptr);
    adapter->SyncData(instance.get());
    project::XmlDocument document;
    project::XmlNode node = document.CreateRoot("Effect");
    adapter->SerializeInstanceData(instance.get(), document, node);
    // Three arbitrary bytes; only the call is counted, not what the plug-in makes of them.
    unsigned char bytes[3] = {1, 2, 3};
    adapter->DeserializeInstanceData(instance.get(), bytes, 3);
    adapter->NotifyInstanceRestored(instance.get(), AbstractPlugin::VersionInfo{1, 0, 0, 0});
    adapter->ShutdownInstance(instance.get());
    EXPECT_EQ(instance->PluginInstanceData(), nullptr);
    for (int message : {KAVO_MSG_SETUP_INSTANCE, KAVO_MSG_SYNC_DATA, KAVO_MSG_SERIALIZE_INSTANCE_DATA,
                        KAVO_MSG_DESERIALIZE_INSTANCE_DATA, KAVO_MSG_INSTANCE_RESTORED, KAVO_MSG_SHUTDOWN_INSTANCE})
      EXPECT_EQ(probe.CallCountOf(message), 1) << message;
  }
}

// The hook throws on the shut-down message, and ShutdownInstance must swallow it, clear the
// instance data anyway and leave the GL context as it was. The failure text ends up in the log of
// the one manager all kinds share, checked once after the loop.
TEST(AdapterFrame, ShutdownNeverLetsAPluginFailureOutAndKeepsTheCallersContext) {
  auto manager = MakeManager();  // no renderer yet: no backup context
  for (const KindCase& k : Kinds()) {
    SCOPED_TRACE(k.variant);
    Probe probe(k.variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(manager.get());
    auto instance = MakeInstance(manager.get());
    adapter->SetupInstance(instance.get());
    auto hook = probe.SetNotifyHook(
        [](void*, KavoHost*, tagKavoAPI*, int message, int result) -> int {
          if (message == KAVO_MSG_SHUTDOWN_INSTANCE) throw std::runtime_error("shutdown exploded");
          return result;
        },
        nullptr);
    // Captured first, so a context switch left behind by the failing path would show.
    const platform::EglContextHandle before = platform::CurrentGLContext().context;
    EXPECT_NO_THROW(adapter->ShutdownInstance(instance.get()));
    EXPECT_EQ(platform::CurrentGLContext().context, before);
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_SHUTDOWN_INSTANCE), 1);
    EXPECT_EQ(instance->PluginInstanceData(), nullptr);
  }
  EXPECT_NE(manager->Log().find(L"shutdown exploded"), std::wstring::npos) << manager->Log();
}

// With a renderer handed in, visual kinds shut down in the manager's backup context and the others
// in the caller's. In both cases the caller's context is current again afterwards.
TEST(AdapterFrame, ShutdownRunsInTheBackupContextOnceTheRendererIsHandedIn) {
  auto manager = MakeManager();
  auto owner = std::make_shared<int>(0);
  // The aliasing constructor gives a non-null renderer pointer that shares ownership with a plain
  // int, so no renderer is constructed.
  manager->SetLumoRenderer(
      std::shared_ptr<kavo::lumo::lib::Renderer>(owner, reinterpret_cast<kavo::lumo::lib::Renderer*>(owner.get())));
  // Fetched after the renderer is set; the visual kinds are compared against its context handle.
  std::shared_ptr<OFX::OpenGLContext> backup = manager->GetLumoBackupContext(false);
  ASSERT_TRUE(backup);
  for (const KindCase& k : Kinds()) {
    SCOPED_TRACE(k.variant);
    Probe probe(k.variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(manager.get());
    auto instance = MakeInstance(manager.get());
    adapter->SetupInstance(instance.get());
    struct Seen {
      // Stays null unless the hook sees the shut-down message.
      platform::EglContextHandle context = nullptr;
    } seen;
    auto hook = probe.SetNotifyHook(
        [](void* user, KavoHost*, tagKavoAPI*, int message, int result) {
          if (message == KAVO_MSG_SHUTDOWN_INSTANCE)
            static_cast<Seen*>(user)->context = platform::CurrentGLContext().context;
          return result;
        },
        &seen);
    const platform::EglContextHandle before = platform::CurrentGLContext().context;
    adapter->ShutdownInstance(instance.get());
    EXPECT_EQ(seen.context, k.visual ? backup->Context() : before);
    EXPECT_EQ(platform::CurrentGLContext().context, before);
  }
}

// Answers only some kinds give, each checked on the adapter class that gives it.
TEST(AdapterFrame, KindSpecificAnswers) {
  {
    // A variant that asks for a custom viewer overlay.
    Probe probe("overlay");
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap();
    EXPECT_EQ(adapter->ViewerOverlayMode(nullptr), AbstractPlugin::OverlayCustom);
    auto* effect = dynamic_cast<Plugin2DEffect*>(adapter.get());
    ASSERT_NE(effect, nullptr);
    // Set on the plug-in file and read back through the adapter. The UI node passes both ways
    // between adapter and file.
    effect->GetPluginFile()->AttacheCustomViewerControlToLayerPicker("target");
    EXPECT_EQ(adapter->GetControlLayerAttachement(), "target");
    EXPECT_EQ(effect->CurrentUINode(), effect->GetPluginFile()->CurrentUINode());
    auto node = project::PluginUINode::CreateRoot();
    effect->SetCurrentUINode(node);
    EXPECT_EQ(effect->GetPluginFile()->CurrentUINode(), node);
  }
  // Audio effects, audio transitions and behaviours have nothing to rescale.
  for (const char* variant : {"kind_audio_effect", "kind_audio_transition", "kind_behavior"}) {
    Probe probe(variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap();
    auto instance = MakeInstance();
    // True for kinds with no position controls, even with different sizes.
    EXPECT_TRUE(adapter->RescalePositionControls(instance.get(), {100.0f, 100.0f}, {200.0f, 50.0f}, false)) << variant;
  }
  {
    Probe probe("kind_behavior");
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap();
    auto* behavior = dynamic_cast<PluginBehaviorEffect*>(adapter.get());
    ASSERT_NE(behavior, nullptr);
    // Registered on the file and listed by the behaviour adapter as C strings.
    behavior->GetPluginFile()->RegisterParentingChainLayerPicker("parent");
    ASSERT_EQ(behavior->ParentingChainLayerPickers().size(), 1u);
    EXPECT_STREQ(behavior->ParentingChainLayerPickers()[0], "parent");
    auto instance = MakeInstance();
    // A zeroed buffer passed as the simulation record; the test plug-in answers 0 and is called
    // once.
    uint8_t simulation[8] = {};
    EXPECT_EQ(behavior->SimulateBehavior(instance.get(), reinterpret_cast<tagKavoBehaviorSC*>(simulation)), 0);
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_SIMULATE_BEHAVIOR), 1);
  }
  {
    Probe probe("kind_geometry");
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap();
    auto* geometry = dynamic_cast<PluginGeometryEffect*>(adapter.get());
    ASSERT_NE(geometry, nullptr);
    auto instance = MakeInstance();
    // A zeroed buffer passed as the geometry record, answered the same way.
    uint8_t record[40] = {};
    EXPECT_EQ(geometry->ProcessGeometry(instance.get(), reinterpret_cast<tagKavoGeometryMC*>(record)), 0);
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_PROCESS_GEOMETRY), 1);
  }
}

// Loads the native plug-ins from the examples directory. For each kind, exactly one plug-in of
// that type may be a native adapter; it must be owned by this manager and come from a .kvpl file.
// The manager's log is printed when the count is off.
TEST(AdapterFrame, TheManagerOffersEveryExamplePluginAsTheAdapterOfItsKind) {
  auto manager = MakeManager(nullptr, PluginManager::LoadNative, platform::Utf8ToWide(PENDREL_EXAMPLES_DIR));
  for (const KindCase& k : Kinds()) {
    SCOPED_TRACE(k.variant);
    // Beside the engine's own built-in plug-ins, exactly one native adapter.
    int adapters = 0;
    for (const auto& plugin : manager->FindPluginsByType(k.type)) {
      if (!k.isAdapter(plugin.get())) continue;
      ++adapters;
      EXPECT_EQ(plugin->Type(), k.type);
      EXPECT_EQ(plugin->PluginManager(), manager.get());
      EXPECT_NE(plugin->Path().find(L".kvpl"), std::wstring::npos);
    }
    EXPECT_EQ(adapters, 1) << manager->Log();
  }
}

}  // namespace
}  // namespace kavo::pendrel
