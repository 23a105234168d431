// The audio effect's sample ranges and render, and the audio and video
// transition renders: the records the plug-in gets, what comes back to the
// caller, and the calls that never reach the plug-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/PluginAudioEffect.h"
#include "engine/adapters/PluginAudioTransition.h"
#include "engine/adapters/PluginVideoTransition.h"
#include "engine/host/KavoErrors.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using enginetest::At;
using enginetest::MakeInstance;
using enginetest::Probe;

// Gets the probe's wrapped adapter as the concrete adapter type. dynamic_pointer_cast gives null
// when the wrapped plug-in is another kind of adapter, which is why the tests check the result
// before they use it.
template <class Adapter>
std::shared_ptr<Adapter> WrapAs(const Probe& probe) {
  return std::dynamic_pointer_cast<Adapter>(probe.Wrap());
}

// Builds a transition from fresh object IDs, with null for both pointer arguments. The tests only
// hand its raw pointer to Render and never read its contents.
std::shared_ptr<project::Transition> MakeTransition() {
  return std::make_shared<project::Transition>(project::NewObjectID(), nullptr, nullptr, project::NewObjectID(),
                                               project::NewObjectID(), 0, 25);
}

// What an audio record's texts and renderer slot held during the call.
struct AudioSeen {
  // Copied while the call is running. A null pointer in the record is stored as "(null)", because
  // building a std::string from a null pointer is undefined behaviour.
  std::string parentID;
  // True only when the record has a renderer slot and the pointer that slot refers to is null. A
  // record with no slot at all leaves this false.
  bool rendererSlotNull = false;
  // Counts only the render and sample-range notifications that arrived with a render context.
  int calls = 0;
};

// Notify hook that only observes. It hands the plug-in's result back unchanged, so the adapter
// sees what it would have seen without the hook.
int ReadAudio(void* user, KavoHost*, tagKavoAPI* api, int message, int result) {
  if ((message == KAVO_MSG_RENDER || message == KAVO_MSG_GET_SAMPLE_RANGES) && api->renderContext) {
    const auto* rc = static_cast<const tagKavoRenderContextAudio*>(api->renderContext);
    auto* seen = static_cast<AudioSeen*>(user);
    seen->parentID = rc->parentID ? rc->parentID : "(null)";
    seen->rendererSlotNull = rc->renderer && *static_cast<void* const*>(rc->renderer) == nullptr;
    ++seen->calls;
  }
  return result;
}

// The first call installs a hook that announces no ranges, so the caller's list must survive
// untouched. The second call announces two ranges, which must replace that list.
TEST(AdapterAudioRender, SampleRangesAskWithoutSamplesAndKeepOnlyAnnouncedRanges) {
  Probe probe("kind_audio_effect");
  auto effect = WrapAs<PluginAudioEffect>(probe);
  ASSERT_TRUE(effect);
  auto instance = MakeInstance();
  AudioSeen seen;
  PluginAudioEffect::SampleRanges ranges = {{1, 2}, {3, 4}, {5, 6}};
  {
    // The block limits this hook object's lifetime to the first call, before the announcing hook
    // is installed.
    auto hook = probe.SetNotifyHook(ReadAudio, &seen);
    // Where each argument lands, by byte offset in the record: 2→16, 48000→20, 16→24, 1920→44,
    // 1000→48, 600→52, 640→56, 28800→64 and 72, 960→88, and true→80 as the int 1.
    EXPECT_EQ(effect->GetSampleRanges(instance.get(), 2, 48000, 16, 1920, 1000, 600, 640, 28800, 960, ranges, true),
              KavoSuccess);
  }
  // Nothing announced: the caller's list is as it was.
  EXPECT_EQ(ranges, (PluginAudioEffect::SampleRanges{{1, 2}, {3, 4}, {5, 6}}));
  const KvTestRecord& r = probe.Last();
  ASSERT_EQ(r.message, KAVO_MSG_GET_SAMPLE_RANGES);
  ASSERT_EQ(r.renderContextType, KAVO_CONTEXT_AUDIO);
  const uint8_t* b = r.renderContext;
  EXPECT_EQ(At<int32_t>(b, 16), 2);
  EXPECT_EQ(At<int32_t>(b, 20), 48000);
  EXPECT_EQ(At<int32_t>(b, 24), 16);
  // A sample-range request carries no samples: the buffer pointer at 32 is null and its size at 40
  // is 0.
  EXPECT_EQ(At<const uint8_t*>(b, 32), nullptr);
  EXPECT_EQ(At<int32_t>(b, 40), 0);
  EXPECT_EQ(At<int32_t>(b, 44), 1920);
  EXPECT_EQ(At<int32_t>(b, 48), 1000);
  EXPECT_EQ(At<int32_t>(b, 52), 600);
  EXPECT_EQ(At<int32_t>(b, 56), 640);
  EXPECT_EQ(At<int64_t>(b, 64), 28800);
  EXPECT_EQ(At<int64_t>(b, 72), 28800);  // the position is the first sample
  EXPECT_EQ(At<int32_t>(b, 80), 1);
  EXPECT_EQ(At<int64_t>(b, 88), 960);
  // The gaps at 28–32, 60–64 and 84–88 must read as zero. The record is therefore zero-filled, not
  // left with stale bytes.
  EXPECT_TRUE(enginetest::AllZero(b, 28, 32));
  EXPECT_TRUE(enginetest::AllZero(b, 60, 64));
  EXPECT_TRUE(enginetest::AllZero(b, 84, 88));
  EXPECT_EQ(seen.parentID, instance->ParentID().ToString());
  // No renderer is passed, so the slot exists but the pointer it refers to is null.
  EXPECT_TRUE(seen.rendererSlotNull);

  // Two announced ranges replace the caller's three.
  auto hook = probe.SetNotifyHook(
      [](void*, KavoHost* h, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_GET_SAMPLE_RANGES) {
          const int64_t values[] = {28000, 29000, -480, 0};
          api->NotifySourceSamples(h, 4, values);
        }
        return result;
      },
      nullptr);
  EXPECT_EQ(effect->GetSampleRanges(instance.get(), 2, 48000, 16, 1920, 1000, 600, 640, 28800, 960, ranges, false),
            KavoSuccess);
  // The two announced ranges replace the caller's three outright; nothing is appended to them.
  EXPECT_EQ(ranges, (PluginAudioEffect::SampleRanges{{28000, 29000}, {-480, 0}}));
  // The final argument false reaches the plug-in as the int 0 at offset 80.
  EXPECT_EQ(At<int32_t>(probe.Last().renderContext, 80), 0);
}

