// The plug-in file's render-side, geometry, behaviour and custom
// user-interface messages, as the recording test plug-in sees them.
#include <GL/glew.h>
#include <gtest/gtest.h>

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
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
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

bool IsIdentity(const float* m) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

tagKavoRenderContext2D Make2D() {
  tagKavoRenderContext2D rc;
  std::memset(&rc, 0, sizeof rc);
  return rc;
}

// Leaves a GL error behind, as a careless plug-in does.
int LeaveGLError(void*, KavoHost*, tagKavoAPI*, int message, int result) {
  // Only the render and render-growth messages leave errors, so the test can check the drain after
  // each of those two calls separately. The hook returns the incoming result unchanged, so the
  // plug-in's own answer still stands.
  if (message == KAVO_MSG_RENDER || message == KAVO_MSG_GET_RENDER_GROWTH) {
    glEnable(0xFFFF);
    glBindTexture(0xFFFF, 0);
  }
  return result;
}

// --- render ------------------------------------------------------------------------

TEST(PluginMessagesRender, GLErrorsLeftByThePluginAreDrained) {
  // Render and GetRenderGrowth must each leave glGetError clear, even though the hook has left
  // errors in the GL error queue during the call.
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  auto hook = probe.SetNotifyHook(LeaveGLError, nullptr);
  // Starts from a clean GL state, so any error seen later can only come from the plug-in call in
  // between.
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  tagKavoRenderContext2D rc = Make2D();
  EXPECT_EQ(file->Render(instance.get(), RenderContext2D, &rc, 3, true, nullptr, PluginFile::LayerChain()),
            KavoSuccess);
  EXPECT_EQ(probe.LastCall().message, KAVO_MSG_RENDER);
  // A single glGetError returning no error means PluginFile drained the queue after the render
  // message. Otherwise the hook's errors would be reported here.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(file->GetRenderGrowth(instance.get(), RenderContext2D, &rc, 3, nullptr, PluginFile::LayerChain()),
            KavoSuccess);
  EXPECT_EQ(probe.LastCall().message, KAVO_MSG_GET_RENDER_GROWTH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Also when the plug-in throws after leaving the error.
  auto hook2 = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI* api, int message, int result) -> int {
        LeaveGLError(user, h, api, message, result);
        if (message == KAVO_MSG_RENDER) throw std::runtime_error("render failed");
        return result;
      },
      nullptr);
  EXPECT_THROW(file->Render(instance.get(), RenderContext2D, &rc, 3, true, nullptr, PluginFile::LayerChain()),
               std::runtime_error);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Checks the host state a plug-in sees during a render (inRender, frame, message). It also checks
// that the render context reaches the plug-in with its values intact.
TEST(PluginMessagesRender, RenderCarriesItsFrameContextAndRecord) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  struct Seen {
    bool inRender = false;
    int frame = 0;
    int message = 0;
  } seen;
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI*, int message, int result) {
        // The host fields are captured inside the hook, because only while the message is in
        // flight do they describe the ongoing render.
        if (message == KAVO_MSG_RENDER) *static_cast<Seen*>(user) = Seen{h->inRender, h->frame, h->message};
        return result;
      },
      &seen);
  tagKavoRenderContext2D rc = Make2D();
  // Time 321 and width 64 are distinct values, so a field read at the wrong offset cannot pass by
  // accident.
  rc.time = 321;
  rc.width = 64;
  file->Render(instance.get(), RenderContext2D, &rc, 17, true, nullptr, PluginFile::LayerChain());
  EXPECT_TRUE(seen.inRender);
  EXPECT_EQ(seen.frame, 17);
  EXPECT_EQ(seen.message, KAVO_MSG_RENDER);
  const KvTestRecord& r = probe.Last();
  EXPECT_EQ(r.renderContextType, RenderContext2D);
  // The plug-in is handed the caller's own record pointer. The recorded bytes below show time at
  // offset 112 and width at offset 96, e.g. 321 and 64.
  EXPECT_EQ(probe.LastCall().renderContext, &rc);
  EXPECT_EQ(At<int32_t>(r.renderContext, 112), 321);
  EXPECT_EQ(At<int32_t>(r.renderContext, 96), 64);
  // The instance data the plug-in receives must be the instance's own pointer, not a fresh or
  // shared one.
  EXPECT_EQ(probe.LastCall().instanceData, instance->PluginInstanceData());
}

