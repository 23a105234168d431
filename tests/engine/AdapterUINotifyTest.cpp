// Property-change and background notifications from the application's user
// interface: the records that tell the plug-in where its instance stands,
// the GL context the adapters switch to, the renderer's canvas surface bound
// around the plug-in call, and the caller's context given back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/adapters/MakeContextCurrent.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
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
using Handles = platform::GLContextHandles;

using ::pendrel::test::OnThread;

// Stands in for a render manager: it reports that the calling thread is never the render thread,
// and each render call returns without drawing. Only whether the manager holds one changes which
// context the adapters switch to, so the tests need no rendering.
class NullRenderManager : public project::AbstractRenderManager {
 public:
  bool IsRenderThread() const override { return false; }
  void RenderLayerToTexture(const std::shared_ptr<project::CompositionAsset>&,
                            const std::shared_ptr<project::AbstractLayer>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&, bool, const float*,
                            bool) override {}
  void RenderAssetToTexture(const std::shared_ptr<project::AbstractAsset>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int) override {}
  void RenderSequenceObjectToTexture(const std::shared_ptr<project::VisualObject>&, int,
                                     const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&,
                                     bool, const float*, bool) override {}
};

// --- MakeContextCurrent ---------------------------------------------------------

struct MakeCurrentSpy {
  // Counts every call that reaches the spy. SetUp and each table case reset it so that a test can
  // compare the pause list against the number of tries.
  static inline std::atomic<int> tries{0};
  // How many of the first tries must fail. It is not reset in SetUp, so each case sets its own
  // value before it calls MakeContextCurrent.
  static inline std::atomic<int> failFirst{0};
  // Each pause that MakeContextCurrent asks for, in milliseconds and in order. Nothing actually
  // sleeps, so the 30-try case runs at once.
  static inline std::vector<int> sleeps;
  // Replaces the renderer's make-current function. It counts the try, and for the first failFirst
  // tries it asks for a context that is already current elsewhere, so EGL itself refuses and a
  // real error code reaches the caller.
  static bool MakeCurrent(const Handles& handles) {
    if (++tries <= failFirst) {
      // A real refusal: the context is current on the main thread.
      return platform::MakeGLContextCurrent(::pendrel::test::MainGLContext());
    }
    // After the forced failures, it makes the requested context current.
    return platform::MakeGLContextCurrent(handles);
  }
  // Records the pause instead of sleeping, so the test can check the exact back-off sequence.
  static void Sleep(int ms) { sleeps.push_back(ms); }
};

// Installs the spy for both the make-current and the sleep hooks for the length of each test, and
// puts back whatever was installed before, so later tests see the real functions.
class MakeContextCurrentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both counters start at zero in every test, because the null-handle test asserts that nothing
    // was tried.
    MakeCurrentSpy::tries = 0;
    MakeCurrentSpy::sleeps.clear();
    // The setters return the previous function, and TearDown needs that value to restore it.
    previousMakeCurrent_ = SetRendererMakeCurrentFunction(&MakeCurrentSpy::MakeCurrent);
    previousSleep_ = SetRendererSleepFunction(&MakeCurrentSpy::Sleep);
  }
  void TearDown() override {
    SetRendererMakeCurrentFunction(previousMakeCurrent_);
    SetRendererSleepFunction(previousSleep_);
  }
  RendererMakeCurrentFunction previousMakeCurrent_ = nullptr;
  RendererSleepFunction previousSleep_ = nullptr;
};

// Each pause lasts one millisecond longer than the one before, and a pause follows every try,
// including a successful one. For example, with failFirst 2 the tries run fail, fail, succeed, and
// the pauses are {1, 2, 3}. With no success at all there are 30 tries, pauses 1 to 30, and then a
// runtime_error carrying the EGL error code.
TEST_F(MakeContextCurrentTest, TriesThirtyTimesPausingAfterEachTry) {
  const Handles main = ::pendrel::test::MainGLContext();
  platform::EglContextHandle own = platform::CreateGLContext(main.context);
  ASSERT_NE(own, nullptr);
  // A context that shares objects with the main one and is current nowhere yet, so a real
  // make-current on it can succeed.
  const kavo::lumo::lib::RendererGLContext record{main.display, own};
  struct Case {
    const char* name;
    int failFirst;
    std::vector<int> sleeps;
    bool current;
  };
  // "at once" still expects one pause of 1 ms, because the pause comes after the successful try as
  // well.
  const std::vector<Case> cases = {
      {"at once", 0, {1}, true},
      {"third try", 2, {1, 2, 3}, true},
      {"never", 1000, [] {
         // Builds the expected list 1, 2, …, 30 for the case in which every try fails.
         std::vector<int> all;
         for (int i = 1; i <= 30; ++i) all.push_back(i);
         return all;
       }(), false},
  };
  // All three cases share one context, so each case must leave it released. Otherwise the next
  // case's real make-current would be refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spy's counters are static, so each case clears them before it runs.
    MakeCurrentSpy::tries = 0;
    MakeCurrentSpy::failFirst = c.failFirst;
    MakeCurrentSpy::sleeps.clear();
    // The test thread holds the main context. The forced failures ask for that context here, and
    // this is what makes them fail.
    OnThread([&] {
      if (c.current) {
        MakeContextCurrent(record);
        EXPECT_EQ(platform::CurrentGLContextHandle(), own);
        // Releases the context so that the next case can make it current again.
        platform::ReleaseGLContext();
        return;
      }
      try {
        MakeContextCurrent(record);
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        // EGL_BAD_ACCESS: the context is current on another thread.
        EXPECT_STREQ(e.what(), "Unable to set current GL context (12290)");
      }
    });
    // Checked after the thread has joined, so the whole pause sequence is complete.
    EXPECT_EQ(MakeCurrentSpy::sleeps, c.sleeps);
  }
  // Destroyed only after every case has released it.
  platform::DestroyGLContext(own);
}

