// The plug-in file's instance, property-change and background messages, as
// the recording test plug-in sees them, and the message tables.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/PluginMessageTables.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/xml/XmlDocument.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using project::AbstractPlugin;
using project::EffectInstance;
using enginetest::AllZero;
using enginetest::At;
using enginetest::MakeInstance;
using enginetest::MakeManager;
using enginetest::Probe;
using enginetest::RequestCallbacks;

// A 2D render record whose renderer word refers to `renderer`.
struct Context2D {
  // Zeroes the whole record, then points its renderer word at this object's own `renderer` field,
  // so the record is only meaningful while this object stays where it was built. `compositionTime`
  // is set 1000 above `time` so the tests can tell which field is read. For example,
  // `Context2D(480)` gives time 480 and composition time 1480, and the checks expect 480.
  explicit Context2D(int time, kavo::lumo::lib::Renderer* r = nullptr) : renderer(r) {
    std::memset(&rc, 0, sizeof rc);
    rc.renderer = &renderer;
    rc.time = time;
    rc.compositionTime = time + 1000;
  }
  // The renderer the record's renderer word points at. Null unless the second constructor argument
  // is given.
  kavo::lumo::lib::Renderer* renderer;
  tagKavoRenderContext2D rc;
};

// --- tables -------------------------------------------------------------------

TEST(PluginMessageTables, CombinedVersionNumberConcatenatesDigitsAndSaturates) {
  // Each version is paired with the number expected from concatenating its four parts as decimal
  // digits. For example, {1, 2, 0, 5} reads "1" "2" "0" "5" and gives 1205. {2, 147, 483, 647}
  // concatenates to exactly 2147483647, which is INT32_MAX, and the next row goes one past it.
  const struct {
    AbstractPlugin::VersionInfo version;
    int32_t expected;
  } cases[] = {
      {{1, 2, 0, 5}, 1205},
      {{0, 0, 0, 0}, 0},
      {{0, 0, 0, 7}, 7},
      {{10, 20, 30, 40}, 10203040},
      {{2, 147, 483, 647}, INT32_MAX},
      {{2, 147, 483, 648}, INT32_MAX},        // one above: saturates, no wrap
      {{1000, 1000, 1000, 1000}, INT32_MAX},  // 16 digits
      {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, INT32_MAX},
      {{-1, 0, 0, 0}, INT32_MAX},  // read as unsigned: 4294967295000
  };
  // The streamed version names the failing row, because all the saturating rows expect the same
  // INT32_MAX.
  for (const auto& c : cases) {
    EXPECT_EQ(CombinedVersionNumber(c.version), c.expected)
        << c.version.Major << "." << c.version.Minor << "." << c.version.Revision << "." << c.version.Build;
  }
}

// Only the listed codes map to a shape. Every code outside them, including 0, the gaps 5 and 10 to
// 19, 21 and negatives, must report false and leave the output untouched.
TEST(PluginMessageTables, CursorCodesMapToQtShapesAndOthersLeaveTheCursor) {
  const struct {
    int32_t code;
    bool mapped;
    int shape;
  } cases[] = {{1, true, 0},  {2, true, 2},   {3, true, 9},   {4, true, 13},  {6, true, 5},
               {7, true, 7},  {8, true, 6},   {9, true, 8},   {20, true, 17}, {0, false, 0},
               {5, false, 0}, {10, false, 0}, {19, false, 0}, {21, false, 0}, {-1, false, 0}};
  for (const auto& c : cases) {
    // Starts from -7, which no mapped row expects. An unmapped code that still wrote a shape would
    // therefore show up as a value other than -7.
    AbstractPlugin::CursorShape shape = AbstractPlugin::CursorShape(-7);
    EXPECT_EQ(CursorShapeForCode(c.code, shape), c.mapped) << c.code;
    EXPECT_EQ(static_cast<int>(shape), c.mapped ? c.shape : -7) << c.code;
  }
}

TEST(PluginMessageTables, ChangeCodesAreReasonPlusOneForTheFourKnownReasons) {
  // Reasons 0 to 3 give codes 1 to 4, and everything else gives 0. The INT_MAX row shows that the
  // result comes from the range check and not from adding one to any input.
  const std::pair<int, int32_t> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 0}, {-1, 0}, {INT_MAX, 0}};
  for (const auto& c : cases) EXPECT_EQ(ChangeCodeForReason(c.first), c.second) << c.first;
}