TEST(AdapterAudioRender, RenderHandsTheBufferOverAndTheFlagAsAnInt) {
  Probe probe("kind_audio_effect");
  auto effect = WrapAs<PluginAudioEffect>(probe);
  auto instance = MakeInstance();
  // The plug-in halves the samples in place.
  auto hook = probe.SetNotifyHook(
      [](void*, KavoHost*, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_RENDER) {
          auto* rc = static_cast<tagKavoRenderContextAudio*>(api->renderContext);
          // samplesSize counts bytes: 12 for six int16 samples. The i + 1 guard stops a trailing
          // odd byte from being read as half a sample. memcpy avoids unaligned int16 access
          // through the byte pointer.
          for (int i = 0; i + 1 < rc->samplesSize; i += 2) {
            int16_t s;
            std::memcpy(&s, rc->samples + i, 2);
            // Integer division truncates toward zero. So 7 becomes 3, -7 becomes -3, 32767 becomes
            // 16383 and -32768 becomes -16384, the values checked below.
            s = static_cast<int16_t>(s / 2);
            std::memcpy(rc->samples + i, &s, 2);
          }
        }
        return result;
      },
      nullptr);
  // Both flag values are run, to show the bool reaches the record as the int 1 or 0.
  for (bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    std::vector<int16_t> samples = {1000, -1000, 7, -7, 32767, -32768};
    // 12 is the byte size of the six samples. int64_t{1} << 33 does not fit in 32 bits, so offset
    // 64 must be a true 64-bit field.
    EXPECT_EQ(effect->Render(instance.get(), 2, 44100, 16, reinterpret_cast<unsigned char*>(samples.data()), 12, 3,
                             2000, 40, 80, int64_t{1} << 33, 123456, -77, flag),
              KavoSuccess);
    EXPECT_EQ(samples, (std::vector<int16_t>{500, -500, 3, -3, 16383, -16384}));
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_RENDER);
    ASSERT_EQ(r.renderContextType, KAVO_CONTEXT_AUDIO);
    const uint8_t* b = r.renderContext;
    EXPECT_EQ(At<int32_t>(b, 20), 44100);
    // The record points at the caller's own vector. That is why the plug-in's in-place halving
    // shows up in samples after the call.
    EXPECT_EQ(At<const void*>(b, 32), samples.data());
    EXPECT_EQ(At<int32_t>(b, 40), 12);
    EXPECT_EQ(At<int32_t>(b, 44), 3);
    EXPECT_EQ(At<int32_t>(b, 48), 2000);
    EXPECT_EQ(At<int32_t>(b, 52), 40);
    EXPECT_EQ(At<int32_t>(b, 56), 80);
    EXPECT_EQ(At<int64_t>(b, 64), int64_t{1} << 33);
    EXPECT_EQ(At<int64_t>(b, 72), 123456);
    EXPECT_EQ(At<int32_t>(b, 80), flag ? 1 : 0);
    EXPECT_EQ(At<int64_t>(b, 88), -77);
  }
}