// A record with no display or no context makes MakeContextCurrent release the caller's context
// rather than try to switch. The counters checked at the end prove that neither the make-current
// hook nor the sleep hook ran.
TEST_F(MakeContextCurrentTest, ANullHandleReleasesTheCallersContext) {
  const Handles main = ::pendrel::test::MainGLContext();
  // One record has no display and the other has no context; each must take the release path on its
  // own.
  for (const kavo::lumo::lib::RendererGLContext& record :
       {kavo::lumo::lib::RendererGLContext{nullptr, main.context}, kavo::lumo::lib::RendererGLContext{main.display, nullptr}}) {
    ::pendrel::test::RunOnSharedContextThread([&] {
      // The thread starts with a context current, so a release can be seen.
      ASSERT_NE(platform::CurrentGLContextHandle(), nullptr);
      MakeContextCurrent(record);
      EXPECT_EQ(platform::CurrentGLContextHandle(), nullptr);
    });
  }
  // Zero tries also means the retry loop never started for a null handle.
  EXPECT_EQ(MakeCurrentSpy::tries.load(), 0);
  EXPECT_TRUE(MakeCurrentSpy::sleeps.empty());
}

// --- records ----------------------------------------------------------------------

// What the plug-in saw of a notification while it ran.
struct Seen {
  // A snapshot of one notification, taken inside the plug-in's hook while the adapter's context
  // switch and surface binding are still in effect.
  struct Call {
    // Fields left at -1 or null mark a notification that carried no record or ran without a
    // current context.
    int message = -1;
    int contextType = -1;
    platform::EglContextHandle context = nullptr;
    kavo::lumo::lib::Renderer* hostRenderer = nullptr;
    kavo::lumo::lib::Renderer* recordRenderer = nullptr;
    std::string parentID;
    std::string instanceID;
    std::vector<float> clipMatrix;
    std::vector<float> eyeMatrix;
    bool inRender = false;
    int frame = 0;
    // The GL fields stay 0 when no context was current, because no GL query is made in that case.
    GLint framebuffer = 0;
    GLint attachedType = 0;
    GLint attachedName = 0;
    GLint unit0Texture = 0;
  };
  std::vector<Call> calls;
  // Set by a test to make the hook disturb the GL bindings and then throw, so that the adapter's
  // cleanup has to run on the exception path.
  bool throwOnNotify = false;

  // The probe calls this with the host, the API block and the plug-in's own result. Returning
  // `result` unchanged keeps the plug-in's answer, so the hook only observes.
  static int Hook(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
    auto* self = static_cast<Seen*>(user);
    const bool interesting = message == KAVO_MSG_BEGIN_PROPERTY_CHANGED || message == KAVO_MSG_PROPERTY_CHANGED ||
                             message == KAVO_MSG_END_PROPERTY_CHANGED || message == KAVO_MSG_BACKGROUND_PROCESS;
    // Other messages pass through without being recorded, so `calls` holds only the notifications
    // under test.
    if (!interesting) return result;
    Call call;
    call.message = message;
    call.contextType = api->renderContextType;
    // The context current while the plug-in runs shows where the adapter switched to. A null here
    // means no context was current.
    call.context = platform::CurrentGLContextHandle();
    call.hostRenderer = h->renderer;
    call.inRender = h->inRender;
    call.frame = h->frame;
    // Only a 2D record has the renderer, the IDs and the matrices. Audio records, and transitions
    // with no record, leave those fields empty.
    if (api->renderContextType == KAVO_CONTEXT_2D && api->renderContext) {
      const auto* rc = static_cast<const tagKavoRenderContext2D*>(api->renderContext);
      // The record's renderer field points to a renderer pointer, so it is dereferenced once to
      // get the renderer itself.
      call.recordRenderer = *static_cast<kavo::lumo::lib::Renderer**>(rc->renderer);
      // Null texts are stored as "(null)" so that a test can tell a missing ID from an empty one.
      call.parentID = rc->parentID ? rc->parentID : "(null)";
      call.instanceID = rc->instanceID ? rc->instanceID : "(null)";
      // Each matrix is copied as 16 floats, a 4×4 matrix.
      if (rc->clipMatrix) call.clipMatrix.assign(rc->clipMatrix, rc->clipMatrix + 16);
      if (rc->eyeMatrix) call.eyeMatrix.assign(rc->eyeMatrix, rc->eyeMatrix + 16);
    }
    // GL queries need a current context, so every read below is skipped when the adapter left none
    // current.
    if (call.context) {
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &call.framebuffer);
      if (call.framebuffer != 0) {
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &call.attachedType);
        if (call.attachedType != GL_NONE)
          glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &call.attachedName);
      }
      // Remembers the active unit, because reading unit 0's texture requires selecting unit 0.
      GLint unit = 0;
      glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
      glActiveTexture(GL_TEXTURE0);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &call.unit0Texture);
      // Restores the plug-in's active unit, so the hook itself changes no state the adapter might
      // check or restore.
      glActiveTexture(static_cast<GLenum>(unit));
    }
    self->calls.push_back(call);
    // Records first and then throws, so a failing call still leaves its snapshot for the test.
    if (self->throwOnNotify) {
      // A plug-in that leaves its own bindings behind and then fails.
      if (call.context) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
      }
      throw std::runtime_error("plug-in failed");
    }
    return result;
  }
};

