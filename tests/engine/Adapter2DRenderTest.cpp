// The 2D adapter's render and growth calls: the record the plug-in gets,
// frames clamped to the layer, and the calls that never reach the plug-in.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/adapters/Plugin2DEffect.h"
#include "engine/host/KavoErrors.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace kavo::pendrel {
namespace {

using enginetest::At;
using enginetest::MakeInstance;
using enginetest::Probe;

// Yields null when the wrapped effect is not a Plugin2DEffect, which the first test asserts
// against.
std::shared_ptr<Plugin2DEffect> Wrap2D(const Probe& probe) {
  return std::dynamic_pointer_cast<Plugin2DEffect>(probe.Wrap());
}

// The texts of the record, read while they exist.
struct Texts {
  std::string parentID;
  std::string instanceID;
};

// On render and growth messages, copies both IDs out of the 2D context. It then returns result
// untouched, so the plug-in's answer is passed on as it was.
int ReadTexts(void* user, KavoHost*, tagKavoAPI* api, int message, int result) {
  if (message == KAVO_MSG_RENDER || message == KAVO_MSG_GET_RENDER_GROWTH) {
    const auto* rc = static_cast<const tagKavoRenderContext2D*>(api->renderContext);
    static_cast<Texts*>(user)->parentID = rc->parentID;
    static_cast<Texts*>(user)->instanceID = rc->instanceID;
  }
  return result;
}

constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

TEST(Adapter2DRender, TheRecordHoldsTheCallWithFramesClampedToTheLayer) {
  Probe probe("testplugin");
  auto effect = Wrap2D(probe);
  ASSERT_TRUE(effect);
  auto instance = MakeInstance();
  Texts texts;
  auto hook = probe.SetNotifyHook(ReadTexts, &texts);
  // Each case lists the times and frames passed in and those the record must show. Frame is kept
  // within 0 to length - 1, and compositionFrame shifts by the same step: frame 12, length 10
  // gives 9 and 50 - 3 = 47. Time follows in proportion (480 * 9 / 12 = 360), with compositionTime
  // shifted by the same -120. Shifts past int end at kMin or kMax, and length 0 changes nothing.
  const struct {
    int compositionTime, time, compositionFrame, frame, length;
    int expectCompositionTime, expectTime, expectCompositionFrame, expectFrame;
  } cases[] = {
      {1000, 200, 25, 5, 10, 1000, 200, 25, 5},   // inside
      {1000, -120, 22, -3, 10, 1120, 0, 25, 0},   // before the start
      {2000, 480, 50, 12, 10, 1880, 360, 47, 9},  // beyond the end
      {2000, 480, 50, 12, 0, 2000, 480, 50, 12},  // no length: unchanged
      // Any int may come in: the clamp holds its results within int.
      {0, kMin, 5, kMin, 10, kMax, 0, kMax, 0},
      {kMax, -5, kMax, -1, 10, kMax, 0, kMax, 0},
      {kMin, kMax, kMin, kMax, 2, kMin, 1, kMin, 1},
  };
  // Only the matrices' addresses are checked, so their zero contents do not matter.
  float transform[16] = {};
  float clip[16] = {};
  for (const auto& c : cases) {
    tagKavoTexture source{};
    tagKavoTexture output{};
    project::AbstractPlugin2D::LayerChain layers;
    // The arguments appear in the record checked below. 7u is at offset 32 and 1.25f at 36, true
    // is byte 40, 0.5f is at both 44 and 48, and 320x240 is at 96 and 100. The 1 after 0.5f is at
    // 104. The last four, 10, 20, 4 and 6, sum in pairs to the 30 and 10 of the centre formula.
    EXPECT_EQ(effect->Render(instance.get(), layers, nullptr, 7u, source, output, 320, 240, 0.5f, 1, 1.25f, true,
                             transform, clip, nullptr, nullptr, nullptr, c.compositionTime, c.time, c.compositionFrame,
                             c.frame, c.length, 10, 20, 4, 6),
              KavoSuccess);
    const KvTestRecord& r = probe.Last();
    ASSERT_EQ(r.message, KAVO_MSG_RENDER);
    ASSERT_EQ(r.renderContextType, 0);
    const uint8_t* b = r.renderContext;
    EXPECT_EQ(At<uint32_t>(b, 32), 7u);
    EXPECT_EQ(At<float>(b, 36), 1.25f);
    EXPECT_EQ(b[40], 1);
    EXPECT_EQ(At<float>(b, 44), 0.5f);
    EXPECT_EQ(At<float>(b, 48), 0.5f);
    EXPECT_EQ(At<const float*>(b, 56), transform);
    EXPECT_EQ(At<const float*>(b, 64), clip);
    EXPECT_EQ(At<int32_t>(b, 96), 320);
    EXPECT_EQ(At<int32_t>(b, 100), 240);
    EXPECT_EQ(At<int32_t>(b, 104), 1);
    EXPECT_EQ(At<int32_t>(b, 108), c.expectCompositionTime);
    EXPECT_EQ(At<int32_t>(b, 112), c.expectTime);
    EXPECT_EQ(At<int32_t>(b, 152), c.expectCompositionFrame);
    EXPECT_EQ(At<int32_t>(b, 156), c.expectFrame);
    EXPECT_EQ(At<int32_t>(b, 160), c.length);
    // Ungrown centre relative to the grown output: x (320-30)/2 + 10 - 160, y (240-10)/2 + 6 - 120.
    EXPECT_EQ(At<float>(b, 184), -5.0f);
    EXPECT_EQ(At<float>(b, 188), 1.0f);
    // Both IDs are checked through the strings ReadTexts copied during the call.
    EXPECT_EQ(texts.parentID, instance->ParentID().ToString());
    EXPECT_EQ(texts.instanceID, instance->ID().ToString());
  }
}

// With the renderer's abort flag set, Render still returns KavoSuccess, but neither the render
// message nor its set-up message is sent.
TEST(Adapter2DRender, AnAbortedRenderDoesNotReachThePlugin) {
  Probe probe("testplugin");
  auto effect = Wrap2D(probe);
  auto instance = MakeInstance();
  kavo::lumo::lib::Renderer renderer(nullptr, nullptr);
  renderer.SetRenderAborted(true);
  tagKavoTexture source{};
  tagKavoTexture output{};
  project::AbstractPlugin2D::LayerChain layers;
  EXPECT_EQ(effect->Render(instance.get(), layers, &renderer, 0, source, output, 8, 8, 1.0f, 0, 1.0f, true, nullptr,
                           nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, 0, 0),
            KavoSuccess);
  EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER), 0);
  EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_RENDER_SETUP), 0);
}