// Offsets for the audio transition: 1–4 go to 8–20; the buffers a, b and c with sizes 8, 16 and 4
// go to 24/32, 40/48 and 56/64; 5–8 go to 68–80.
TEST(AdapterAudioTransitionRender, PassesEverythingThroughAndAnswersSuccessWhateverThePluginSaid) {
  Probe probe("kind_audio_transition");
  auto transition = WrapAs<PluginAudioTransition>(probe);
  ASSERT_TRUE(transition);
  auto instance = MakeTransition();
  // The plug-in fails its render.
  auto hook = probe.SetNotifyHook([](void*, KavoHost*, tagKavoAPI*, int message,
                                     int result) { return message == KAVO_MSG_RENDER ? 0 : result; },
                                  nullptr);
  unsigned char a[8] = {}, b[16] = {}, c[4] = {};
  EXPECT_EQ(transition->Render(instance.get(), 1, 2, 3, 4, a, 8, b, 16, c, 4, 5, 6, 7, 8), KavoSuccess);
  // The probe saw the plug-in answer 0, yet Render still returned KavoSuccess above. The adapter
  // does not pass that failure on.
  EXPECT_EQ(probe.LastCall().result, 0);
  const KvTestRecord& r = probe.Last();
  ASSERT_EQ(r.message, KAVO_MSG_RENDER);
  ASSERT_EQ(r.renderContextType, KAVO_CONTEXT_AUDIO_TRANSITION);
  const uint8_t* rc = r.renderContext;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At<int32_t>(rc, 8 + 4 * i), i + 1);
  EXPECT_EQ(At<const void*>(rc, 24), a);
  EXPECT_EQ(At<int32_t>(rc, 32), 8);
  EXPECT_EQ(At<const void*>(rc, 40), b);
  EXPECT_EQ(At<int32_t>(rc, 48), 16);
  EXPECT_EQ(At<const void*>(rc, 56), c);
  EXPECT_EQ(At<int32_t>(rc, 64), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At<int32_t>(rc, 68 + 4 * i), i + 5);
}

// Everything the plug-in saw of the renderer during its render.
struct VideoSeen {
  // The renderer the plug-in found by following its record's renderer slot.
  lumo::lib::Renderer* renderer = nullptr;
  // Texture ID the plug-in got from GetScratchTexture; 0 means it got none.
  unsigned scratch = 0;
  // How many texture IDs the renderer's resource manager had reserved while the plug-in was still
  // inside its render.
  size_t reservedDuring = 0;
};