// Column-major 4×4 identity.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Returns the identity as a vector, so it can be compared with the captured matrices using
// operator==.
std::vector<float> Identity() { return std::vector<float>(kIdentity, kIdentity + 16); }

// The timeline an effect sits in, with a manager that knows the project.
struct NotifyTimeline {
  // Builds one project that holds both kinds of timeline: a 1920×1080 composition at frame 150
  // with a layer, and a 1280×720 sequence at frame 60 with a video clip and an audio clip. All of
  // them show the same 640×360 footage at 25 fps. The project is handed to the manager last, once
  // it is complete.
  NotifyTimeline() : manager(MakeManager()) {
    builder.LinearColor(true);
    footage = builder.Media(L"footage", 640, 360, 25.0, 500);
    composition = builder.Composition(L"comp", 1920, 1080, 25.0, 500);
    // A pixel aspect ratio other than 1 lets the 2D test tell the composition's ratio (1.5) from
    // the default the sequence reports (1.0).
    composition->Settings().SetPixelAspectRatio(1.5);
    composition->SetCurrentTimeIndicator(150);
    layer = builder.Add(composition, project::AssetLayer::Create(L"layer", footage, 100, 200, 5));
    sequence = builder.Sequence(1280, 720, 25.0, 500);
    sequence->SetCurrentTimeIndicator(60);
    clip = project::AssetVisualObject::Create(L"clip", footage->ID(), 50, 90, 3);
    sequence->AddVisualObject(clip);
    audioClip = project::AssetAudioObject::Create(L"audio", footage->ID(), 50, 90, 3);
    sequence->AddAudioObject(audioClip);
    manager->SetCurrentUIProject(builder.Get());
  }
  // Makes an effect instance whose parent is the given layer or clip, inside the given timeline. A
  // parent ID found in no timeline gives the "no layer" case.
  std::shared_ptr<EffectInstance> On(const zytl::ZyID& parent, const zytl::ZyID& timeline,
                                     AbstractPluginInstance::InstanceKind kind = AbstractPluginInstance::KindEffect) {
    return std::make_shared<EffectInstance>(kind, project::NewObjectID(), nullptr, manager.get(), parent, timeline);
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

// Checks the bytes of the 2D record the adapter builds for a Begin notification, then checks what
// the plug-in saw of it: the parent and instance IDs, a pixel projection for the record's width
// and height, and an identity eye matrix.
TEST(AdapterUINotify, The2DRecordPlacesTheInstanceInItsTimeline) {
  NotifyTimeline t;
  Probe probe("testplugin");
  std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(t.manager.get());
  Seen seen;
  auto hook = probe.SetNotifyHook(&Seen::Hook, &seen);

  struct Case {
    const char* name;
    std::shared_ptr<EffectInstance> instance;
    float pixelAspectRatio;
    uint8_t compositionSized;
    int width, height, compositionTime, time, compositionFrame, frame, length;
    uint8_t linear;
  };
  // The frame and length columns follow from the fixture. The composition sits at frame 150 and
  // its layer spans 100 to 200, giving frame 50 and length 100. The sequence sits at 60 and the
  // clip spans 50 to 90, giving frame 10 and length 40. Each time equals its frame count × 40, so
  // 150 frames give 6000 and 50 frames give 2000.
  const std::vector<Case> cases = {
      // The layer shows the footage: its size, not the composition's.
      {"composition layer", t.On(t.layer->ID(), t.composition->ID()), 1.5f, 0, 640, 360, 6000, 2000, 150, 50, 100, 1},
      // A clip: the asset's size, still counted as the sequence's.
      {"sequence clip", t.On(t.clip->ID(), t.sequence->ID()), 1.0f, 1, 640, 360, 2400, 400, 60, 10, 40, 1},
      // Not on any layer of the composition: the composition's own size.
      {"no layer", t.On(project::NewObjectID(), t.composition->ID()), 1.5f, 1, 1920, 1080, 6000, 0, 150, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.calls.clear();
    // Exactly one new record per call. A second record would mean that Begin was sent twice.
    const int before = probe.RecordCount();
    adapter->BeginNotifyPropertyChanged(c.instance.get(), 2, false);
    ASSERT_EQ(probe.RecordCount(), before + 1);
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_BEGIN_PROPERTY_CHANGED);
    ASSERT_EQ(r.renderContextType, KAVO_CONTEXT_2D);
    const uint8_t* b = r.renderContext;
    // At<T> reads a T at that byte offset of the raw record, so these checks also fix the record's
    // layout.
    EXPECT_EQ(At<float>(b, 36), c.pixelAspectRatio);
    EXPECT_EQ(b[40], c.compositionSized);
    EXPECT_EQ(At<int32_t>(b, 96), c.width);
    EXPECT_EQ(At<int32_t>(b, 100), c.height);
    EXPECT_EQ(At<int32_t>(b, 108), c.compositionTime);
    EXPECT_EQ(At<int32_t>(b, 112), c.time);
    EXPECT_EQ(At<int32_t>(b, 152), c.compositionFrame);
    EXPECT_EQ(At<int32_t>(b, 156), c.frame);
    EXPECT_EQ(At<int32_t>(b, 160), c.length);
    EXPECT_EQ(b[164], c.linear);
    // No textures, growth pointers or scales.
    EXPECT_TRUE(enginetest::AllZero(b, 16, 32));
    EXPECT_TRUE(enginetest::AllZero(b, 44, 64));
    EXPECT_TRUE(enginetest::AllZero(b, 120, 152));
    EXPECT_TRUE(enginetest::AllZero(b, 176, 200));

    ASSERT_EQ(seen.calls.size(), 1u);
    const Seen::Call& call = seen.calls[0];
    EXPECT_EQ(call.parentID, c.instance->ParentID().ToString());
    EXPECT_EQ(call.instanceID, c.instance->ID().ToString());
    EXPECT_EQ(call.frame, c.compositionFrame);  // the frame the file was handed
    // The expected projection maps pixels to clip space. For 640×360 that is x scale 2/640 =
    // 0.003125, y scale 2/360, z scale -1, and a translation of (-1, -1, -0).
    std::vector<float> projection = Identity();
    projection[0] = 2.0f / static_cast<float>(c.width);
    projection[5] = 2.0f / static_cast<float>(c.height);
    projection[10] = -1.0f;
    projection[12] = -1.0f;
    projection[13] = -1.0f;
    projection[14] = -0.0f;
    EXPECT_EQ(call.clipMatrix, projection);
    EXPECT_EQ(call.eyeMatrix, Identity());
  }
}

// Without a project, or for an instance that is not an effect instance, the adapter still sends
// the record. In that record only the length field, 1, is set. An effect instance keeps its IDs
// and identity matrices, while a transition sends none.
TEST(AdapterUINotify, WithoutProjectOrEffectInstanceTheRecordIsEmptyButForItsLength) {
  auto manager = MakeManager();  // no project handed in
  Probe probe("testplugin");
  std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(manager.get());
  Seen seen;
  auto hook = probe.SetNotifyHook(&Seen::Hook, &seen);
  auto effect = std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, project::NewObjectID(), nullptr,
                                                 manager.get(), project::NewObjectID(), project::NewObjectID());
  // A transition is an AbstractPluginInstance but not an EffectInstance, so it reaches the path
  // that fills nothing in.
  project::Transition transition(project::NewObjectID(), nullptr, manager.get(), zytl::ZyID(), zytl::ZyID(), 0, 10);
  for (AbstractPluginInstance* instance : std::vector<AbstractPluginInstance*>{effect.get(), &transition}) {
    const bool isEffect = instance == effect.get();
    SCOPED_TRACE(isEffect ? "effect without project" : "not an effect instance");
    seen.calls.clear();
    adapter->EndNotifyPropertyChanged(instance, 0, false);
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_END_PROPERTY_CHANGED);
    const uint8_t* b = r.renderContext;
    // The length is 1 even when nothing is known about the timeline.
    EXPECT_EQ(At<int32_t>(b, 160), 1);
    EXPECT_TRUE(enginetest::AllZero(b, 16, 64));
    EXPECT_TRUE(enginetest::AllZero(b, 96, 160));
    EXPECT_TRUE(enginetest::AllZero(b, 164, 168));
    ASSERT_EQ(seen.calls.size(), 1u);
    const Seen::Call& call = seen.calls[0];
    EXPECT_EQ(call.recordRenderer, nullptr);
    EXPECT_EQ(call.frame, 0);
    if (isEffect) {
      EXPECT_EQ(call.parentID, effect->ParentID().ToString());
      EXPECT_EQ(call.instanceID, effect->ID().ToString());
      EXPECT_EQ(call.clipMatrix, Identity());
      EXPECT_EQ(call.eyeMatrix, Identity());
    } else {
      // The record as it starts: no texts, no matrices.
      EXPECT_EQ(call.parentID, "(null)");
      EXPECT_EQ(call.instanceID, "(null)");
      EXPECT_TRUE(enginetest::AllZero(b, 64, 96));
    }
  }
}

