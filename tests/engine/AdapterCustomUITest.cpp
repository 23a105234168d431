// Custom user-interface calls of the six adapters: the instance kind each
// serves, the object that carries the effect, the times the plug-in gets,
// and the 2D effect's focus call in the manager's backup context.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "foundation/context/OpenGLContext.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"
#include "tests/support/GLTestEnvironment.h"
#include "tests/support/SharedContextThread.h"
#include "tests/support/OnThread.h"

namespace kavo::pendrel {
namespace {

using enginetest::At;
using enginetest::MakeManager;
using enginetest::Probe;
using project::AbstractPlugin;
using project::AbstractPluginInstance;
using project::EffectInstance;
using project::Transition;

// A composition at 25 fps with a layer from frame 100, and an editor
// sequence at 25 fps with a picture clip and a sound clip from frame 50.
struct Timeline {
  // Builds the project through the builder and hands it to the manager as its current UI project.
  // The layer spans frames 100 to 300, so it is 200 frames long and starts at 4000 ms. Both clips
  // span frames 50 to 90, so they are 40 frames long and start at 2000 ms. The expected times
  // below rest on these figures.
  Timeline() : manager(MakeManager()) {
    footage = builder.Media(L"footage", 640, 360, 25.0, 500);
    composition = builder.Composition(L"comp", 1920, 1080, 25.0, 500);
    layer = builder.Add(composition, project::AssetLayer::Create(L"layer", footage, 100, 300));
    sequence = builder.Sequence(1280, 720, 25.0, 500);
    clip = project::AssetVisualObject::Create(L"clip", footage->ID(), 50, 90);
    sequence->AddVisualObject(clip);
    audioClip = project::AssetAudioObject::Create(L"audio", footage->ID(), 50, 90);
    sequence->AddAudioObject(audioClip);
    manager->SetCurrentUIProject(builder.Get());
  }
  // Creates an effect instance of the given kind, plain effect by default. Its parent is the
  // carrying layer or clip and its timeline is the composition or sequence holding it. Each call
  // gets a fresh object ID.
  std::shared_ptr<EffectInstance> Effect(const zytl::ZyID& parent, const zytl::ZyID& timeline,
                                         AbstractPluginInstance::InstanceKind kind = AbstractPluginInstance::KindEffect) {
    return std::make_shared<EffectInstance>(kind, project::NewObjectID(), nullptr, manager.get(), parent, timeline);
  }
  // Creates a transition 12 frames long, which every found transition case expects back as its
  // length. relativeStart counts frames, as the cases' composition frames show.
  std::shared_ptr<Transition> Between(const zytl::ZyID& from, const zytl::ZyID& to, int relativeStart) {
    return std::make_shared<Transition>(project::NewObjectID(), nullptr, manager.get(), from, to, relativeStart, 12);
  }

