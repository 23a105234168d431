// The renderer over a long run, as an application drives it through
// playback or export: one renderer, a composition material of its own for
// every frame, frame after frame. Every limited cache keeps to its limit,
// and the memory held levels off instead of growing by a frame a frame.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/HeapBytes.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

constexpr int kLongW = 640;
constexpr int kLongH = 360;
constexpr int kLongFrames = 300;
// The smallest budget the manager hands out per cache.
constexpr int64_t kLongBudget = 100 * lumo::kMiB;

std::shared_ptr<project::AssetLayer> LongRunLayer(const std::shared_ptr<project::AbstractAsset>& asset, bool threeD) {
  auto layer = project::AssetLayer::Create(L"l", asset, 0, kLongFrames);
  project::CreateLayerMaterialProperties(*layer->Properties());
  layer->Set3D(threeD);
  return layer;
}

struct CacheCheck {
  const char* name;
  lumo::AbstractResourceCache* cache;
};

TEST(LongRunTest, CachesKeepToTheirLimitsAndMemoryLevelsOff) {
  project::testing::ProjectBuilder builder;
  // Main: a nested composition over a 3D card over a backdrop; each frame
  // stores two finished frames (the nested one and Main) and the layers'
  // pictures.
  auto inner = builder.Composition(L"Inner", kLongW / 2, kLongH / 2, 25.0, kLongFrames);
  builder.Add(inner, LongRunLayer(builder.Solid(L"red", kLongW / 4, kLongH / 4, project::KavoColor(1, 0, 0, 1)), false));
  auto main = builder.Composition(L"Main", kLongW, kLongH, 25.0, kLongFrames);
  builder.Add(main, LongRunLayer(inner, false));
  builder.Add(main, LongRunLayer(builder.Solid(L"card", kLongW / 2, kLongH / 2, project::KavoColor(0, 1, 0, 1)), true));
  builder.Add(main, LongRunLayer(builder.Solid(L"back", kLongW, kLongH, project::KavoColor(0, 0, 1, 1)), false));

  kavo::lumo::LumoRendererOptions options;
  options.cacheBudgetBytes = kLongBudget;
  options.surfaceWidth = kLongW;
  options.surfaceHeight = kLongH;
  auto renderer = kavo::lumo::CreateLumoRenderer(options);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  renderer->SetProject(builder.Get());
  const CacheCheck caches[] = {
      {"frame cache", renderer->FrameCache().get()},
      {"canvas cache", renderer->GetCanvasCache().get()},
      {"named resources", renderer->GetResourceManager()->OwnCache().get()},
  };

  int64_t heapAt30 = 0, heapAt250 = 0;
  int64_t mostFrameBytes = 0;
  int64_t limits = 0;  // what the caches may hold together
  for (int frame = 0; frame < kLongFrames; ++frame) {
    const int32_t time = main->Settings().FrameToTime(frame);
    auto material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), main, builder.Get(), frame, time, time, frame, frame, kLongFrames, 0, renderer.get(),
        nullptr, lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
    ASSERT_EQ(lumo::RenderCompositionMaterialAlone(material, *renderer, 2), 0) << frame;
    material.reset();
    limits = 0;
    for (const CacheCheck& c : caches) {
      int64_t used = 0, limit = 0;
      c.cache->Usage(used, limit);
      ASSERT_LE(used, limit) << c.name << " after frame " << frame;
      limits += limit;
      if (c.cache == caches[0].cache) mostFrameBytes = std::max(mostFrameBytes, used);
    }
    if (frame == 29) heapAt30 = pendrel::test::LiveHeapBytes();
    if (frame == 249) heapAt250 = pendrel::test::LiveHeapBytes();
  }
  const int64_t heapAt300 = pendrel::test::LiveHeapBytes();
  // The frame cache filled (the run reached its steady state) ...
  int64_t used = 0, limit = 0;
  renderer->FrameCache()->Usage(used, limit);
  EXPECT_GT(mostFrameBytes, limit - 2 * int64_t{kLongW} * kLongH * 4);
  // ... the memory held since frame 30 grew by no more than the caches
  // may hold (each cache is given at least 100 MiB, so with this budget
  // that is the sum of their limits, not the budget) ...
  EXPECT_LT(heapAt300 - heapAt30, limits) << heapAt30 << " -> " << heapAt300;
  // ... and, the caches full, it stays level: 50 frames once added 50
  // frames' copies (about 58 MB here).
  EXPECT_LT(heapAt300 - heapAt250, 8 * lumo::kMiB) << heapAt250 << " -> " << heapAt300;
  pendrel::test::ResetGLState();
}

}  // namespace