// An audio effect gets an audio record instead of a 2D one. At 25 fps and 48 kHz, one frame is
// 1920 samples. For the composition layer the current frame is 50 frames into the layer, so the
// first sample is 50 × 1920 = 96000, and the end time lies one frame (40) past the time, 2040. The
// "no layer" case leaves every position at 0.
TEST(AdapterUINotify, TheAudioRecordCarriesTheSamplesOfTheCurrentFrame) {
  NotifyTimeline t;
  Probe probe("kind_audio_effect");
  std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(t.manager.get());
  struct Case {
    const char* name;
    std::shared_ptr<EffectInstance> instance;
    int compositionTime, time, endTime, sampleCount;
    int64_t firstSample, sourceOffset;
  };
  // 25 fps at 48 kHz: 1920 samples a frame.
  const std::vector<Case> cases = {
      {"composition layer", t.On(t.layer->ID(), t.composition->ID()), 6000, 2000, 2040, 1920, 96000, 9600},
      {"sequence clip", t.On(t.audioClip->ID(), t.sequence->ID()), 2400, 400, 440, 1920, 19200, 5760},
      {"no layer", t.On(project::NewObjectID(), t.composition->ID()), 6000, 0, 0, 0, 0, 0},
  };
  // The probe is shared across cases, and each case reads only the last record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is true here. The message still goes through and carries an audio record.
    adapter->NotifyPropertyChanged(c.instance.get(), "gain", 1, true);
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_PROPERTY_CHANGED);
    ASSERT_EQ(r.renderContextType, KAVO_CONTEXT_AUDIO);
    const uint8_t* b = r.renderContext;
    // Fixed format fields: offset 20 holds the 48 kHz rate from the comment above, and offsets 16
    // and 24 are compared with the constants exactly as they stand.
    EXPECT_EQ(At<int32_t>(b, 16), 2);
    EXPECT_EQ(At<int32_t>(b, 20), 48000);
    EXPECT_EQ(At<int32_t>(b, 24), 16);
    EXPECT_EQ(At<int32_t>(b, 44), c.sampleCount);
    EXPECT_EQ(At<int32_t>(b, 48), c.compositionTime);
    EXPECT_EQ(At<int32_t>(b, 52), c.time);
    EXPECT_EQ(At<int32_t>(b, 56), c.endTime);
    // The same first sample is expected at both offsets 64 and 72.
    EXPECT_EQ(At<int64_t>(b, 64), c.firstSample);
    EXPECT_EQ(At<int64_t>(b, 72), c.firstSample);
    EXPECT_EQ(At<int64_t>(b, 88), c.sourceOffset);
    EXPECT_TRUE(enginetest::AllZero(b, 28, 44));
    EXPECT_TRUE(enginetest::AllZero(b, 80, 88));
  }
  // An instance that is not an effect instance never reaches the plug-in.
  project::Transition transition(project::NewObjectID(), nullptr, t.manager.get(), t.clip->ID(), zytl::ZyID(), 0, 10);
  // Counts every call to the plug-in, so a call with any message would show up here.
  const int before = probe.Log().callCount;
  adapter->BeginNotifyPropertyChanged(&transition, 0, false);
  adapter->NotifyPropertyChanged(&transition, "gain", 0, false);
  adapter->EndNotifyPropertyChanged(&transition, 0, false);
  EXPECT_EQ(probe.Log().callCount, before);
}

