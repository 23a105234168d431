// A render request through the native 2D adapter, as the recording test
// plug-in sees it: the 200-byte record at its fixed offsets, clamped frames,
// centre offsets, growth, the pixel-data transform, the abort check, the
// profiler bracket and the release of renderer textures lent during the call.
#include <GL/glew.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/profiler/EffectProfiler.h"
#include "foundation/gl/ZyTexture.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/engine/support/EngineFixtures.h"

namespace kavo::pendrel {
namespace {

using lumo::lib::Renderer;

// Each test plug-in variant sits in its own folder named after it, and the library inside has the
// same name.
std::string VariantDir(const std::string& variant) { return std::string(PENDREL_TESTPLUGINS_DIR) + "/" + variant; }

// What the plug-in saw in its last call of one message, copied during it.
struct Seen {
  // Counts only calls of the watched message; the fields below keep the last such call.
  int calls = 0;
  int message = -1;
  int hostFrame = 0;
  bool hostInRender = false;
  // Starts at -2 so a copied 0, as expected at 735, is not mistaken for the start value.
  int hostContextType = -2;
  // The record's renderer field points at a Renderer pointer, so it is dereferenced once to reach
  // the renderer itself.
  Renderer* rendererThroughRecord = nullptr;
  // The record is copied byte for byte during the call, so the tests can read it at fixed offsets
  // after the call has returned.
  unsigned char record[sizeof(tagKavoRenderContext2D)] = {};
  std::string parentID;
  std::string instanceID;
  float clipMatrix[16] = {};
  // The growth values as the host passed them in, read before the hook writes its own.
  int growthSeen[4] = {};
};

// What the plug-in does while it renders.
struct Script {
  // The hook acts only on this message and passes every other one through untouched.
  int watch = KAVO_MSG_RENDER;
  int scratchCount = 0;         // scratch textures to take
  int clearFirst = 0;           // of which the first this many are given back
  // Written back only when the message is KAVO_MSG_GET_RENDER_GROWTH, in the order left, right,
  // top, bottom.
  int writeGrowth[4] = {0, 0, 0, 0};
  bool writeTransform = false;
  bool reserveForAnotherRender = false;  // as a concurrent render on the same renderer would
  std::shared_ptr<zytl::gl::ZyTexture> otherRendersTexture;
  // Scratch texture names in the order GetScratchTexture returned them.
  std::vector<unsigned> names;
  Seen seen;
};

// The test plug-in calls this with each message and the result it computed; returning that result
// unchanged keeps the plug-in's answer.
int Hook(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
  auto* s = static_cast<Script*>(user);
  if (message != s->watch) return result;
  Seen& seen = s->seen;
  ++seen.calls;
  seen.message = message;
  seen.hostFrame = h->frame;
  seen.hostInRender = h->inRender;
  seen.hostContextType = h->renderContextType;
  // Host state is recorded before this check, so a call without a 2D context still counts, but
  // nothing more is read from it.
  if (api->renderContextType != KAVO_CONTEXT_2D || !api->renderContext) return result;
  auto* rc = static_cast<tagKavoRenderContext2D*>(api->renderContext);
  std::memcpy(seen.record, rc, sizeof seen.record);
  seen.rendererThroughRecord = rc->renderer ? *static_cast<Renderer**>(rc->renderer) : nullptr;
  // The ids are copied into strings because the record is read only after the call; a null id
  // becomes an empty string.
  seen.parentID = rc->parentID ? rc->parentID : "";
  seen.instanceID = rc->instanceID ? rc->instanceID : "";
  if (rc->clipMatrix) std::memcpy(seen.clipMatrix, rc->clipMatrix, sizeof seen.clipMatrix);
  int32_t* growth[4] = {rc->growthLeft, rc->growthRight, rc->growthTop, rc->growthBottom};
  for (int i = 0; i < 4; ++i) {
    if (!growth[i]) continue;
    seen.growthSeen[i] = *growth[i];
    // The input is read before the write, so growthSeen holds what the host sent and not what the
    // hook wrote.
    if (message == KAVO_MSG_GET_RENDER_GROWTH) *growth[i] = s->writeGrowth[i];
  }
  if (s->writeTransform && rc->pixelTransform) {
    // Fills the matrix with 1 to 16, which GetPixelDataTransform must hand back unchanged, as
    // checked at 851.
    for (int i = 0; i < 16; ++i) rc->pixelTransform[i] = static_cast<float>(i + 1);
  }
  for (int i = 0; i < s->scratchCount; ++i) {
    int w = 0, hgt = 0;
    // Each scratch texture is 16 x 16 RGBA8, and its name is kept for the check at 783.
    s->names.push_back(api->GetScratchTexture(h, rc, 16, 16, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr, &w,
                                              &hgt, 1));
  }
  // Returns the first clearFirst textures, but never more than were taken.
  for (int i = 0; i < s->clearFirst && i < static_cast<int>(s->names.size()); ++i)
    api->ClearReservedTexture(h, rc, static_cast<int>(s->names[i]));
  // Reserves a texture straight through the renderer's resource manager, bypassing the plug-in API
  // as another render would; the adapter must leave that reservation in place after the call.
  if (s->reserveForAnotherRender && seen.rendererThroughRecord) {
    Renderer& renderer = *seen.rendererThroughRecord;
    s->otherRendersTexture =
        renderer.GetResourcePool()->GetTexture(8, 8, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
    renderer.GetResourceManager()->ReserveTexture(s->otherRendersTexture);
  }
  return result;
}

// The fixtures' reader: a second one of the same name would clash with it
// where the unity build compiles both files together.
using enginetest::At;

class Render2DTest : public ::testing::Test {
 protected:
  // The hook is installed and the plug-in's log reset before PluginManager loads the variant, so
  // the load-time messages are recorded. The effect chosen is the Plugin2DEffect whose path
  // contains the variant's library name, and the instance gets fresh object ids.
  void Load(const std::string& variant) {
    handle_ = dlopen((VariantDir(variant) + "/" + variant + ".kvpl").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    setHooks_ = reinterpret_cast<KvTestSetHooksProc>(dlsym(handle_, KVTEST_SET_HOOKS_SYMBOL));
    reinterpret_cast<KvTestResetProc>(dlsym(handle_, KVTEST_RESET_SYMBOL))();
    log_ = reinterpret_cast<KvTestLogProc>(dlsym(handle_, KVTEST_LOG_SYMBOL));
    setHooks_(nullptr, Hook, &script_);
    manager_ = PluginManager::Create(nullptr, platform::Utf8ToWide(VariantDir(variant)), L"", L"Test Host", 2000,
                                     nullptr, PluginManager::LoadNative, PluginManager::LogAll, false, false, nullptr);
    manager_->WaitOnPluginLoad();
    for (const auto& plugin : manager_->Plugins()) {
      auto effect = std::dynamic_pointer_cast<Plugin2DEffect>(plugin);
      if (effect && effect->Path().find(platform::Utf8ToWide(variant + ".kvpl")) != std::wstring::npos)
        effect_ = effect;
    }
    ASSERT_TRUE(effect_);
    instance_ = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                          project::NewObjectID(), effect_, manager_.get(),
                                                          project::NewObjectID(), project::NewObjectID());
  }
  // Everything that uses the plug-in is released before dlclose, and the hook is removed first so
  // the library keeps no pointer to script_.
  void TearDown() override {
    instance_.reset();
    effect_.reset();
    manager_.reset();
    if (handle_) {
      setHooks_(nullptr, nullptr, nullptr);
      dlclose(handle_);
    }
  }

  int MessageCount(int message) const {
    int n = 0;
    const KvTestLog& log = *log_();
    // The loop stops at KVTEST_MAX_CALLS as well as callCount, since the log holds no more entries
    // than that.
    for (int i = 0; i < log.callCount && i < KVTEST_MAX_CALLS; ++i) n += log.calls[i].message == message;
    return n;
  }

  struct Times {
    int compositionTime, time, compositionFrame, frame, length;
  };
  // Every argument other than the times, size and growth is fixed, so the record test can expect
  // these exact values at its offsets; a null growth means zero on all four sides.
  int Render(const Times& t, int width = 640, int height = 360, const int growth[4] = nullptr) {
    static const int none[4] = {0, 0, 0, 0};
    if (!growth) growth = none;
    project::AbstractPlugin2D::LayerChain layers;
    return effect_->Render(instance_.get(), layers, renderer_.get(), 0xC0FFEEu, source_, output_, width, height, 0.5f,
                           1, 1.25f, true, transform_, clip_, eye_, projection_, view_, t.compositionTime, t.time,
                           t.compositionFrame, t.frame, t.length, growth[0], growth[1], growth[2], growth[3]);
  }

  Script script_;
  void* handle_ = nullptr;
  KvTestSetHooksProc setHooks_ = nullptr;
  KvTestLogProc log_ = nullptr;
  std::shared_ptr<PluginManager> manager_;
  std::shared_ptr<Plugin2DEffect> effect_;
  std::shared_ptr<project::EffectInstance> instance_;
  std::shared_ptr<Renderer> renderer_ = lumo::CreateLumoRenderer();
  tagKavoTexture source_{};
  tagKavoTexture output_{};
  // The five matrices are separate arrays, so the pointer checks at offsets 56 to 88 can tell them
  // apart.
  float transform_[16] = {1}, clip_[16] = {2}, eye_[16] = {3}, projection_[16] = {4}, view_[16] = {5};
};

TEST_F(Render2DTest, RecordReachesThePluginAtItsFixedOffsets) {
  Load("testplugin");
  renderer_->Settings().linearColor = true;
  manager_->BeginBackgroundRender();
  const int growth[4] = {20, 0, 0, 10};
  // A 1000 x 500 render at frame 1 of a 10-frame layer, composition frame 100, with growth of 20
  // on the left and 10 on the bottom.
  ASSERT_EQ(Render({4000, 40, 100, 1, 10}, 1000, 500, growth), 0);
  manager_->EndBackgroundRender();
  ASSERT_EQ(script_.seen.calls, 1);
  const unsigned char* r = script_.seen.record;
  EXPECT_EQ(script_.seen.rendererThroughRecord, renderer_.get());
  EXPECT_EQ(script_.seen.parentID, instance_->ParentID().ToString());
  EXPECT_EQ(script_.seen.instanceID, instance_->ID().ToString());
  EXPECT_EQ(At<tagKavoTexture*>(r, 16), &source_);
  EXPECT_EQ(At<tagKavoTexture*>(r, 24), &output_);
  EXPECT_EQ(At<uint32_t>(r, 32), 0xC0FFEEu);
  EXPECT_EQ(At<float>(r, 36), 1.25f);
  EXPECT_EQ(At<uint8_t>(r, 40), 1);
  // The one 0.5 scale argument appears at both 44 and 48.
  EXPECT_EQ(At<float>(r, 44), 0.5f);
  EXPECT_EQ(At<float>(r, 48), 0.5f);
  EXPECT_EQ(At<float*>(r, 56), transform_);
  EXPECT_EQ(At<float*>(r, 64), clip_);
  EXPECT_EQ(At<float*>(r, 72), eye_);
  EXPECT_EQ(At<float*>(r, 80), projection_);
  EXPECT_EQ(At<float*>(r, 88), view_);
  EXPECT_EQ(At<int32_t>(r, 96), 1000);
  EXPECT_EQ(At<int32_t>(r, 100), 500);
  EXPECT_EQ(At<int32_t>(r, 104), 1);
  EXPECT_EQ(At<int32_t>(r, 108), 4000);
  EXPECT_EQ(At<int32_t>(r, 112), 40);
  // Offset 120 holds a growth pointer, through which the hook read the values checked next.
  EXPECT_NE(At<int32_t*>(r, 120), nullptr);
  EXPECT_EQ(script_.seen.growthSeen[0], 20);
  EXPECT_EQ(script_.seen.growthSeen[3], 10);
  EXPECT_EQ(At<int32_t>(r, 152), 100);
  EXPECT_EQ(At<int32_t>(r, 156), 1);
  EXPECT_EQ(At<int32_t>(r, 160), 10);
  EXPECT_EQ(At<uint8_t>(r, 164), 1);
  EXPECT_EQ(At<float*>(r, 176), nullptr);
  // These match half the growth: 20 / 2 = 10 horizontally and 10 / 2 = 5 vertically.
  EXPECT_EQ(At<float>(r, 184), 10.0f);  // centre offsets
  EXPECT_EQ(At<float>(r, 188), 5.0f);
  EXPECT_EQ(At<uint8_t>(r, 192), 1);
  EXPECT_TRUE(script_.seen.hostInRender);
  EXPECT_EQ(script_.seen.hostFrame, 100);
  EXPECT_EQ(script_.seen.hostContextType, 0);
}

// A frame before 0 moves to 0 and one at or past the length moves to length - 1, and both the
// times and the composition frame move with it. Frame -3 at time -120 becomes frame 0, time 0,
// composition time 4120 and composition frame 103; frame 10 at time 480 moves back one frame and
// 48 time units, which is 480 / 10.
TEST_F(Render2DTest, FramesOutsideTheLayerAreClamped) {
  Load("testplugin");
  struct Case {
    Times in;
    Times out;
  } cases[] = {
      {{4000, -120, 100, -3, 10}, {4120, 0, 103, 0, 10}},
      {{8000, 480, 200, 12, 10}, {7880, 360, 197, 9, 10}},
      {{8000, 480, 200, 12, 0}, {8000, 480, 200, 12, 0}},   // no length: as passed
      {{8000, 480, 200, 10, 10}, {7952, 432, 199, 9, 10}},
      {{500, 20, 12, 5, 10}, {500, 20, 12, 5, 10}},
  };
  for (const Case& c : cases) {
    // Resets the last call, so each case reads its own record.
    script_.seen = Seen();
    ASSERT_EQ(Render(c.in), 0);
    const unsigned char* r = script_.seen.record;
    EXPECT_EQ(At<int32_t>(r, 108), c.out.compositionTime) << c.in.frame;
    EXPECT_EQ(At<int32_t>(r, 112), c.out.time) << c.in.frame;
    EXPECT_EQ(At<int32_t>(r, 152), c.out.compositionFrame) << c.in.frame;
    EXPECT_EQ(At<int32_t>(r, 156), c.out.frame) << c.in.frame;
    // The host's frame follows the clamped composition frame, not the one passed in.
    EXPECT_EQ(script_.seen.hostFrame, c.out.compositionFrame);
  }
}

TEST_F(Render2DTest, AbortedRenderSucceedsWithoutCallingThePlugin) {
  Load("testplugin");
  renderer_->SetRenderAborted(true);
  const int before = MessageCount(KAVO_MSG_RENDER);
  // The abort is still a success (0), but the plug-in's log gains no render message.
  EXPECT_EQ(Render({0, 0, 0, 0, 10}), 0);
  EXPECT_EQ(MessageCount(KAVO_MSG_RENDER), before);
  renderer_->SetRenderAborted(false);
  EXPECT_EQ(Render({0, 0, 0, 0, 10}), 0);
  EXPECT_EQ(MessageCount(KAVO_MSG_RENDER), before + 1);
}

TEST_F(Render2DTest, RendererTexturesKeptByThePluginAreReleasedAfterTheCall) {
  Load("testplugin");
  auto& resources = *renderer_->GetResourceManager();
  // Reserved before the call, so it must outlive the call.
  auto earlier = renderer_->GetResourcePool()->GetTexture(8, 8, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr);
  resources.ReserveTexture(earlier);
  // The plug-in takes two scratch textures, returns the first and keeps the second; only that kept
  // one should be released after the call.
  script_.scratchCount = 2;
  script_.clearFirst = 1;
  script_.reserveForAnotherRender = true;
  ASSERT_EQ(Render({0, 0, 0, 0, 10}), 0);
  ASSERT_EQ(script_.names.size(), 2u);
  EXPECT_NE(script_.names[0], 0u);
  EXPECT_NE(script_.names[1], 0u);
  ASSERT_TRUE(script_.otherRendersTexture);
  // The one the plug-in kept is gone; the earlier one and the other render's stay.
  std::vector<uint32_t> reserved = resources.ReservedTextureIDs();
  std::sort(reserved.begin(), reserved.end());
  std::vector<uint32_t> expected = {earlier->Name(), script_.otherRendersTexture->Name()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(reserved, expected);
  // Clears the remaining reservations so the renderer keeps none from this test.
  resources.ClearReservedTexture(earlier->Name());
  resources.ClearReservedTexture(script_.otherRendersTexture->Name());
}

TEST_F(Render2DTest, RenderIsProfiled) {
  Load("testplugin");
  manager_->GetEffectProfiler().SetEffect(instance_);
  ASSERT_EQ(Render({0, 0, 0, 0, 10}), 0);
  ASSERT_EQ(Render({40, 40, 1, 1, 10}), 0);
  // One performance record for each of the two renders of the profiled instance.
  EXPECT_EQ(manager_->GetEffectProfiler().GetPerformanceData().size(), 2u);
}

TEST_F(Render2DTest, GrowthIsAskedOnlyOfPluginsThatGrow) {
  struct Case {
    const char* variant;
    int expected[4];
  } cases[] = {{"testplugin", {0, 0, 0, 0}}, {"growth", {3, 4, 5, 6}}};
  for (const Case& c : cases) {
    // Each variant runs with a freshly loaded plug-in; handle_ is cleared after the manual
    // TearDown so the closed handle is never closed again.
    TearDown();
    handle_ = nullptr;
    script_ = Script();
    script_.watch = KAVO_MSG_GET_RENDER_GROWTH;
    script_.writeGrowth[0] = 3;
    script_.writeGrowth[1] = 4;
    script_.writeGrowth[2] = 5;
    script_.writeGrowth[3] = 6;
    Load(c.variant);
    // -1 marks an output the call left untouched.
    int growth[4] = {-1, -1, -1, -1};
    project::AbstractPlugin2D::LayerChain layers;
    EXPECT_EQ(effect_->GetRenderGrowth(instance_.get(), layers, renderer_.get(), source_, 640, 360, 1.0f, 1.0f, true,
                                       nullptr, 8000, 480, 200, 12, 10, &growth[0], &growth[1], &growth[2],
                                       &growth[3]),
              0);
    EXPECT_EQ(std::vector<int>(growth, growth + 4), std::vector<int>(c.expected, c.expected + 4)) << c.variant;
    // The plain variant is answered with zeros without a call; only the growth variant is asked,
    // once.
    EXPECT_EQ(script_.seen.calls, c.expected[0] ? 1 : 0);
    if (!script_.seen.calls) continue;
    const unsigned char* r = script_.seen.record;
    // The plug-in is asked with zero growth as input.
    EXPECT_EQ(std::vector<int>(script_.seen.growthSeen, script_.seen.growthSeen + 4), std::vector<int>(4, 0));
    // The same times as the second clamping case give the same frame 9 and composition frame 197.
    EXPECT_EQ(At<int32_t>(r, 156), 9);  // clamped as in a render
    EXPECT_EQ(At<int32_t>(r, 152), 197);
    // A growth query has no output texture and no clip matrix.
    EXPECT_EQ(At<tagKavoTexture*>(r, 24), nullptr);
    EXPECT_EQ(At<float*>(r, 64), nullptr);
  }
}

TEST_F(Render2DTest, PixelDataTransformWithoutProject) {
  Load("testplugin");
  script_.watch = KAVO_MSG_GET_PIXEL_DATA_TRANSFORM;
  script_.writeTransform = true;
  const zytl::matl::ZyMatrix<4, 4, float> m = effect_->GetPixelDataTransform(instance_.get(), 1234);
  ASSERT_EQ(script_.seen.calls, 1);
  const unsigned char* r = script_.seen.record;
  // Without a project the size is 0 x 0, the length is 1, the composition frame is 0, and the time
  // is the one passed in.
  EXPECT_EQ(At<int32_t>(r, 96), 0);
  EXPECT_EQ(At<int32_t>(r, 100), 0);
  EXPECT_EQ(At<int32_t>(r, 160), 1);
  EXPECT_EQ(At<int32_t>(r, 152), 0);
  EXPECT_EQ(At<int32_t>(r, 108), 1234);
  for (int i = 0; i < 16; ++i) {
    // Elements 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so the plug-in gets the
    // identity as its clip matrix.
    EXPECT_EQ(script_.seen.clipMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(m.Data()[i], static_cast<float>(i + 1));
  }
  // Without an instance the plug-in is not asked.
  const zytl::matl::ZyMatrix<4, 4, float> identity;
  // Without an instance the identity comes back and the call count stays at 1.
  EXPECT_EQ(effect_->GetPixelDataTransform(nullptr, 0), identity);
  EXPECT_EQ(script_.seen.calls, 1);
}

TEST_F(Render2DTest, PixelDataTransformDescribesTheEffectsLayerOrClip) {
  Load("testplugin");
  script_.watch = KAVO_MSG_GET_PIXEL_DATA_TRANSFORM;
  project::testing::SampleProject s = project::testing::BuildSampleProject();
  s.project->Settings().SetUseLinearColor(true);
  manager_->SetCurrentUIProject(s.project);
  struct Case {
    zytl::ZyID parent, timeline;
    int time;
    int width, height, sized, compositionFrame, frame, localTime, length;
  } cases[] = {
      // footage (1920 x 1080) on frames 20-120 of a 25 fps composition
      {s.child->ID(), s.main->ID(), 1000, 1920, 1080, 0, 25, 5, 200, 100},
      // the nested composition's picture on frames 25-125
      {s.precomp->ID(), s.main->ID(), 1000, 800, 600, 0, 25, 0, 0, 100},
      // a text layer: the composition's size
      {s.title->ID(), s.main->ID(), 400, 1920, 1080, 1, 10, 10, 400, 250},
      // a clip of the 30 fps sequence on frames 10-110, showing the footage
      {s.videoClip->ID(), s.sequence->ID(), 1000, 1920, 1080, 1, 30, 20, 667, 100},
  };
  for (const Case& c : cases) {
    script_.seen = Seen();
    instance_->SetParentID(c.parent);
    instance_->SetParentTimelineID(c.timeline);
    // Only the parent and timeline change between cases; each call must fill the record from that
    // parent's layer or clip.
    effect_->GetPixelDataTransform(instance_.get(), c.time);
    ASSERT_EQ(script_.seen.calls, 1);
    const unsigned char* r = script_.seen.record;
    EXPECT_EQ(At<int32_t>(r, 96), c.width) << c.parent.ToString();
    EXPECT_EQ(At<int32_t>(r, 100), c.height) << c.parent.ToString();
    EXPECT_EQ(At<uint8_t>(r, 40), c.sized) << c.parent.ToString();
    EXPECT_EQ(At<int32_t>(r, 152), c.compositionFrame) << c.parent.ToString();
    EXPECT_EQ(At<int32_t>(r, 156), c.frame) << c.parent.ToString();
    EXPECT_EQ(At<int32_t>(r, 112), c.localTime) << c.parent.ToString();
    EXPECT_EQ(At<int32_t>(r, 160), c.length) << c.parent.ToString();
    EXPECT_EQ(At<int32_t>(r, 108), c.time);
    EXPECT_EQ(At<uint8_t>(r, 164), 1);
    EXPECT_EQ(script_.seen.parentID, c.parent.ToString());
    // The clip matrix's first element is 2 over the width, e.g. 2 / 1920 for the footage and 2 /
    // 800 for the nested composition.
    EXPECT_FLOAT_EQ(script_.seen.clipMatrix[0], 2.0f / c.width);
  }
}

}  // namespace
}  // namespace kavo::pendrel