  project::testing::ProjectBuilder builder;
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<project::MediaAsset> footage;
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::AssetLayer> layer;
  std::shared_ptr<project::EditorSequence> sequence;
  std::shared_ptr<project::AssetVisualObject> clip;
  std::shared_ptr<project::AssetAudioObject> audioClip;
};

// The five times the plug-in receives: composition time and local time in ms, composition frame
// and local frame, and the length in frames of the carrying object or transition.
struct Times {
  int compositionTime, time, compositionFrame, frame, length;
  bool operator==(const Times& o) const {
    return compositionTime == o.compositionTime && time == o.time && compositionFrame == o.compositionFrame &&
           frame == o.frame && length == o.length;
  }
};

// Lets gtest print a Times in failure messages in field order.
std::ostream& operator<<(std::ostream& out, const Times& t) {
  return out << "{" << t.compositionTime << ", " << t.time << ", " << t.compositionFrame << ", " << t.frame << ", "
             << t.length << "}";
}

// Reads five int32 values at byte offsets 64 to 80 of the render context the test plug-in copied
// into its record. These offsets must match that context's layout.
Times TimesOf(const KvTestRecord& r) {
  const uint8_t* b = r.renderContext;
  return {At<int32_t>(b, 64), At<int32_t>(b, 68), At<int32_t>(b, 72), At<int32_t>(b, 76), At<int32_t>(b, 80)};
}

// Each case sends CustomUIHasContextMenu through one adapter kind and checks the times passed on.
// Local frames round to the nearest frame at 40 ms each: t 400 gives 400 / 40 + 0.5 = 10.5, so
// frame 10 and composition frame 100 + 10 = 110. When no carrying object is found, both times are
// the local time, both frames are 0 and the length is 1.
TEST(AdapterCustomUI, EffectsAndTransitionsGetTheirTimesAndCarryingObject) {
  Timeline t;
  const int layerStart = t.layer->StartTime(t.builder.Get()->Assets());  // 4000 ms
  const int clipStart = t.clip->StartTime(*t.sequence);                  // 2000 ms
  // Every expected value below is built on these two starts, so a change in the fixture fails here
  // first.
  ASSERT_EQ(layerStart, 4000);
  ASSERT_EQ(clipStart, 2000);
  struct Case {
    const char* name;
    const char* variant;
    std::shared_ptr<AbstractPluginInstance> instance;
    int t;
    std::string objectID;
    Times expected;
    PluginManager* manager = nullptr;  // null: the timeline's
  };
  auto projectless = MakeManager();  // knows no project
  const std::vector<Case> cases = {
      // 60 / 40 + 0.5 = 2.0; 59 / 40 + 0.5 = 1.975.
      {"2D on a layer, t 60", "testplugin", t.Effect(t.layer->ID(), t.composition->ID()), 60,
       t.layer->ID().ToString(), {60 + layerStart, 60, 102, 2, 200}},
      {"2D on a layer, t 59", "testplugin", t.Effect(t.layer->ID(), t.composition->ID()), 59,
       t.layer->ID().ToString(), {59 + layerStart, 59, 101, 1, 200}},
      {"geometry on a clip", "kind_geometry",
       t.Effect(t.clip->ID(), t.sequence->ID(), AbstractPluginInstance::KindGeometry), 80, t.clip->ID().ToString(),
       {80 + clipStart, 80, 52, 2, 40}},
      {"behaviour on a layer", "kind_behavior",
       t.Effect(t.layer->ID(), t.composition->ID(), AbstractPluginInstance::KindBehavior), 400,
       t.layer->ID().ToString(), {400 + layerStart, 400, 110, 10, 200}},
      {"audio on a sound clip", "kind_audio_effect", t.Effect(t.audioClip->ID(), t.sequence->ID()), 40,
       t.audioClip->ID().ToString(), {40 + clipStart, 40, 51, 1, 40}},
      // Sound effects look among the sound clips only.
      {"audio on a picture clip", "kind_audio_effect", t.Effect(t.clip->ID(), t.sequence->ID()), 40,
       t.clip->ID().ToString(), {40, 40, 0, 0, 1}},
      {"no project", "testplugin", t.Effect(t.layer->ID(), t.composition->ID()), 60, t.layer->ID().ToString(),
       {60, 60, 0, 0, 1}, projectless.get()},
      // r = 10 on a clip at frame 50: composition frame 60, 10 frames in.
      {"transition from a clip", "kind_video_transition", t.Between(t.clip->ID(), project::NewObjectID(), 10), 0,
       t.clip->ID().ToString(), {clipStart + 400, 0, 60, 0, 12}},
      {"transition without from-object", "kind_video_transition", t.Between(zytl::ZyID(), t.clip->ID(), 10), 80,
       t.clip->ID().ToString(), {clipStart + 480, 80, 62, 2, 12}},
      {"transition from a missing clip", "kind_video_transition", t.Between(project::NewObjectID(), t.clip->ID(), 10),
       80, "", {80, 80, 0, 0, 1}},
      {"audio transition", "kind_audio_transition", t.Between(t.audioClip->ID(), zytl::ZyID(), 4), 40,
       t.audioClip->ID().ToString(), {clipStart + 200, 40, 55, 1, 12}},
  };
  // For a transition, the carrying object is the from-clip, or the to-clip when the from-ID is
  // empty. A from-ID naming no object falls back instead of trying the to-clip. For the audio
  // transition, r 4 on a clip at frame 50 with t 40 gives 2000 + 4 × 40 + 40 = 2200 ms and
  // composition frame 50 + 4 + 1 = 55.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new probe and adapter for each case, so each case loads its own variant.
    Probe probe(c.variant);
    // A case without its own manager uses the timeline's manager.
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(c.manager ? c.manager : t.manager.get());
    EXPECT_TRUE(adapter->CustomUIHasContextMenu(c.instance.get(), c.t));
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_CUSTOM_UI_HAS_CONTEXT_MENU);
    // The missing-clip transition expects no carrying object, so its object ID is left unchecked.
    if (!c.objectID.empty()) {
      EXPECT_STREQ(r.objectID, c.objectID.c_str());
    }
    EXPECT_EQ(TimesOf(r), c.expected);
  }
}