// --- instance life-cycle ------------------------------------------------------------

TEST(PluginMessages, InstanceDataLivesFromSetupToShutdown) {
  // The probe loads the recording test plug-in, whose records the checks below read.
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  // Setup sends the setup message. The pointer the plug-in writes to its out slot becomes the
  // instance's data.
  file->SetupInstance(instance.get());
  ASSERT_EQ(probe.LastCall().message, KAVO_MSG_SETUP_INSTANCE);
  void* data = instance->PluginInstanceData();
  ASSERT_NE(data, nullptr);
  // The stored instance data must be exactly what the plug-in handed back during setup.
  EXPECT_EQ(data, probe.LastCall().instanceDataOut);

  // Later messages hand that same pointer back to the plug-in.
  file->SyncData(instance.get());
  EXPECT_EQ(probe.LastCall().message, KAVO_MSG_SYNC_DATA);
  EXPECT_EQ(probe.LastCall().instanceData, data);

  // Shutdown still passes the pointer to the plug-in, and only afterwards is it cleared on the
  // instance.
  file->ShutdownInstance(instance.get());
  EXPECT_EQ(probe.LastCall().message, KAVO_MSG_SHUTDOWN_INSTANCE);
  EXPECT_EQ(probe.LastCall().instanceData, data);
  EXPECT_EQ(instance->PluginInstanceData(), nullptr);
}

TEST(PluginMessages, AFailingShutdownStillClearsTheInstanceDataAndIsLogged) {
  Probe probe("testplugin");
  auto manager = MakeManager();
  auto file = probe.Load(manager.get());
  auto instance = MakeInstance(manager.get());
  file->SetupInstance(instance.get());
  ASSERT_NE(instance->PluginInstanceData(), nullptr);

  // An error answer is logged; a throw reaches the caller (the adapters catch it).
  auto hook = probe.SetNotifyHook([](void*, KavoHost*, tagKavoAPI*, int message,
                                     int result) { return message == KAVO_MSG_SHUTDOWN_INSTANCE ? 0 : result; },
                                  nullptr);
  // The hook turns the shutdown answer into 0. The data must still be cleared, and the log must
  // name the returned code.
  file->ShutdownInstance(instance.get());
  EXPECT_EQ(instance->PluginInstanceData(), nullptr);
  EXPECT_NE(manager->Log().find(L"ShutdownInstance returned error 0"), std::wstring::npos) << manager->Log();

  // Sets up again so there is instance data for the throwing shutdown to clear.
  file->SetupInstance(instance.get());
  auto hook2 = probe.SetNotifyHook(
      [](void*, KavoHost*, tagKavoAPI*, int message, int result) -> int {
        // Simulates a plug-in that fails by throwing rather than by answering with an error code.
        if (message == KAVO_MSG_SHUTDOWN_INSTANCE) throw std::runtime_error("shutdown exploded");
        return result;
      },
      nullptr);
  EXPECT_THROW(file->ShutdownInstance(instance.get()), std::runtime_error);
  EXPECT_EQ(instance->PluginInstanceData(), nullptr);
}

TEST(PluginMessages, SerializationOffersTheBytesCallbackOnlyDuringItsMessage) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  project::XmlDocument document;
  project::XmlNode root = document.CreateRoot("Effect");
  // Filled in by the hook while the serialize message is being handled, then checked after the
  // call returns.
  struct Seen {
    std::string nodeName;
    bool sameDocument = false;
  } seen;
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI*, int message, int result) {
        // The host's XML node and document are only inspected during the serialize message itself.
        if (message == KAVO_MSG_SERIALIZE_INSTANCE_DATA) {
          auto* s = static_cast<Seen*>(user);
          s->nodeName = h->xmlNode.Name();
          // The document was built with an "Effect" root, so a non-empty document with that root
          // name shows the caller's document was handed through.
          s->sameDocument = !h->xmlDocument.IsEmpty() && h->xmlDocument.Root().Name() == "Effect";
        }
        return result;
      },
      &seen);
  file->SerializeInstanceData(instance.get(), document, root);
  EXPECT_EQ(probe.LastCall().message, KAVO_MSG_SERIALIZE_INSTANCE_DATA);
  // The bytes callback is offered while serializing, and the SyncData below shows it is withdrawn
  // afterwards.
  EXPECT_TRUE(probe.LastCall().hasSerializeInstanceBytes);
  EXPECT_EQ(seen.nodeName, "Effect");
  EXPECT_TRUE(seen.sameDocument);

  file->SyncData(instance.get());
  EXPECT_FALSE(probe.LastCall().hasSerializeInstanceBytes);
}