// Transition plug-ins get property notifications with an empty record and no render context type,
// and they never get a background turn. Among the other kinds shown, only testplugin and
// kind_behavior get a background turn, each with a 2D record.
TEST(AdapterUINotify, TransitionsForwardWithoutRecordAndOnlyTheirKindsGetBackgroundTurns) {
  auto manager = MakeManager();
  for (const char* variant : {"kind_video_transition", "kind_audio_transition"}) {
    SCOPED_TRACE(variant);
    Probe probe(variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(manager.get());
    project::Transition transition(project::NewObjectID(), nullptr, manager.get(), zytl::ZyID(), zytl::ZyID(), 0, 10);
    // The transition has no timeline IDs, and the notification is sent without a record rather
    // than refused.
    adapter->BeginNotifyPropertyChanged(&transition, 0, true);
    EXPECT_EQ(probe.Last().message, KAVO_MSG_BEGIN_PROPERTY_CHANGED);
    EXPECT_EQ(probe.Last().renderContextSize, 0);
    EXPECT_EQ(probe.LastCall().renderContextType, -1);
    // Refused before the plug-in is called, so the background message count stays 0.
    adapter->NotifyBackgroundProcess(&transition);
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_BACKGROUND_PROCESS), 0);
  }
  struct KindCase {
    const char* variant;
    int backgroundCalls;
  };
  // Each variant names the kind of plug-in the probe loads. The second field is how many
  // background calls that kind must receive: 1 or 0.
  for (const KindCase& k : {KindCase{"testplugin", 1}, KindCase{"kind_behavior", 1}, KindCase{"kind_geometry", 0},
                            KindCase{"kind_audio_effect", 0}}) {
    SCOPED_TRACE(k.variant);
    Probe probe(k.variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(manager.get());
    auto instance = enginetest::MakeInstance(manager.get());
    adapter->NotifyBackgroundProcess(instance.get());
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_BACKGROUND_PROCESS), k.backgroundCalls);
    if (k.backgroundCalls) {
      EXPECT_EQ(probe.LastCall().renderContextType, KAVO_CONTEXT_2D);
    }
  }
}