TEST(AdapterVideoTransitionRender, TheRecordHoldsTheCallAndAScratchTextureKeptIsReleased) {
  Probe probe("kind_video_transition");
  auto transition = WrapAs<PluginVideoTransition>(probe);
  ASSERT_TRUE(transition);
  auto instance = MakeTransition();
  std::shared_ptr<lumo::lib::Renderer> renderer = lumo::CreateLumoRenderer();
  // Baseline count, so the test can show one reservation added during the render and none left
  // after it.
  const size_t reservedBefore = renderer->GetResourceManager()->ReservedTextureIDs().size();
  VideoSeen seen;
  // The plug-in takes a scratch texture and never gives it back.
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
        if (message != KAVO_MSG_RENDER) return result;
        auto* seen = static_cast<VideoSeen*>(user);
        auto* rc = static_cast<tagKavoRenderContextVideoTransition*>(api->renderContext);
        // The renderer slot holds the address of a Renderer pointer, so it has to be dereferenced
        // once.
        seen->renderer = *static_cast<lumo::lib::Renderer**>(rc->renderer);
        seen->scratch = api->GetScratchTexture(h, rc, 16, 16, 0x8058 /* GL_RGBA8 */, 0x1908 /* GL_RGBA */,
                                               0x1401 /* GL_UNSIGNED_BYTE */, 0, nullptr, nullptr, nullptr, 0);
        // The slot may refer to null, so the resource manager is only read when a renderer is
        // there.
        if (seen->renderer)
          seen->reservedDuring = seen->renderer->GetResourceManager()->ReservedTextureIDs().size();
        return result;
      },
      &seen);
  tagKavoTexture input1{}, input2{}, output{};
  float clip[16] = {}, second[16] = {};
  // Offsets: 11 and 12 go to 8 and 12; the three textures go by address to 16, 24 and 32; 9u goes
  // to 40; 1.25f to 44; 0.5f to both 48 and 52; clip and second to 56 and 64; 320 and 240 to 72
  // and 76; 2 to 80; 500, 250, 13 and 1250 to 84–96.
  EXPECT_EQ(transition->Render(instance.get(), renderer.get(), 9u, 11, 12, input1, input2, output, 320, 240, 0.5f, 2,
                               1.25f, clip, second, 500, 250, 13, 1250),
            KavoSuccess);
  EXPECT_EQ(seen.renderer, renderer.get());
  EXPECT_NE(seen.scratch, 0u);
  // During the render the scratch texture holds one extra reservation. Once Render returns, the
  // count is back at the baseline, although the plug-in never released the texture itself.
  EXPECT_EQ(seen.reservedDuring, reservedBefore + 1);
  EXPECT_EQ(renderer->GetResourceManager()->ReservedTextureIDs().size(), reservedBefore);

  const KvTestRecord& r = probe.Last();
  ASSERT_EQ(r.message, KAVO_MSG_RENDER);
  ASSERT_EQ(r.renderContextType, KAVO_CONTEXT_VIDEO_TRANSITION);
  const uint8_t* b = r.renderContext;
  EXPECT_EQ(At<int32_t>(b, 8), 11);
  EXPECT_EQ(At<int32_t>(b, 12), 12);
  // The textures are passed by the caller's addresses, not as copies.
  EXPECT_EQ(At<const void*>(b, 16), &input1);
  EXPECT_EQ(At<const void*>(b, 24), &input2);
  EXPECT_EQ(At<const void*>(b, 32), &output);
  EXPECT_EQ(At<uint32_t>(b, 40), 9u);
  EXPECT_EQ(At<float>(b, 44), 1.25f);
  EXPECT_EQ(At<float>(b, 48), 0.5f);
  EXPECT_EQ(At<float>(b, 52), 0.5f);
  EXPECT_EQ(At<const float*>(b, 56), clip);
  EXPECT_EQ(At<const float*>(b, 64), second);
  EXPECT_EQ(At<int32_t>(b, 72), 320);
  EXPECT_EQ(At<int32_t>(b, 76), 240);
  EXPECT_EQ(At<int32_t>(b, 80), 2);
  EXPECT_EQ(At<int32_t>(b, 84), 500);
  EXPECT_EQ(At<int32_t>(b, 88), 250);
  EXPECT_EQ(At<int32_t>(b, 92), 13);
  EXPECT_EQ(At<int32_t>(b, 96), 1250);
  EXPECT_EQ(b[100], 0);  // no background render
}

TEST(AdapterVideoTransitionRender, AbortedRendersSendNothingAndNoRendererStillRenders) {
  Probe probe("kind_video_transition");
  auto transition = WrapAs<PluginVideoTransition>(probe);
  auto instance = MakeTransition();
  tagKavoTexture input1{}, input2{}, output{};
  std::shared_ptr<lumo::lib::Renderer> renderer = lumo::CreateLumoRenderer();
  // With the render marked aborted, Render must return KavoSuccess without sending any setup or
  // render notification.
  renderer->SetRenderAborted(true);
  EXPECT_EQ(transition->Render(instance.get(), renderer.get(), 0, 0, 0, input1, input2, output, 8, 8, 1.0f, 0, 1.0f,
                               nullptr, nullptr, 0, 0, 0, 1000),
            KavoSuccess);
  EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER), 0);
  EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER_SETUP), 0);

  // Without a renderer there is no abort to ask about: the plug-in renders,
  // its record's renderer slot refers to null.
  VideoSeen seen;
  // Starts non-null, so a null read afterward can only come from the hook overwriting it.
  seen.renderer = renderer.get();
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost*, tagKavoAPI* api, int message, int result) {
        if (message == KAVO_MSG_RENDER) {
          auto* rc = static_cast<tagKavoRenderContextVideoTransition*>(api->renderContext);
          static_cast<VideoSeen*>(user)->renderer = *static_cast<lumo::lib::Renderer**>(rc->renderer);
        }
        return result;
      },
      &seen);
  // With a null renderer there is no abort flag to consult, so the render notification is sent.
  EXPECT_EQ(transition->Render(instance.get(), nullptr, 0, 0, 0, input1, input2, output, 8, 8, 1.0f, 0, 1.0f,
                               nullptr, nullptr, 500, 0, 0, 1000),
            KavoSuccess);
  EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER), 1);
  EXPECT_EQ(seen.renderer, nullptr);
}

}  // namespace
}  // namespace kavo::pendrel