// The hook answers 0 to the shader set-up. After that, both renders still report KavoSuccess, but
// neither the render nor the custom user-interface drawing reaches the plug-in.
TEST(PluginMessagesRender, AFailedShaderSetUpSendsNoRenderAndNoCustomDrawing) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  auto hook = probe.SetNotifyHook([](void*, KavoHost*, tagKavoAPI*, int message,
                                     int result) { return message == KAVO_MSG_RENDER_SETUP ? 0 : result; },
                                  nullptr);
  tagKavoRenderContext2D rc = Make2D();
  // Two renders prove the failed set-up is remembered: the count at 132 stays at one rather than
  // one set-up per render.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(file->Render(instance.get(), RenderContext2D, &rc, 0, true, nullptr, PluginFile::LayerChain()),
              KavoSuccess);
  }
  // Custom drawing depends on the same failed set-up, so it must also send no message.
  file->CustomUIRender(instance.get(), "id", "control", 0, 0, 0, 0, 1, 10, 10, 1, 1, 1, 0, 0, 0, false);
  EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER_SETUP), 1);  // not retried
  EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER), 0);
  EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_CUSTOM_UI_RENDER), 0);
  // Focus is still offered.
  EXPECT_TRUE(file->CustomUIGainFocus(instance.get(), "id", "control", 0, 0, 0, 0, 1));
}

// Audio kinds take no shader set-up, yet their render message is still sent exactly once. The
// context type is picked from Type(): TypeAudio gives RenderContextAudio, and any other kind gives
// RenderContextAudioTransition. The record pointer is null and the frame is -1.
TEST(PluginMessagesRender, AudioKindsRenderWithoutShaderSetUp) {
  for (const char* variant : {"kind_audio_effect", "kind_audio_transition"}) {
    Probe probe(variant);
    auto file = probe.Load();
    auto instance = MakeInstance();
    file->Render(instance.get(),
                 file->Type() == AbstractPlugin::TypeAudio ? RenderContextAudio : RenderContextAudioTransition, nullptr,
                 -1, false, nullptr, PluginFile::LayerChain());
    EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER_SETUP), 0) << variant;
    EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER), 1) << variant;
  }
}

// The caller supplies an all-zero projection and a null view. The plug-in must see identity
// matrices for both, and afterwards the caller's record must hold its own values again.
TEST(PluginMessagesRender, RenderGrowthWithoutActiveCameraSeesIdentityMatrices) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  struct Seen {
    bool projectionIdentity = false;
    bool viewIdentity = false;
    bool inRender = false;
  } seen;
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_GET_RENDER_GROWTH) {
          auto* s = static_cast<Seen*>(user);
          // The plug-in reads its record through api->renderContext. The projection and view
          // pointers sit at offsets 80 and 88.
          const auto* bytes = static_cast<const uint8_t*>(api->renderContext);
          s->projectionIdentity = IsIdentity(At<const float*>(bytes, 80));
          s->viewIdentity = IsIdentity(At<const float*>(bytes, 88));
          s->inRender = h->inRender;
        }
        return result;
      },
      &seen);
  tagKavoRenderContext2D rc = Make2D();
  // An all-zero matrix is not an identity, so seeing an identity in the hook proves the host
  // replaced the pointer rather than passing the caller's through.
  const float mine[16] = {};
  rc.cameraProjection = mine;
  rc.cameraView = nullptr;
  file->GetRenderGrowth(instance.get(), RenderContext2D, &rc, 5, nullptr, PluginFile::LayerChain());
  EXPECT_TRUE(seen.projectionIdentity);
  EXPECT_TRUE(seen.viewIdentity);
  EXPECT_TRUE(seen.inRender);
  // No pointer into the finished call's stack is left in the caller's record.
  EXPECT_EQ(rc.cameraProjection, mine);
  // A null view must also come back null, not left pointing at the identity the plug-in saw.
  EXPECT_EQ(rc.cameraView, nullptr);
}

