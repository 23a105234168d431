// Caches that share the canvas-map base keep to their limit frame after
// frame: the least recently used maps go first, a map held by the frame
// being drawn stays, and a map larger than the whole limit is not kept.
#include <functional>

#include "tests/lumolib/materials/CompositionFrameFixtures.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

// 512 x 512 RGBA: one MiB a map, so that limits in MiB count maps.
constexpr int kMapSide = 512;
constexpr int64_t kMapBytes = int64_t{kMapSide} * kMapSide * 4;
static_assert(kMapBytes == lumo::kMiB, "one map a MiB");

std::shared_ptr<lumo::Canvas> LimitMap(lumo::Renderer& renderer, int side = kMapSide) {
  return lumo::MakePooledCanvas(renderer.GetResourcePool().get(), side, side, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA,
                                GL_UNSIGNED_BYTE);
}

int64_t UsedBytes(lumo::AbstractResourceCache& cache) {
  int64_t used = -1, limit = -1;
  cache.Usage(used, limit);
  return used;
}

std::wstring MapKey(int i) { return L"map" + std::to_wstring(i); }

struct MapCacheKind {
  const char* name;
  std::function<std::shared_ptr<lumo::CanvasMapCache>()> make;
};

const MapCacheKind kMapCacheKinds[] = {
    {"frame cache", [] { return std::make_shared<lumo::CompositionFrameCache>(); }},
    {"ambient-occlusion maps", [] { return std::make_shared<lumo::AmbientOcclusionMapCache>(); }},
};

// N maps' worth of limit, 3N stored one after the other: the bytes never
// pass the limit, the newest N are found, the older ones are gone; a map
// the draw holds survives however many come after it.
TEST(CacheLimitsTest, MapCachesKeepTheNewestWithinTheirLimit) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 64);
  for (const MapCacheKind& kind : kMapCacheKinds) {
    for (const int n : {1, 2, 5}) {
      for (const bool holdFirst : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + ", limit of " + std::to_string(n) + " maps" +
                     (holdFirst ? ", the first held" : ""));
        if (holdFirst && n == 1) continue;  // the held map fills the limit
        auto cache = kind.make();
        cache->SetLimit(n);
        std::shared_ptr<lumo::Canvas> held;
        for (int i = 0; i < 3 * n; ++i) {
          EXPECT_TRUE(cache->StoreMap(MapKey(i), LimitMap(*renderer))) << i;
          if (i == 0 && holdFirst) held = cache->FindMap(MapKey(0));
          EXPECT_LE(UsedBytes(*cache), n * kMapBytes) << i;
        }
        EXPECT_EQ(UsedBytes(*cache), n * kMapBytes);
        EXPECT_EQ(cache->MapCount(), static_cast<size_t>(n));
        const int kept = holdFirst ? n - 1 : n;
        for (int i = 0; i < 3 * n; ++i) {
          const bool newest = i >= 3 * n - kept;
          EXPECT_EQ(cache->FindMap(MapKey(i)) != nullptr, newest || (holdFirst && i == 0)) << i;
        }
        if (holdFirst) {
          EXPECT_EQ(cache->FindMap(MapKey(0)), held);
        }
      }
    }
  }
  pendrel::test::ResetGLState();
}