// Runs every custom-UI member once on a 2D effect on the layer at t 60 and checks the plug-in's
// last record. It checks the message and the layer as object, the control name where the call
// takes one, and for timed calls the same times as the first test's t 60 case.
TEST(AdapterCustomUI, EveryMemberReachesThePluginWithTheObjectAndControl) {
  Timeline t;
  Probe probe("testplugin");
  std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(t.manager.get());
  auto effect = t.Effect(t.layer->ID(), t.composition->ID());
  const std::string layerID = t.layer->ID().ToString();
  // Zeroed matrix and a cursor value, only to fill the mouse event's matrix and cursor arguments.
  float matrix[16] = {};
  AbstractPlugin::CursorShape cursor = AbstractPlugin::CrossCursor;
  // hasControl is false only for the context menu, which takes no control name. timed is false for
  // setup and shutdown, which take no time.
  struct Step {
    const char* name;
    std::function<void()> call;
    int message;
    bool hasControl;
    bool timed;
  };
  // The key event's message is the first key-event message offset by the event kind, KeyPress
  // here.
  const std::vector<Step> steps = {
      {"setup", [&] { adapter->CustomUISetup(effect.get(), "wheel"); }, KAVO_MSG_CUSTOM_UI_SETUP, true, false},
      {"render",
       [&] { adapter->CustomUIRender(effect.get(), "wheel", 60, 640, 360, 1, 1, 0, 0, 0, 0, false); },
       KAVO_MSG_CUSTOM_UI_RENDER, true, true},
      {"mouse",
       [&] {
         adapter->CustomUIMouseEvent(effect.get(), "wheel", 60, AbstractPlugin::MousePress, 640, 360, 1, 2, 3, 4, 5,
                                     6, 7, 8, 9, 10, matrix, &cursor);
       },
       KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_1, true, true},
      {"key", [&] { adapter->CustomUIKeyEvent(effect.get(), "wheel", 60, AbstractPlugin::KeyPress, 65, "A"); },
       KAVO_MSG_CUSTOM_UI_KEY_EVENT_0 + AbstractPlugin::KeyPress, true, true},
      {"gain focus", [&] { adapter->CustomUIGainFocus(effect.get(), "wheel", 60); }, KAVO_MSG_CUSTOM_UI_GAIN_FOCUS,
       true, true},
      {"lose focus", [&] { adapter->CustomUILoseFocus(effect.get(), "wheel", 60); }, KAVO_MSG_CUSTOM_UI_LOSE_FOCUS,
       true, true},
      {"context menu", [&] { adapter->CustomUIContextMenu(effect.get(), 60); }, KAVO_MSG_CUSTOM_UI_CONTEXT_MENU,
       false, true},
      {"shutdown", [&] { adapter->CustomUIShutdown(effect.get(), "wheel"); }, KAVO_MSG_CUSTOM_UI_SHUTDOWN, true,
       false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Counted before the call, so the assertion below proves the call reached the plug-in at all.
    const int before = probe.RecordCount();
    s.call();
    // Drawing and focus may first run the plug-in's shader set-up.
    ASSERT_GT(probe.RecordCount(), before);
    // The last record, not the first new one, because a shader set-up record may come before it.
    const KvTestRecord& r = probe.Last();
    EXPECT_EQ(r.message, s.message);
    EXPECT_STREQ(r.objectID, layerID.c_str());
    if (s.hasControl) {
      EXPECT_STREQ(r.controlName, "wheel");
    }
    if (s.timed) {
      EXPECT_EQ(TimesOf(r), (Times{4060, 60, 102, 2, 200}));
    }
  }
  // The shutdown record is the last one left, and it too names the layer.
  EXPECT_STREQ(probe.Last().objectID, layerID.c_str());
}

// Each case pairs an adapter with an instance it does not serve, or with null. Each boolean member
// must answer false, and no member may raise the plug-in's call count, the void setup and render
// included.
TEST(AdapterCustomUI, AnInstanceOfAnotherKindIsAnsweredFalseWithoutACall) {
  Timeline t;
  auto effect = t.Effect(t.layer->ID(), t.composition->ID());
  auto geometry = t.Effect(t.layer->ID(), t.composition->ID(), AbstractPluginInstance::KindGeometry);
  // Says it is a transition but is none.
  auto fakeTransition = t.Effect(t.clip->ID(), t.sequence->ID(), AbstractPluginInstance::KindTransition);
  // A real transition from the clip, refused here by the 2D and audio-effect adapters. The
  // stated-kind fake above is refused by both transition adapters, so they go by more than the
  // stated kind.
  auto transition = t.Between(t.clip->ID(), zytl::ZyID(), 0);
  struct Case {
    const char* variant;
    AbstractPluginInstance* instance;
  };
  // The list ends with a null instance, which must also be answered without a call.
  for (const Case& c : {Case{"testplugin", transition.get()}, Case{"testplugin", geometry.get()},
                        Case{"kind_geometry", effect.get()}, Case{"kind_behavior", geometry.get()},
                        Case{"kind_audio_effect", transition.get()}, Case{"kind_video_transition", effect.get()},
                        Case{"kind_video_transition", fakeTransition.get()},
                        Case{"kind_audio_transition", fakeTransition.get()}, Case{"testplugin", nullptr}}) {
    SCOPED_TRACE(c.variant);
    Probe probe(c.variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(t.manager.get());
    // callCount covers every message, so any plug-in call from the members below would show.
    const int before = probe.Log().callCount;
    EXPECT_FALSE(adapter->CustomUIHasContextMenu(c.instance, 0));
    EXPECT_FALSE(adapter->CustomUIContextMenu(c.instance, 0));
    EXPECT_FALSE(adapter->CustomUIGainFocus(c.instance, "wheel", 0));
    EXPECT_FALSE(adapter->CustomUIKeyEvent(c.instance, "wheel", 0, AbstractPlugin::KeyPress, 1, "x"));
    // Setup and render return nothing, so only the unchanged count shows they were refused.
    adapter->CustomUISetup(c.instance, "wheel");
    adapter->CustomUIRender(c.instance, "wheel", 0, 1, 1, 0, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(probe.Log().callCount, before);
  }
}

using ::pendrel::test::OnThread;

// The 2D effect's focus call runs in the manager's second backup context,
// where the plug-in file finds the renderer; the caller's context is current
// again afterwards, also when the plug-in throws.
TEST(AdapterCustomUI, The2DFocusCallRunsInTheSecondBackupContext) {
  Timeline t;
  // A renderer built from nulls, used only so the hook can compare the host's renderer pointer
  // against it.
  auto renderer = std::make_shared<kavo::lumo::lib::Renderer>(nullptr, nullptr);
  // What the hook saw at each focus call, and whether it should throw.
  struct Seen {
    bool fail = false;
    std::vector<platform::EglContextHandle> contexts;
    std::vector<kavo::lumo::lib::Renderer*> renderers;
  } seen;
  // Takes no captures; the Seen reaches it through the user pointer. Messages other than gain
  // focus pass their result through unrecorded.
  auto hookProc = [](void* user, KavoHost* h, tagKavoAPI*, int message, int result) -> int {
    auto* s = static_cast<Seen*>(user);
    if (message != KAVO_MSG_CUSTOM_UI_GAIN_FOCUS) return result;
    s->contexts.push_back(platform::CurrentGLContextHandle());
    s->renderers.push_back(h->renderer);
    if (s->fail) throw std::runtime_error("focus failed");
    return result;
  };
  auto effect = t.Effect(t.layer->ID(), t.composition->ID());

  // Before the renderer is handed in there is no backup context: the call
  // runs where the caller is.
  {
    Probe probe("testplugin");
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(t.manager.get());
    auto hook = probe.SetNotifyHook(hookProc, &seen);
    ::pendrel::test::RunOnSharedContextThread([&] {
      const platform::EglContextHandle mine = platform::CurrentGLContextHandle();
      EXPECT_TRUE(adapter->CustomUIGainFocus(effect.get(), "wheel", 0));
      // Exactly one focus message reached the hook.
      ASSERT_EQ(seen.contexts.size(), 1u);
      EXPECT_EQ(seen.contexts[0], mine);
      EXPECT_EQ(platform::CurrentGLContextHandle(), mine);
    });
  }

  // Handing in the renderer is what makes the backup context available from here on.
  t.manager->SetLumoRenderer(renderer);
  // Fetched once; each adapter wrapped below must run in this same context, compared by handle.
  const auto backup = t.manager->GetLumoBackupContext(true);
  ASSERT_TRUE(backup);
  // Crosses the 2D effect with the audio effect, a plug-in that throws with one that does not, and
  // a caller with a current context with one without: eight runs.
  for (const char* variant : {"testplugin", "kind_audio_effect"}) {
    const bool is2D = std::string(variant) == "testplugin";
    for (bool fail : {false, true}) {
      for (bool callerHasContext : {true, false}) {
        SCOPED_TRACE(std::string(variant) + (fail ? ", throwing" : "") + (callerHasContext ? "" : ", no context"));
        // Reset by assignment, because the hook keeps the address of seen.
        seen = Seen();
        seen.fail = fail;
        Probe probe(variant);
        std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(t.manager.get());
        auto hook = probe.SetNotifyHook(hookProc, &seen);
        auto body = [&] {
          const platform::EglContextHandle mine = platform::CurrentGLContextHandle();
          if (fail) {
            // The plug-in's exception reaches the caller; the checks after it show the context was
            // restored on that path too.
            EXPECT_THROW(adapter->CustomUIGainFocus(effect.get(), "wheel", 0), std::runtime_error);
          } else {
            EXPECT_TRUE(adapter->CustomUIGainFocus(effect.get(), "wheel", 0));
          }
          // The caller's own context is current again, including none on the thread without one.
          EXPECT_EQ(platform::CurrentGLContextHandle(), mine);
          ASSERT_EQ(seen.contexts.size(), 1u);
          // The 2D call must have run with the backup context current, and the audio effect with
          // the caller's.
          EXPECT_EQ(seen.contexts[0], is2D ? backup->Context() : mine);
          if (is2D) {
            EXPECT_EQ(seen.renderers[0], renderer.get());
          }
        };
        // RunOnSharedContextThread gives the body a current context; OnThread is the run marked
        // "no context" in the trace.
        if (callerHasContext)
          ::pendrel::test::RunOnSharedContextThread(body);
        else
          OnThread(body);
      }
    }
  }
}

}  // namespace
}  // namespace kavo::pendrel