// GetPixelDataTransform passes the caller's record straight through. GetSampleRanges only replaces
// the caller's list when the plug-in announces ranges.
TEST(PluginMessagesRender, PixelDataTransformAndSampleRangesPassTheirRecords) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  tagKavoRenderContext2D rc = Make2D();
  EXPECT_EQ(file->GetPixelDataTransform(instance.get(), RenderContext2D, &rc, 8, true), KavoSuccess);
  EXPECT_EQ(probe.LastCall().message, KAVO_MSG_GET_PIXEL_DATA_TRANSFORM);
  EXPECT_EQ(probe.LastCall().renderContext, &rc);

  // A plug-in that reports no range leaves the caller's list as it was.
  PluginFile::SampleRanges ranges = {{10, 20}, {30, 40}};
  // A snapshot of the list, so the no-announcement case can be compared for exact equality.
  const PluginFile::SampleRanges before = ranges;
  EXPECT_EQ(
      file->GetSampleRanges(instance.get(), RenderContextAudio, nullptr, ranges, nullptr, PluginFile::LayerChain()),
      KavoSuccess);
  EXPECT_EQ(probe.LastCall().message, KAVO_MSG_GET_SAMPLE_RANGES);
  EXPECT_EQ(ranges, before);

  // Ranges the plug-in announces replace them; an odd last value is ignored,
  // and fewer than two values announce nothing.
  auto hook = probe.SetNotifyHook(
      [](void*, KavoHost* h, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_GET_SAMPLE_RANGES) {
          // Five values with count 5 give the pairs (100,200) and (-5, 2^40), with the trailing
          // 999 unpaired. Count 1 and a null array with count 2 must add nothing. The expected
          // list at 220 also shows a negative start and a value beyond 32 bits surviving
          // unchanged.
          const int64_t values[] = {100, 200, -5, int64_t{1} << 40, 999};
          api->NotifySourceSamples(h, 5, values);
          api->NotifySourceSamples(h, 1, values);
          api->NotifySourceSamples(h, 2, nullptr);
        }
        return result;
      },
      nullptr);
  EXPECT_EQ(
      file->GetSampleRanges(instance.get(), RenderContextAudio, nullptr, ranges, nullptr, PluginFile::LayerChain()),
      KavoSuccess);
  EXPECT_EQ(ranges, (PluginFile::SampleRanges{{100, 200}, {-5, int64_t{1} << 40}}));
}

// NotifyProgress is expected to answer 1 once the renderer's abort flag is set and 0 otherwise.
// The second call has a zero total and a done count above it, yet gets the same answer, so the
// answer follows the abort state alone.
TEST(PluginMessagesRender, ProgressTellsThePluginToStopOnceTheRenderIsAborted) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  struct Answers {
    int first = -1;
    int second = -1;
  } answers;
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_RENDER) {
          static_cast<Answers*>(user)->first = api->NotifyProgress(h, 1, 4);
          static_cast<Answers*>(user)->second = api->NotifyProgress(h, 5, 0);
        }
        return result;
      },
      &answers);
  // This renderer is built from nulls and is used here only for its abort flag.
  kavo::lumo::lib::Renderer renderer(nullptr, nullptr);
  for (const bool aborted : {false, true}) {
    renderer.SetRenderAborted(aborted);
    tagKavoRenderContext2D rc = Make2D();
    EXPECT_EQ(file->Render(instance.get(), RenderContext2D, &rc, 0, true, &renderer, PluginFile::LayerChain()),
              KavoSuccess);
    // Both answers are set on every pass, so a stale value from the previous pass cannot satisfy
    // the check.
    EXPECT_EQ(answers.first, aborted ? 1 : 0);
    EXPECT_EQ(answers.second, aborted ? 1 : 0);
  }
  // Without a renderer nothing can abort the render.
  tagKavoRenderContext2D rc = Make2D();
  // With a null renderer nothing can report an abort, so the answer is 0 even right after the
  // aborted pass.
  EXPECT_EQ(file->Render(instance.get(), RenderContext2D, &rc, 0, true, nullptr, PluginFile::LayerChain()),
            KavoSuccess);
  EXPECT_EQ(answers.first, 0);
}

// --- geometry and behaviour ------------------------------------------------------------