TEST(PluginMessages, RestoreHandsTheSavedBytesAndNothingForInvalidInput) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  // The 250 and the embedded 0 check that the bytes travel as raw bytes, not as text cut short at
  // a zero.
  unsigned char bytes[] = {1, 2, 3, 250, 0, 7};
  // Rows, in order: full size, a prefix of 3, zero, a negative size, and a null pointer with a
  // positive size. The last three must all reach the plug-in as zero bytes.
  const struct {
    unsigned char* bytes;
    int size;
    int expectedSize;
  } cases[] = {{bytes, 6, 6}, {bytes, 3, 3}, {bytes, 0, 0}, {bytes, -5, 0}, {nullptr, 6, 0}};
  for (const auto& c : cases) {
    file->DeserializeInstanceData(instance.get(), c.bytes, c.size);
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_DESERIALIZE_INSTANCE_DATA);
    EXPECT_EQ(r.instanceBytesSize, c.expectedSize) << c.size;
    // With an expected size of 0 this compares nothing, so only the size and null checks decide
    // those rows.
    EXPECT_EQ(std::memcmp(r.instanceBytes, bytes, c.expectedSize), 0);
    // The plug-in sees a null byte pointer exactly when it is given no bytes.
    EXPECT_EQ(probe.LastCall().instanceBytes == nullptr, c.expectedSize == 0);
  }
}

TEST(PluginMessages, InstanceRestoredCarriesTheSavingVersionAtItsOffsets) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  const struct {
    AbstractPlugin::VersionInfo version;
    int32_t number;
  } cases[] = {{{1, 2, 0, 5}, 1205}, {{3, 0, 11, 0}, 30110}, {{400000, 500000, 1, 1}, INT32_MAX}};
  for (const auto& c : cases) {
    struct Seen {
      int message = -2;
    } seen;
    auto hook = probe.SetNotifyHook(
        [](void* user, KavoHost* h, tagKavoAPI*, int, int result) {
          // Reads the message number from the host while the call is in progress, not from the
          // plug-in's record.
          static_cast<Seen*>(user)->message = h->message;
          return result;
        },
        &seen);
    file->NotifyInstanceRestored(instance.get(), c.version);
    EXPECT_EQ(seen.message, KAVO_MSG_INSTANCE_RESTORED);
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_INSTANCE_RESTORED);
    // The 32-byte message layout is: bytes 0 to 8 zero, 8 to 16 an address, 16 to 20 the combined
    // version number, and 20 to 32 zero.
    ASSERT_EQ(r.messageDataSize, 32);
    EXPECT_TRUE(AllZero(r.messageData, 0, 8));
    EXPECT_NE(At<uint64_t>(r.messageData, 8), 0u);  // address of the four numbers
    EXPECT_EQ(At<int32_t>(r.messageData, 16), c.number);
    EXPECT_TRUE(AllZero(r.messageData, 20, 32));
    const int32_t expected[4] = {c.version.Major, c.version.Minor, c.version.Revision, c.version.Build};
    // The plug-in also copies the four parts through that address, so they must arrive in Major,
    // Minor, Revision, Build order.
    EXPECT_EQ(std::memcmp(r.savedVersion, expected, sizeof expected), 0);
  }
}

// --- property changes ---------------------------------------------------------------