// The plain test plug-in is not asked for its growth, and the growth variant is. Growth starts at
// 9, so the expected zeros prove something was written. The hook's 1 to 4 come back in left,
// right, top, bottom order.
TEST(Adapter2DRender, OnlyPluginsThatGrowAreAskedForTheirGrowth) {
  const struct {
    const char* variant;
    bool asked;
  } cases[] = {{"testplugin", false}, {"growth", true}};
  for (const auto& c : cases) {
    Probe probe(c.variant);
    auto effect = Wrap2D(probe);
    auto instance = MakeInstance();
    // The lambda captures nothing, so it converts to the hook's function pointer. It writes
    // through the four growth pointers of the context the plug-in is handed.
    auto hook = probe.SetNotifyHook(
        [](void*, KavoHost*, tagKavoAPI* api, int message, int result) {
          if (message == KAVO_MSG_GET_RENDER_GROWTH) {
            auto* rc = static_cast<tagKavoRenderContext2D*>(api->renderContext);
            *rc->growthLeft = 1;
            *rc->growthRight = 2;
            *rc->growthTop = 3;
            *rc->growthBottom = 4;
          }
          return result;
        },
        nullptr);
    int growth[4] = {9, 9, 9, 9};
    tagKavoTexture source{};
    project::AbstractPlugin2D::LayerChain layers;
    EXPECT_EQ(effect->GetRenderGrowth(instance.get(), layers, nullptr, source, 100, 50, 1.0f, 1.0f, false, nullptr, 0,
                                      0, 0, 0, 1, &growth[0], &growth[1], &growth[2], &growth[3]),
              KavoSuccess);
    EXPECT_EQ(probe.RecordCountOf(KAVO_MSG_GET_RENDER_GROWTH), c.asked ? 1 : 0) << c.variant;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(growth[i], c.asked ? i + 1 : 0) << c.variant;
  }
}

}  // namespace
}  // namespace kavo::pendrel