// --- contexts and the canvas surface ------------------------------------------------

// A manager with a renderer: the main context plays the renderer's context
// for the manager; the renderer's own context (`own`) is another one, where
// its canvas surface was built.
struct RendererContexts {
  // Builds a renderer whose own context shares with the main one, records that context in the
  // renderer, and builds the canvas surface while that context is current. It then gives the
  // renderer, and optionally the null render manager, to the manager before asking the manager for
  // its backup context. `withSurface` false leaves the renderer without a surface.
  explicit RendererContexts(bool withRenderManager, bool withSurface = true)
      : manager(MakeManager()), renderer(kavo::lumo::CreateLumoRenderer()) {
    const Handles main = ::pendrel::test::MainGLContext();
    own.display = main.display;
    own.context = platform::CreateGLContext(main.context);
    // A test without a second context cannot tell "own" from the other contexts, so construction
    // fails here.
    if (!own.context) throw std::runtime_error("no context");
    record = std::make_shared<kavo::lumo::lib::RendererGLContext>();
    record->deviceContext = own.display;
    record->glContext = own.context;
    renderer->SetOwnGLContext(record);
    // The surface's GL objects must be created in the renderer's own context, which the adapters
    // later switch to.
    if (withSurface) InOwn([&] { kavo::lumo::CreateLumoRendererGLMembers(*renderer); });
    manager->SetLumoRenderer(renderer);
    if (withRenderManager) manager->SetRenderManager(renderManager);
    // Fetched after the renderer and render manager have been set, so the tests compare against
    // the same backup object the adapters use.
    backup = manager->GetLumoBackupContext(true);
  }
  // Clears the fixture's renderer reference while the own context is current, so the surface's
  // framebuffers and textures are deleted in the context that made them. Only then is the context
  // destroyed.
  ~RendererContexts() {
    // The surface's framebuffers belong to the renderer's own context.
    InOwn([&] { renderer.reset(); });
    platform::DestroyGLContext(own.context);
  }
  // Runs `body` through OnThread with the own context current. A context can be current on only
  // one thread at a time, so it is released again before returning.
  void InOwn(const std::function<void()>& body) {
    OnThread([&] {
      ASSERT_TRUE(platform::MakeGLContextCurrent(own));
      body();
      // Waits for the GL work to finish before the release, so another context or thread sees its
      // results.
      glFinish();
      platform::ReleaseGLContext();
    });
  }
  // Names inside the own context, where the surface was built.
  GLuint SurfaceFramebuffer() const { return renderer->Surface()->FrameBuffer()->Name(); }
  // The back canvas's texture is what the bound surface framebuffer should have attached. The
  // active canvas's texture is what should sit on texture unit 0.
  GLint BackTexture() const { return static_cast<GLint>(renderer->Surface()->BackCanvas()->TextureName()); }
  GLint ActiveTexture() const { return static_cast<GLint>(renderer->Surface()->ActiveCanvas()->TextureName()); }

  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  std::shared_ptr<kavo::lumo::lib::RendererGLContext> record;
  std::shared_ptr<NullRenderManager> renderManager = std::make_shared<NullRenderManager>();
  std::shared_ptr<OFX::OpenGLContext> backup;
  Handles own;
};

// The three kinds of thread the application's user interface may call from. SharedContext and Main
// start with a context current, and NoContext starts with none.
enum class Caller { SharedContext, NoContext, Main };

// Runs `body` as the application's user interface would: on a thread with a
// context of its own, with none, or on the main thread.
void AsCaller(Caller caller, const std::function<void(platform::EglContextHandle callerContext)>& body) {
  switch (caller) {
    case Caller::SharedContext:
      ::pendrel::test::RunOnSharedContextThread([&] { body(platform::CurrentGLContextHandle()); });
      break;
    case Caller::NoContext:
      OnThread([&] { body(nullptr); });
      break;
    case Caller::Main:
      // Runs on the test's own thread, whose current context is the main one that the manager uses
      // as the renderer's context.
      body(platform::CurrentGLContextHandle());
      break;
  }
}