TEST(PluginMessages, PropertyChangeMessagesFollowTheChangeReason) {
  Probe probe("testplugin");
  auto manager = MakeManager();
  auto file = probe.Load(manager.get());
  auto instance = MakeInstance(manager.get());
  // Collects the manager's change reason as seen from inside each notification.
  struct Seen {
    PluginManager* manager;
    std::vector<project::ChangeReason> reasons;
  } seen{manager.get(), {}};
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost*, tagKavoAPI*, int, int result) {
        auto* s = static_cast<Seen*>(user);
        // Reading the reason from inside the callback shows that the manager carries the call's
        // reason while the plug-in runs.
        s->reasons.push_back(s->manager->PropertyChangeReason());
        return result;
      },
      &seen);
  // Reason 0 sends an edited message and then a changed message. Reasons 1 to 3 send only the
  // changed message. Reasons 5 and -1 send nothing. `code` is the change code placed in each
  // message, which is reason plus one.
  const struct {
    project::ChangeReason reason;
    std::vector<int> messages;
    int32_t code;
  } cases[] = {
      {0, {KAVO_MSG_PROPERTY_EDITED, KAVO_MSG_PROPERTY_CHANGED}, 1},
      {1, {KAVO_MSG_PROPERTY_CHANGED}, 2},
      {2, {KAVO_MSG_PROPERTY_CHANGED}, 3},
      {3, {KAVO_MSG_PROPERTY_CHANGED}, 4},
      {5, {}, 0},
      {-1, {}, 0},
  };
  file->Properties();                   // the property query is not part of what is counted
  manager->SetPropertyChangeReason(9);  // what the caller had before
  for (const auto& c : cases) {
    seen.reasons.clear();
    // Only the records added by this row's call are compared.
    const int before = probe.RecordCount();
    // A 2D context whose time, 480, matches the time passed to the call.
    Context2D context(480);
    file->NotifyPropertyChanged(instance.get(), "amount", c.reason, RenderContext2D, &context.rc, 480, 12, true,
                                nullptr, PluginFile::LayerChain());
    EXPECT_EQ(probe.MessagesSince(before), c.messages) << "reason " << c.reason;
    // Pushed for the call, popped afterwards, whether or not anything was sent.
    EXPECT_EQ(seen.reasons, std::vector<project::ChangeReason>(c.messages.size(), c.reason));
    // The caller's reason of 9 is back after every row, including the rows that sent nothing.
    EXPECT_EQ(manager->PropertyChangeReason(), 9);
    // Every message this row produced must carry the same layout and values.
    for (int i = before; i < probe.RecordCount(); ++i) {
      const KvTestRecord& r = probe.Records().records[i];
      ASSERT_EQ(r.messageDataSize, 32);
      EXPECT_STREQ(r.name, "amount");
      // Bytes 8 to 20 are zero for a named property change, and bytes 28 to 32 are zero after the
      // code.
      EXPECT_TRUE(AllZero(r.messageData, 8, 20));
      EXPECT_EQ(At<int32_t>(r.messageData, 20), 480);  // the 2D record's time
      // Equals ChangeCodeForReason for the row's reason, for example reason 2 gives 3.
      EXPECT_EQ(At<int32_t>(r.messageData, 24), c.code);
      EXPECT_TRUE(AllZero(r.messageData, 28, 32));
      EXPECT_EQ(r.renderContextType, RenderContext2D);
    }
  }
  // Puts the manager's reason back to its reset state at the end of the test.
  manager->ResetPropertyChangeReason();
}

TEST(PluginMessages, PresetControlsNeverReachThePlugin) {
  Probe probe("testplugin");
  auto manager = MakeManager();
  auto file = probe.Load(manager.get());
  auto instance = MakeInstance(manager.get());
  const int before = probe.RecordCount();
  // The three preset controls are tried under each of the four known reasons, 12 calls in all.
  for (const char* name : {"pluginPreset", "pluginPresetSave", "pluginPresetDelete"}) {
    for (project::ChangeReason reason : {0, 1, 2, 3}) {
      file->NotifyPropertyChanged(instance.get(), name, reason, RenderContext2D, nullptr, 0, 0, false, nullptr,
                                  PluginFile::LayerChain());
    }
  }
  // Not one message was recorded for any of them.
  EXPECT_EQ(probe.RecordCount(), before);
  // The reason stays 0, so no pushed reason was left behind by the filtered calls.
  EXPECT_EQ(manager->PropertyChangeReason(), 0);
}