TEST(PluginMessagesRender, KindBoundCallsAnswerThreeWithoutAMessageOnOtherKinds) {
  // Each kind is paired with the calls it may receive. Geometry processing is only for
  // kind_geometry, and transformation and simulation are only for kind_behavior. Every other
  // pairing must return kWrongPluginKind and record no message.
  const struct {
    const char* variant;
    bool geometry;
    bool behavior;
  } cases[] = {{"testplugin", false, false},
               {"kind_audio_effect", false, false},
               {"kind_video_transition", false, false},
               {"kind_audio_transition", false, false},
               {"kind_geometry", true, false},
               {"kind_behavior", false, true}};
  for (const auto& c : cases) {
    Probe probe(c.variant);
    auto file = probe.Load();
    auto instance = MakeInstance();
    // Zeroed byte buffers, 64 and 16 bytes long, stand in for the records and are cast to the
    // record types the calls take.
    uint8_t geometry[64] = {};
    tagKavoBehaviorMC transform;
    std::memset(&transform, 0, sizeof transform);
    uint8_t simulation[16] = {};
    // The three calls run while the array is built, in declaration order, so the record counts
    // checked below are exactly those of these calls.
    const struct {
      int message;
      bool allowed;
      KavoErrors result;
    } calls[] = {
        {KAVO_MSG_PROCESS_GEOMETRY, c.geometry,
         file->ProcessGeometry(instance.get(), reinterpret_cast<tagKavoGeometryMC*>(geometry))},
        {KAVO_MSG_TRANSFORMATION_AT_TIME, c.behavior, file->TransformationAtTime(instance.get(), &transform)},
        {KAVO_MSG_SIMULATE_BEHAVIOR, c.behavior,
         file->SimulateBehavior(instance.get(), reinterpret_cast<tagKavoBehaviorSC*>(simulation))},
    };
    for (const auto& call : calls) {
      EXPECT_EQ(call.result, call.allowed ? KavoSuccess : kWrongPluginKind) << c.variant << " " << call.message;
      // A refused call must not reach the plug-in at all, which the zero record count shows.
      EXPECT_EQ(probe.RecordCountOf(call.message), call.allowed ? 1 : 0) << c.variant << " " << call.message;
    }
  }
}

// Geometry and sub-object behaviour calls each arrive with their own context type. The geometry
// record's frame becomes the host frame.
TEST(PluginMessagesRender, GeometryAndBehaviourRecordsReachThePlugin) {
  {
    Probe probe("kind_geometry");
    auto file = probe.Load();
    auto instance = MakeInstance();
    struct Seen {
      int frame = -1;
      bool inRender = false;
    } seen;
    auto hook = probe.SetNotifyHook(
        [](void* user, KavoHost* h, tagKavoAPI*, int, int result) {
          *static_cast<Seen*>(user) = Seen{h->frame, h->inRender};
          return result;
        },
        &seen);
    uint8_t geometry[64] = {};
    const int32_t frame = 77;
    // The frame is written at byte offset 32 of the geometry record. The check at 314 expects it
    // as the host frame, 77.
    std::memcpy(geometry + 32, &frame, sizeof frame);
    file->ProcessGeometry(instance.get(), reinterpret_cast<tagKavoGeometryMC*>(geometry));
    EXPECT_EQ(seen.frame, 77);
    EXPECT_TRUE(seen.inRender);
    EXPECT_EQ(probe.Last().renderContextType, RenderContextGeometry);
    // The plug-in receives the caller's buffer itself, not a copy.
    EXPECT_EQ(probe.LastCall().renderContext, geometry);
  }
  Probe probe("kind_behavior");
  auto file = probe.Load();
  auto instance = MakeInstance();
  tagKavoSubObjectBehaviorMC sub;
  std::memset(&sub, 0, sizeof sub);
  // The sub-object variant goes through kind_behavior and is tagged RenderContextSubObject.
  EXPECT_EQ(file->SubObjectTransformationAtTime(instance.get(), &sub), KavoSuccess);
  EXPECT_EQ(probe.Last().message, KAVO_MSG_SUB_OBJECT_TRANSFORMATION_AT_TIME);
  EXPECT_EQ(probe.Last().renderContextType, RenderContextSubObject);
}