// A hit makes a map the most recent one; a map larger than the whole limit
// is not kept and leaves the others alone; with every map held there is no
// room, and the new one is not kept either.
TEST(CacheLimitsTest, MapCachesOrderByUseAndRefuseWhatCannotFit) {
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 64);
  for (const MapCacheKind& kind : kMapCacheKinds) {
    SCOPED_TRACE(kind.name);
    auto cache = kind.make();
    cache->SetLimit(2);
    ASSERT_TRUE(cache->StoreMap(MapKey(0), LimitMap(*renderer)));
    ASSERT_TRUE(cache->StoreMap(MapKey(1), LimitMap(*renderer)));
    ASSERT_TRUE(cache->FindMap(MapKey(0)));  // now 1 is the oldest
    ASSERT_TRUE(cache->StoreMap(MapKey(2), LimitMap(*renderer)));
    EXPECT_TRUE(cache->FindMap(MapKey(0)));
    EXPECT_FALSE(cache->FindMap(MapKey(1)));

    const auto huge = LimitMap(*renderer, 2 * kMapSide);  // 4 MiB
    EXPECT_FALSE(cache->StoreMap(MapKey(3), huge));
    EXPECT_FALSE(cache->FindMap(MapKey(3)));
    EXPECT_TRUE(cache->FindMap(MapKey(0)));
    EXPECT_TRUE(cache->FindMap(MapKey(2)));
    EXPECT_EQ(UsedBytes(*cache), 2 * kMapBytes);

    auto a = cache->FindMap(MapKey(0));
    auto b = cache->FindMap(MapKey(2));
    EXPECT_FALSE(cache->StoreMap(MapKey(4), LimitMap(*renderer)));
    EXPECT_FALSE(cache->FindMap(MapKey(4)));
    EXPECT_EQ(UsedBytes(*cache), 2 * kMapBytes);
    EXPECT_EQ(cache->FindMap(MapKey(0)), a);

    // Let go, they make room; a lowered limit counts from the next store.
    const std::weak_ptr<lumo::Canvas> wasA = a, wasB = b;
    a.reset();
    b.reset();
    cache->SetLimit(1);
    EXPECT_EQ(UsedBytes(*cache), 2 * kMapBytes);
    EXPECT_TRUE(cache->StoreMap(MapKey(5), LimitMap(*renderer)));
    EXPECT_TRUE(cache->FindMap(MapKey(5)));
    EXPECT_FALSE(cache->FindMap(MapKey(0)));
    EXPECT_FALSE(cache->FindMap(MapKey(2)));
    EXPECT_EQ(UsedBytes(*cache), kMapBytes);
    EXPECT_TRUE(wasA.expired());
    EXPECT_TRUE(wasB.expired());
  }
  pendrel::test::ResetGLState();
}

// The frame cache through its own store, frame after frame as a long run
// draws them: the newest frames of a limit's worth are served, the older
// ones are drawn again; the frame on screen (held) stays; with a limit below
// one frame nothing is copied.
TEST(CacheLimitsTest, FrameCacheKeepsTheNewestFramesOfItsLimit) {
  auto renderer = MakeFrameRenderer();
  auto frames = std::make_shared<lumo::CompositionFrameCache>();  // limited by this test only
  renderer->SetFrameCache(frames);
  project::testing::ProjectBuilder builder;
  renderer->SetProject(builder.Get());
  auto composition = builder.Composition(L"C", 32, 16, 25.0, 1000);
  auto material = std::make_shared<lumo::CompositionLayerMaterial>(
      project::NewObjectID(), composition, builder.Get(), 0, 0, 0, 0, 0, 1000, 0, renderer.get(), nullptr,
      lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  const auto list = ShowingList(material);
  renderer->Surface()->Bind();

  frames->Store(0, *renderer, list, 2);
  std::shared_ptr<lumo::Canvas> onScreen = frames->Find(0, *renderer, list, 2);
  ASSERT_TRUE(onScreen);
  const int64_t frameBytes = UsedBytes(*frames);
  ASSERT_GT(frameBytes, 0);
  const int perLimit = static_cast<int>(lumo::kMiB / frameBytes);
  frames->SetLimit(1);
  for (int frame = 1; frame < 3 * perLimit; ++frame) {
    frames->Store(frame, *renderer, list, 2);
    ASSERT_LE(UsedBytes(*frames), lumo::kMiB) << frame;
  }
  EXPECT_EQ(frames->Find(0, *renderer, list, 2), onScreen);
  for (int frame = 1; frame < 3 * perLimit; ++frame)
    EXPECT_EQ(frames->Find(frame, *renderer, list, 2) != nullptr, frame >= 2 * perLimit + 1) << frame;

  frames->Clear();
  frames->SetLimit(0);
  frames->Store(5, *renderer, list, 2);
  EXPECT_FALSE(frames->Find(5, *renderer, list, 2));
  EXPECT_EQ(UsedBytes(*frames), 0);
  EXPECT_EQ(frames->MapCount(), 0u);
  renderer->Surface()->Unbind(false);
  pendrel::test::ResetGLState();
}

}  // namespace