TEST(PluginMessages, BeginAndEndCarryTheCallTimeAndNoName) {
  Probe probe("testplugin");
  auto manager = MakeManager();
  auto file = probe.Load(manager.get());
  auto instance = MakeInstance(manager.get());
  struct Seen {
    PluginManager* manager;
    project::ChangeReason reason = -1;
    bool inRender = false;
    int frame = 0;
  } seen{manager.get()};
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI*, int, int result) {
        auto* s = static_cast<Seen*>(user);
        s->reason = s->manager->PropertyChangeReason();
        s->inRender = h->inRender;
        s->frame = h->frame;
        return result;
      },
      &seen);
  Context2D context(40);
  // Begin is sent with reason 2, time 1234, frame 31 and the render flag on.
  file->NotifyBeginPropertyChanged(instance.get(), 2, RenderContext2D, &context.rc, 1234, 31, true, nullptr,
                                   PluginFile::LayerChain());
  EXPECT_EQ(probe.Last().message, KAVO_MSG_BEGIN_PROPERTY_CHANGED);
  EXPECT_EQ(seen.reason, 2);
  EXPECT_TRUE(seen.inRender);
  EXPECT_EQ(seen.frame, 31);
  // End is sent with reason 0, time 99, frame 4 and the render flag off, so every captured field
  // must change.
  file->NotifyEndPropertyChanged(instance.get(), 0, RenderContext2D, &context.rc, 99, 4, false, nullptr,
                                 PluginFile::LayerChain());
  EXPECT_EQ(probe.Last().message, KAVO_MSG_END_PROPERTY_CHANGED);
  EXPECT_EQ(seen.reason, 0);
  EXPECT_FALSE(seen.inRender);
  // The last two records are begin and end. Their codes follow the reasons: reason 2 gives 3 and
  // reason 0 gives 1.
  const struct {
    int index;
    int32_t time;
    int32_t code;
  } expected[] = {{probe.RecordCount() - 2, 1234, 3}, {probe.RecordCount() - 1, 99, 1}};
  for (const auto& e : expected) {
    const KvTestRecord& r = probe.Records().records[e.index];
    EXPECT_TRUE(r.nameIsNull);
    // No name address is given at offset 0. Offset 20 holds the call's time, 1234, not the
    // context's 40.
    EXPECT_EQ(At<uint64_t>(r.messageData, 0), 0u);
    EXPECT_EQ(At<int32_t>(r.messageData, 20), e.time);
    EXPECT_EQ(At<int32_t>(r.messageData, 24), e.code);
  }
  // After end, the reason is back to the 0 it had before begin.
  EXPECT_EQ(manager->PropertyChangeReason(), 0);
}

TEST(PluginMessages, TheRenderTimeOfOneCallIsReportedByTheNextChange) {
  // Kind 0 reads the 2D record's time; a context of another variant, or none,
  // leaves the time as the last call set it.
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  Context2D first(700);
  // Begin with a 2D context of time 700 sets the time that later calls report.
  file->NotifyBeginPropertyChanged(instance.get(), 0, RenderContext2D, &first.rc, 0, 0, false, nullptr,
                                   PluginFile::LayerChain());
  // An audio record whose composition time of 55 must never appear in what is reported.
  tagKavoRenderContextAudio audio;
  std::memset(&audio, 0, sizeof audio);
  audio.compositionTime = 55;
  // One audio context and one null 2D context. Neither supplies a 2D time.
  for (std::pair<RenderContextType, void*> context :
       {std::pair<RenderContextType, void*>{RenderContextAudio, &audio}, {RenderContext2D, nullptr}}) {
    file->NotifyPropertyChanged(instance.get(), "amount", 1, context.first, context.second, 0, 0, false, nullptr,
                                PluginFile::LayerChain());
    // Both calls pass time 0, yet report the 700 left by the begin call.
    EXPECT_EQ(At<int32_t>(probe.Last().messageData, 20), 700);
  }
}

TEST(PluginMessages, TheVideoKindsTakeTheRendererTheirRecordRefersTo) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  int a = 0;
  int b = 0;
  // The two ints only provide two distinct pointer values for the renderer checks.
  auto* callRenderer = reinterpret_cast<kavo::lumo::lib::Renderer*>(&a);
  auto* recordRenderer = reinterpret_cast<kavo::lumo::lib::Renderer*>(&b);
  struct Seen {
    kavo::lumo::lib::Renderer* renderer = nullptr;
  } seen;
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI*, int, int result) {
        static_cast<Seen*>(user)->renderer = h->renderer;
        return result;
      },
      &seen);
  Context2D context(0, recordRenderer);
  file->NotifyPropertyChanged(instance.get(), "x", 2, RenderContext2D, &context.rc, 0, 0, false, callRenderer,
                              PluginFile::LayerChain());
  // When a 2D record is given, the renderer its record refers to is used instead of the one passed
  // to the call.
  EXPECT_EQ(seen.renderer, recordRenderer);
  // Without a record, the renderer passed to the call is used.
  file->NotifyPropertyChanged(instance.get(), "x", 2, RenderContext2D, nullptr, 0, 0, false, callRenderer,
                              PluginFile::LayerChain());
  EXPECT_EQ(seen.renderer, callRenderer);
  // Background processing resolves the renderer the same way as property changes do.
  file->NotifyBackgroundProcess(instance.get(), RenderContext2D, &context.rc, callRenderer, PluginFile::LayerChain());
  EXPECT_EQ(seen.renderer, recordRenderer);
}