// The hook always writes 0.25 into the record before answering. Only the answer 1 keeps that
// value; answers 0, 2 and -1 end with opacity 1.0. OpacityAtTime still reports KavoSuccess in
// every case.
TEST(PluginMessagesRender, OpacityIsOneUnlessThePluginAnswersSuccess) {
  Probe probe("kind_behavior");
  auto file = probe.Load();
  auto instance = MakeInstance();
  const struct {
    int answer;
    float expected;
  } cases[] = {{1, 0.25f}, {0, 1.0f}, {2, 1.0f}, {-1, 1.0f}};
  for (const auto& c : cases) {
    auto hook = probe.SetNotifyHook(
        [](void* user, KavoHost*, tagKavoAPI* api, int message, int result) {
          if (message != KAVO_MSG_OPACITY_AT_TIME) return result;
          static_cast<tagKavoBehaviorOMC*>(api->renderContext)->opacity = 0.25f;
          return *static_cast<const int*>(user);
        },
        const_cast<int*>(&c.answer));
    tagKavoBehaviorOMC record;
    std::memset(&record, 0, sizeof record);
    // Starting at 1.0 makes the failure cases indistinguishable from the record being left alone,
    // which is what the test expects to see.
    record.opacity = 1.0f;
    EXPECT_EQ(file->OpacityAtTime(instance.get(), &record), KavoSuccess);
    EXPECT_EQ(record.opacity, c.expected) << c.answer;
    EXPECT_EQ(probe.Last().renderContextType, RenderContextBehaviorOpacity);
  }
}

// --- custom user interface ----------------------------------------------------------------

TEST(PluginMessagesCustomUI, RenderRecordHoldsEveryValueAtItsOffset) {
  // The custom drawing record is 168 bytes, and each argument of CustomUIRender lands at a fixed
  // offset.
  Probe probe("testplugin");
  auto manager = MakeManager();
  auto project = std::make_shared<project::Project>();
  // Linear colour is switched on in the current UI project before loading, and it appears as byte
  // 161 of the record.
  project->Settings().SetUseLinearColor(true);
  manager->SetCurrentUIProject(project);
  auto file = probe.Load(manager.get());
  auto instance = MakeInstance(manager.get());
  struct Seen {
    bool inCustomUI = false;
  } seen;
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI*, int, int result) {
        static_cast<Seen*>(user)->inCustomUI = h->inCustomUI;
        return result;
      },
      &seen);
  // Tracing the expectations below: 640 and 360 land at 16 and 20, and 1.5 and 2.5 at 24 and 32.
  // The three 0.1 to 0.3 values land at 40 to 56, the five ints 1000 to 50 at 64 to 80, and 3.5 at
  // 152. The final true becomes byte 160.
  file->CustomUIRender(instance.get(), "object-1", "wheel", 1000, 200, 25, 5, 50, 640, 360, 1.5, 2.5, 3.5, 0.1, 0.2,
                       0.3, true);
  const KvTestRecord& r = probe.Last();
  ASSERT_EQ(r.message, KAVO_MSG_CUSTOM_UI_RENDER);
  ASSERT_EQ(r.renderContextType, RenderContextCustomUI);
  ASSERT_EQ(r.renderContextSize, 168);
  EXPECT_TRUE(seen.inCustomUI);
  const uint8_t* b = r.renderContext;
  EXPECT_STREQ(r.objectID, "object-1");
  EXPECT_STREQ(r.controlName, "wheel");
  EXPECT_EQ(At<int32_t>(b, 16), 640);
  EXPECT_EQ(At<int32_t>(b, 20), 360);
  EXPECT_EQ(At<double>(b, 24), 1.5);
  EXPECT_EQ(At<double>(b, 32), 2.5);
  EXPECT_EQ(At<double>(b, 40), 0.1);
  EXPECT_EQ(At<double>(b, 48), 0.2);
  EXPECT_EQ(At<double>(b, 56), 0.3);
  EXPECT_EQ(At<int32_t>(b, 64), 1000);
  EXPECT_EQ(At<int32_t>(b, 68), 200);
  EXPECT_EQ(At<int32_t>(b, 72), 25);
  EXPECT_EQ(At<int32_t>(b, 76), 5);
  EXPECT_EQ(At<int32_t>(b, 80), 50);
  // Mouse events put their matrix at offset 84, as the memcmp at 452 shows. Drawing leaves that
  // span zero.
  EXPECT_TRUE(AllZero(b, 84, 152));  // no matrix for drawing
  EXPECT_EQ(At<double>(b, 152), 3.5);
  EXPECT_EQ(b[160], 1);
  EXPECT_EQ(b[161], 1);  // linear colour
  EXPECT_TRUE(AllZero(b, 162, 168));
  // Drawing carries no message data, while mouse events carry 48 bytes.
  EXPECT_EQ(r.messageDataSize, 0);
}