// Where the plug-in runs depends on the message, the reason, the kind and whether a render manager
// is set. It is the caller's context, the manager's backup context when a render manager is set,
// or the renderer's own context otherwise. Whether the host carries the renderer follows its own
// rule. Every case must return with the caller's context current again.
TEST(AdapterUINotify, ContextSwitchesFollowReasonRenderManagerAndKind) {
  enum Member { Begin, Notify, End };
  struct Case {
    const char* name;
    const char* variant;
    Member member;
    int reason;
    bool renderManager;
    Caller caller;
    // Which context the plug-in should have seen: the caller's own, the manager's backup, or the
    // renderer's own.
    enum { CallerContext, Backup, Own } expected;
    bool rendererSent;
  };
  const std::vector<Case> cases = {
      {"2D Notify reason 1 keeps the caller's", "testplugin", Notify, 1, false, Caller::SharedContext,
       Case::CallerContext, false},
      {"2D Notify reason 0, render manager: backup", "testplugin", Notify, 0, true, Caller::SharedContext,
       Case::Backup, true},
      {"2D Notify reason 0, no render manager: own", "testplugin", Notify, 0, false, Caller::SharedContext,
       Case::Own, true},
      {"2D Begin from a renderer context stays", "testplugin", Begin, 0, true, Caller::Main, Case::CallerContext,
       true},
      {"behaviour End always switches", "kind_behavior", End, 0, true, Caller::Main, Case::Backup, false},
      {"behaviour End without render manager", "kind_behavior", End, 0, false, Caller::Main, Case::Own, false},
      {"behaviour Notify stays", "kind_behavior", Notify, 0, true, Caller::Main, Case::CallerContext, false},
      {"geometry End stays", "kind_geometry", End, 0, true, Caller::Main, Case::CallerContext, false},
      {"geometry Begin switches but sends no renderer", "kind_geometry", Begin, 0, true, Caller::SharedContext,
       Case::Backup, false},
  };
  // Each case builds fresh contexts, because a case that switches leaves the own context released
  // and the table would otherwise share state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RendererContexts contexts(c.renderManager);
    Probe probe(c.variant);
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(contexts.manager.get());
    auto instance = enginetest::MakeInstance(contexts.manager.get());
    Seen seen;
    auto hook = probe.SetNotifyHook(&Seen::Hook, &seen);
    // Filled in inside AsCaller, because only the caller's thread knows its context.
    platform::EglContextHandle callerContext = nullptr;
    AsCaller(c.caller, [&](platform::EglContextHandle mine) {
      callerContext = mine;
      switch (c.member) {
        case Begin:
          adapter->BeginNotifyPropertyChanged(instance.get(), c.reason, false);
          break;
        case Notify:
          adapter->NotifyPropertyChanged(instance.get(), "amount", c.reason, false);
          break;
        case End:
          adapter->EndNotifyPropertyChanged(instance.get(), c.reason, false);
          break;
      }
      // Whatever the switch did, the caller's context is current again before the notification
      // returns.
      EXPECT_EQ(platform::CurrentGLContextHandle(), mine);
    });
    ASSERT_FALSE(seen.calls.empty());
    // Resolves the table's choice into a handle. For example, "2D Notify reason 0, no render
    // manager" expects contexts.own.context.
    const platform::EglContextHandle expected = c.expected == Case::Backup ? contexts.backup->Context()
                                                : c.expected == Case::Own  ? contexts.own.context
                                                                           : callerContext;
    for (const Seen::Call& call : seen.calls) {
      EXPECT_EQ(call.context, expected);
      EXPECT_EQ(call.hostRenderer, c.rendererSent ? contexts.renderer.get() : nullptr);
      EXPECT_FALSE(call.inRender);
    }
  }
}