// --- changes the host makes on the plug-in's behalf ---------------------------------

TEST(PluginMessages, AnEditByTheUserLeavesTheSelectedPreset) {
  Probe probe("testplugin");
  RequestCallbacks callbacks;
  auto manager = MakeManager(&callbacks);
  auto file = probe.Load(manager.get());
  const struct {
    project::ChangeReason reason;
    int expected;
  } cases[] = {{0, 0}, {1, 0}, {2, 3}, {3, 3}};
  for (const auto& c : cases) {
    // A fresh property set for each row, so one row's reset cannot affect the next.
    auto properties = std::make_shared<project::PropertyManager>();
    properties->CreateProperty("pluginPreset", project::PropertyValue(0));
    properties->CreateProperty("amount", project::PropertyValue(1.0f));
    // Preset 3 is selected before the change arrives.
    properties->SetStaticValue("pluginPreset", project::PropertyValue(3));
    auto instance = MakeInstance(manager.get(), properties);
    file->NotifyPropertyChanged(instance.get(), "amount", c.reason, RenderContext2D, nullptr, 0, 0, false, nullptr,
                                PluginFile::LayerChain());
    // Reads the preset at time 0 without animation, which is the static value just set or reset.
    EXPECT_EQ(boost::get<int>(properties->ValueAtTime("pluginPreset", false, 0)), c.expected) << c.reason;
  }
}

TEST(PluginMessages, ThePickerCompanionShowsOnlyWhileAGradeLayerIsPicked) {
  Probe probe("testplugin");
  RequestCallbacks callbacks;
  auto manager = MakeManager(&callbacks);
  auto project = std::make_shared<project::Project>();
  // A 640 x 360 composition that holds both layers the picker may point at.
  auto composition = std::make_shared<project::CompositionAsset>(project::NewObjectID(), L"Main",
                                                                 project::AudioVideoSettings(640, 360, 25.0, 100));
  project->Assets().Add(composition);
  auto grade = std::make_shared<project::GradeLayer>(project::NewObjectID(), L"grade", 0, 100, 640, 360);
  auto point = std::make_shared<project::PointLayer>(project::NewObjectID(), L"point", 0, 100);
  composition->AddLayer(grade);
  composition->AddLayer(point);
  // Makes the project current, so that a picked layer ID can be looked up through the manager.
  manager->SetCurrentUIProject(project);

  auto file = probe.Load(manager.get());
  // The file's own properties get a "layer" picker to go with the instance's.
  file->Properties()->CreateProperty("layer", project::PropertyValue(zytl::ZyID()));
  // The companion control's name is the picker's name followed by the suffix.
  const std::string companion = std::string("layer") + KAVO_IGNORE_INVISIBLE_SUFFIX;
  const struct {
    zytl::ZyID picked;
    uint8_t shown;
  } cases[] = {{grade->ID(), 1}, {point->ID(), 0}, {zytl::ZyID(), 0}, {project::NewObjectID(), 0}};
  for (const auto& c : cases) {
    auto properties = std::make_shared<project::PropertyManager>();
    properties->CreateProperty("layer", project::PropertyValue(zytl::ZyID()));
    properties->CreateProperty(companion, project::PropertyValue(false));
    properties->SetStaticValue("layer", project::PropertyValue(c.picked));
    auto instance =
        std::make_shared<EffectInstance>(project::AbstractPluginInstance::KindEffect, project::NewObjectID(), nullptr,
                                         manager.get(), project::NewObjectID(), composition->ID(), properties);
    // Starts each row in the state opposite to the expected one, so every row must actually write
    // the state.
    instance->SetPropertyState(companion, c.shown ? 0 : 1);
    // A reason-2 change of the picker triggers the visibility update.
    file->NotifyPropertyChanged(instance.get(), "layer", 2, RenderContext2D, nullptr, 0, 0, false, nullptr,
                                PluginFile::LayerChain());
    EXPECT_EQ(instance->PropertyState(companion), c.shown) << c.picked.ToString();
  }
}