// Each mouse event type picks its own message. The plug-in's SetCursor code decides the cursor
// shape returned to the caller.
TEST(PluginMessagesCustomUI, MouseEventsFillTheirRecordsAndMapTheCursor) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  const struct {
    AbstractPlugin::MouseEventType type;
    int message;
    int cursorCode;
    AbstractPlugin::CursorShape expected;
  } cases[] = {
      // The message follows the event type's code: 0 move, 1 down, 2 up.
      {AbstractPlugin::MouseMove, KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_0, 20, AbstractPlugin::OpenHandCursor},
      {AbstractPlugin::MousePress, KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_1, 5, AbstractPlugin::CrossCursor},
      {AbstractPlugin::MouseRelease, KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_2, 0, AbstractPlugin::CrossCursor},
      {AbstractPlugin::MouseRelease, KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_2, 6, AbstractPlugin::SizeVerCursor},
  };
  float matrix[16];
  // Entries i+0.5 are all distinct, so the memcmp at 452 catches a shifted or reordered matrix.
  for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(i) + 0.5f;
  for (const auto& c : cases) {
    auto hook = probe.SetNotifyHook(
        [](void* user, KavoHost* h, tagKavoAPI* api, int, int) {
          // Through the host table, as a plug-in asks for its cursor.
          EXPECT_EQ(api->SetCursor(h, *static_cast<const int*>(user)), 0);
          // Answering 1 is what makes CustomUIMouseEvent return true; the last test shows 0 and 2
          // give false.
          return 1;
        },
        const_cast<int*>(&c.cursorCode));
    // The cursor is reset before each case, so one case's result cannot carry into the next.
    AbstractPlugin::CursorShape cursor = AbstractPlugin::CrossCursor;
    // Tracing the expectations: 11, 12 and 13.5 go to event bytes 0, 4 and 8, and 14 to 17 go to
    // 32 to 44. In the render context, 800 goes to 16, 0.5 and 0.75 to 24 and 32, the leading 1
    // and 5 to 64 and 80, and 9.0 to 152.
    EXPECT_TRUE(file->CustomUIMouseEvent(instance.get(), "obj", "pad", 1, 2, 3, 4, 5, c.type, 800, 600, 0.5, 0.75, 9.0,
                                         11, 12, 13.5, 14, 15, 16, 17, matrix, &cursor));
    EXPECT_EQ(cursor, c.expected) << c.cursorCode;
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, c.message);
    ASSERT_EQ(r.messageDataSize, 48);
    const uint8_t* e = r.messageData;
    EXPECT_EQ(At<int32_t>(e, 0), 11);
    EXPECT_EQ(At<int32_t>(e, 4), 12);
    EXPECT_EQ(At<double>(e, 8), 13.5);
    EXPECT_TRUE(AllZero(e, 16, 32));  // key part
    EXPECT_EQ(At<int32_t>(e, 32), 14);
    EXPECT_EQ(At<int32_t>(e, 36), 15);
    EXPECT_EQ(At<int32_t>(e, 40), 16);
    EXPECT_EQ(At<int32_t>(e, 44), 17);
    const uint8_t* b = r.renderContext;
    EXPECT_EQ(At<int32_t>(b, 16), 800);
    EXPECT_EQ(At<double>(b, 24), 0.5);
    EXPECT_EQ(At<double>(b, 32), 0.75);
    EXPECT_TRUE(AllZero(b, 40, 64));  // background only for drawing
    EXPECT_EQ(At<int32_t>(b, 64), 1);
    EXPECT_EQ(At<int32_t>(b, 80), 5);
    EXPECT_EQ(std::memcmp(b + 84, matrix, sizeof matrix), 0);
    EXPECT_EQ(At<double>(b, 152), 9.0);
    // Byte 160 is 0 here, while custom drawing with its final true argument sets it to 1.
    EXPECT_EQ(b[160], 0);
  }
}