// The canvas surface is bound only when the adapter switched to the renderer's own context, or
// switched to the backup while in render. It is then the bound framebuffer, with the back canvas
// as colour attachment 0 and the active canvas on texture unit 0. A background turn follows the
// same rule with inRender false.
TEST(AdapterUINotify, TheCanvasSurfaceIsBoundOnlyAfterASwitchThatNeedsIt) {
  struct Case {
    const char* name;
    bool renderManager;
    bool inRender;
    bool background;
    bool bound;
  };
  const std::vector<Case> cases = {
      {"own context", false, false, false, true},
      {"backup, in render", true, true, false, true},
      {"backup, not in render", true, false, false, false},
      {"background, own context", false, false, true, true},
      {"background, backup", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The render manager decides the target: with one, the adapter switches to the backup; without
    // one, to the own context.
    RendererContexts contexts(c.renderManager);
    Probe probe("testplugin");
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(contexts.manager.get());
    auto instance = enginetest::MakeInstance(contexts.manager.get());
    Seen seen;
    auto hook = probe.SetNotifyHook(&Seen::Hook, &seen);
    AsCaller(Caller::SharedContext, [&](platform::EglContextHandle mine) {
      if (c.background)
        adapter->NotifyBackgroundProcess(instance.get());
      else
        adapter->BeginNotifyPropertyChanged(instance.get(), 0, c.inRender);
      EXPECT_EQ(platform::CurrentGLContextHandle(), mine);
    });
    ASSERT_EQ(seen.calls.size(), 1u);
    const Seen::Call& call = seen.calls[0];
    // The caller here has a shared context, so every case switches. The cases differ only in what
    // is bound afterwards.
    EXPECT_EQ(call.context, c.renderManager ? contexts.backup->Context() : contexts.own.context);
    EXPECT_EQ(call.inRender, c.inRender);
    // The surface's framebuffer name is valid only in the own context, so `bound` cases compare
    // it. The other cases compare textures alone.
    if (c.bound) {
      EXPECT_EQ(call.framebuffer, static_cast<GLint>(contexts.SurfaceFramebuffer()));
      EXPECT_EQ(call.attachedType, GL_TEXTURE);
      EXPECT_EQ(call.attachedName, contexts.BackTexture());
      EXPECT_EQ(call.unit0Texture, contexts.ActiveTexture());
    } else {
      // (Framebuffer names are per context: the backup's own one may carry
      // the same number as the surface's.)
      EXPECT_NE(call.attachedName, contexts.BackTexture());
      // The unbound cases must not leave the active canvas on unit 0 either.
      EXPECT_NE(call.unit0Texture, contexts.ActiveTexture());
    }
  }
}

// Afterwards the renderer's own context has framebuffer 0 bound and nothing
// attached to the surface's framebuffer, also when the plug-in threw; the
// exception reaches the application and its context is current again.
TEST(AdapterUINotify, AThrowingPluginLeavesTheSurfaceUnboundAndTheCallersContextCurrent) {
  // A caller with a context and a caller without one, each with the plug-in returning normally or
  // throwing.
  for (Caller caller : {Caller::SharedContext, Caller::NoContext}) {
    for (bool fails : {false, true}) {
      SCOPED_TRACE(std::string(caller == Caller::NoContext ? "no caller context" : "caller context") +
                   (fails ? ", throwing" : ""));
      RendererContexts contexts(false);
      Probe probe("testplugin");
      std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(contexts.manager.get());
      auto instance = enginetest::MakeInstance(contexts.manager.get());
      Seen seen;
      seen.throwOnNotify = fails;
      auto hook = probe.SetNotifyHook(&Seen::Hook, &seen);
      AsCaller(caller, [&](platform::EglContextHandle mine) {
        if (fails) {
          // The plug-in's exception passes out of the adapter unchanged, and only after the
          // adapter has unbound the surface and given the context back.
          EXPECT_THROW(adapter->EndNotifyPropertyChanged(instance.get(), 0, false), std::runtime_error);
        } else {
          adapter->EndNotifyPropertyChanged(instance.get(), 0, false);
        }
        // A caller without a context gets none back: the renderer's own
        // context is free for whichever thread needs it next.
        EXPECT_EQ(platform::CurrentGLContextHandle(), mine);
      });
      // The surface was bound while the plug-in ran, so the checks below show that it was later
      // taken apart.
      ASSERT_EQ(seen.calls.size(), 1u);
      EXPECT_EQ(seen.calls[0].context, contexts.own.context);
      EXPECT_EQ(seen.calls[0].attachedName, contexts.BackTexture());
      // The own context was released by the adapter, so it can now be made current here to inspect
      // what was left in it.
      contexts.InOwn([&] {
        GLint framebuffer = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(framebuffer, 0);
        GLint unit0 = -1;
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
        EXPECT_EQ(unit0, 0);
        // Binds the surface's framebuffer only to check that nothing is still attached to colour
        // attachment 0.
        glBindFramebuffer(GL_FRAMEBUFFER, contexts.SurfaceFramebuffer());
        GLint type = -1;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        EXPECT_EQ(type, GL_NONE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // None of these queries or bindings raised a GL error.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      });
    }
  }
}

// Without the context record, the adapter does not switch and the plug-in runs in the caller's
// context. Without a surface, it switches to the own context but binds nothing. In both cases the
// host still carries the renderer and the plug-in sees framebuffer 0.
TEST(AdapterUINotify, AMissingContextRecordOrSurfaceBindsNothing) {
  struct Case {
    const char* name;
    bool expireRecord;
    bool surface;
  };
  for (const Case& c : {Case{"expired record", true, true}, Case{"no surface", false, false}}) {
    SCOPED_TRACE(c.name);
    RendererContexts contexts(false, c.surface);
    // Clearing the fixture's pointer is what this case treats as the renderer's record having
    // expired.
    if (c.expireRecord) contexts.record.reset();
    Probe probe("testplugin");
    std::shared_ptr<AbstractPlugin> adapter = probe.Wrap(contexts.manager.get());
    auto instance = enginetest::MakeInstance(contexts.manager.get());
    Seen seen;
    auto hook = probe.SetNotifyHook(&Seen::Hook, &seen);
    AsCaller(Caller::SharedContext, [&](platform::EglContextHandle mine) {
      adapter->BeginNotifyPropertyChanged(instance.get(), 0, false);
      ASSERT_EQ(seen.calls.size(), 1u);
      // The caller's context stays when the record is gone. The own context is used when only the
      // surface is missing.
      EXPECT_EQ(seen.calls[0].context, c.expireRecord ? mine : contexts.own.context);
      EXPECT_EQ(seen.calls[0].hostRenderer, contexts.renderer.get());
      // In both cases nothing is bound as framebuffer while the plug-in runs.
      EXPECT_EQ(seen.calls[0].framebuffer, 0);
      EXPECT_EQ(platform::CurrentGLContextHandle(), mine);
    });
  }
}

}  // namespace
}  // namespace kavo::pendrel