// --- background processing ------------------------------------------------------------

TEST(PluginMessages, BackgroundProcessingLeavesItsEventEvenWhenThePluginThrows) {
  Probe probe("testplugin");
  RequestCallbacks callbacks;
  auto manager = MakeManager(&callbacks);
  auto project = std::make_shared<project::Project>();
  manager->SetCurrentUIProject(project);
  auto file = probe.Load(manager.get());
  auto first = MakeInstance(manager.get());
  auto second = MakeInstance(manager.get());
  manager->SqueduleBackgroundProcessing(first, 1);   // sent at once
  manager->SqueduleBackgroundProcessing(second, 2);  // queued behind it
  // Only the first request has reached the callbacks. The second waits for the first to finish.
  ASSERT_EQ(callbacks.requests.size(), 1u);

  struct Seen {
    bool inRender = true;
    int frame = -1;
  } seen;
  // Records the host's render state during the call and throws on the background message. Other
  // messages are answered with 1.
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI*, int message, int) -> int {
        auto* s = static_cast<Seen*>(user);
        s->inRender = h->inRender;
        s->frame = h->frame;
        if (message == KAVO_MSG_BACKGROUND_PROCESS) throw std::runtime_error("background failed");
        return 1;
      },
      &seen);
  // The plug-in's exception propagates out to the caller.
  EXPECT_THROW(file->NotifyBackgroundProcess(first.get(), RenderContext2D, nullptr, nullptr, PluginFile::LayerChain()),
               std::runtime_error);
  EXPECT_EQ(probe.LastCall().message, KAVO_MSG_BACKGROUND_PROCESS);
  // Background processing runs with the render flag off and frame 0.
  EXPECT_FALSE(seen.inRender);
  EXPECT_EQ(seen.frame, 0);
  // Leaving the event started the queued request.
  ASSERT_EQ(callbacks.requests.size(), 2u);
  // The queued request goes out with its own instance and its argument of 2.
  EXPECT_EQ(callbacks.requests[1], std::make_pair(second.get(), 2));
}

// --- named controls ----------------------------------------------------------------------

TEST(PluginMessages, ControlNamesAreKeptAsCopies) {
  Probe probe("testplugin");
  auto file = probe.Load();
  {
    std::string picker = "parentLayer";
    file->RegisterParentingChainLayerPicker(picker.c_str());
    // These names come from temporaries that are destroyed at the end of each statement, so
    // whatever is kept must be a copy.
    for (int i = 0; i < 40; ++i) file->RegisterParentingChainLayerPicker(("picker" + std::to_string(i)).c_str());
    // Overwriting the source after registration must not change the stored name.
    picker.assign("overwritten");
    std::string attached = "targetLayer";
    file->AttacheCustomViewerControlToLayerPicker(attached.c_str());
    attached.assign("overwritten");
  }
  const std::vector<const char*>& pickers = file->ParentingChainLayerPickers();
  // One named picker plus 40 numbered ones gives 41 entries, kept in registration order.
  ASSERT_EQ(pickers.size(), 41u);
  EXPECT_STREQ(pickers[0], "parentLayer");
  EXPECT_STREQ(pickers[40], "picker39");
  EXPECT_EQ(file->GetControlLayerAttachement(), "targetLayer");

  EXPECT_FALSE(file->IsScaleBasedProperty("radius"));
  // Registering the same name twice is harmless. Lookup stays true.
  file->RegisterScaleBasedProperty("radius");
  file->RegisterScaleBasedProperty("radius");
  EXPECT_TRUE(file->IsScaleBasedProperty("radius"));
  // Matching is exact: case differences and a trailing space do not match.
  EXPECT_FALSE(file->IsScaleBasedProperty("Radius"));
  EXPECT_FALSE(file->IsScaleBasedProperty("radius "));
}

}  // namespace
}  // namespace kavo::pendrel