// The key message is KEY_EVENT_0 plus the event's index: press, release and repeat send 0, 1 and 2
// above it. The key code sits at event byte 16, and the text travels byte for byte, non-ASCII
// bytes included.
TEST(PluginMessagesCustomUI, KeyEventsCarryCodeAndText) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  const AbstractPlugin::KeyEventType types[] = {AbstractPlugin::KeyPress, AbstractPlugin::KeyRelease,
                                                AbstractPlugin::KeyRepeat};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(file->CustomUIKeyEvent(instance.get(), "obj", "pad", 1, 2, 3, 4, 5, types[i], 65 + i, "\xc3\xa9x"));
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_CUSTOM_UI_KEY_EVENT_0 + i);
    EXPECT_TRUE(AllZero(r.messageData, 0, 16));
    EXPECT_EQ(At<int32_t>(r.messageData, 16), 65 + i);
    EXPECT_STREQ(r.keyText, "\xc3\xa9x");
    EXPECT_TRUE(AllZero(r.messageData, 32, 48));
    EXPECT_TRUE(AllZero(r.renderContext, 16, 64));
    // Offset 68 holds the second of the five leading ints, here 2, matching where 200 landed in
    // the drawing record.
    EXPECT_EQ(At<int32_t>(r.renderContext, 68), 2);
  }
}

// Only a notify result of exactly 1 counts as yes. The context-menu calls take no control name, so
// the record shows a null name but still the object ID.
TEST(PluginMessagesCustomUI, AnswersFollowTheNotifyResultAndUnknownEventsSendNothing) {
  Probe probe("testplugin");
  auto file = probe.Load();
  auto instance = MakeInstance();
  int answer = 0;
  auto hook = probe.SetNotifyHook([](void* user, KavoHost*, tagKavoAPI*, int, int) { return *static_cast<int*>(user); },
                                  &answer);
  for (int value : {0, 1, 2}) {
    answer = value;
    const bool expected = value == 1;
    EXPECT_EQ(file->CustomUIGainFocus(instance.get(), "o", "c", 0, 0, 0, 0, 0), expected);
    EXPECT_EQ(file->CustomUILoseFocus(instance.get(), "o", "c", 0, 0, 0, 0, 0), expected);
    EXPECT_EQ(file->CustomUIHasContextMenu(instance.get(), "o", 0, 0, 0, 0, 0), expected);
    EXPECT_TRUE(probe.Last().controlNameIsNull);
    EXPECT_EQ(file->CustomUIContextMenu(instance.get(), "o", 0, 0, 0, 0, 0), expected);
    EXPECT_TRUE(probe.Last().controlNameIsNull);
    EXPECT_STREQ(probe.Last().objectID, "o");
  }
  // The record count is taken before the unknown event types, so the check at 501 proves neither
  // of them sent a message.
  const int before = probe.RecordCount();
  AbstractPlugin::CursorShape cursor = AbstractPlugin::ArrowCursor;
  // Mouse type 3 and key type -1 match no known event, and both calls must return false.
  EXPECT_FALSE(file->CustomUIMouseEvent(instance.get(), "o", "c", 0, 0, 0, 0, 0, AbstractPlugin::MouseEventType(3), 1,
                                        1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, nullptr, &cursor));
  EXPECT_FALSE(
      file->CustomUIKeyEvent(instance.get(), "o", "c", 0, 0, 0, 0, 0, AbstractPlugin::KeyEventType(-1), 1, "a"));
  EXPECT_EQ(probe.RecordCount(), before);

  // Set-up and shut-down carry only the names.
  file->CustomUISetup(instance.get(), "obj", "ctl");
  // Set-up carries the object and control names only. Every record byte from 16 up to 168 is zero.
  EXPECT_EQ(probe.Last().message, KAVO_MSG_CUSTOM_UI_SETUP);
  EXPECT_STREQ(probe.Last().controlName, "ctl");
  EXPECT_TRUE(AllZero(probe.Last().renderContext, 16, 168));
  file->CustomUIShutdown(instance.get(), "obj", "ctl");
  // Shut-down is checked only for its message; its names are passed the same way as in set-up.
  EXPECT_EQ(probe.Last().message, KAVO_MSG_CUSTOM_UI_SHUTDOWN);
}

}  // namespace
}  // namespace kavo::pendrel
