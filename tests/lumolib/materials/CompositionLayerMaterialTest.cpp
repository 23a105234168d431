/*
 * Tests CompositionLayerMaterial against a real renderer and resource manager built by
 * CompositionMaterialFixture. Each test builds a fixture, changes the renderer settings or the
 * composition, then calls Make and checks the material's size, scene, cameras, proxy list and map
 * caches. The fixture's manager splits a 1000 MiB budget among its registered caches, so the
 * caches test checks the part each map cache gets and that destroying the material takes its
 * caches out of the manager. The factory test builds its material through
 * CreateCompositionMaterial rather than the constructor.
 */
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/trace/Timer.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using project::testing::ProjectBuilder;

// The manager's own cache: counts nothing, takes any limit.
class CompositionMaterialOwnCache : public lumo::AbstractResourceCache {
 public:
  void Clear() override {}
};

// A renderer whose resource manager recomputes the limits at every call (its
// clock moves two seconds per reading), so that every registered cache gets
// a limit, and a cache left registered after it is gone is read after free.
struct CompositionMaterialFixture {
  ProjectBuilder builder;
  // The tests read back 640 and 360 as Width and Height, and 100 as LayerFrameCount in the factory
  // test.
  std::shared_ptr<project::CompositionAsset> composition = builder.Composition(L"Comp", 640, 360, 25.0, 100);
  std::atomic<int64_t> now{0};
  std::shared_ptr<lumo::ResourcePool> pool = std::make_shared<lumo::ResourcePool>(int64_t{64} << 20, 0, 16);
  std::shared_ptr<lumo::AbstractResourceCache> own = std::make_shared<CompositionMaterialOwnCache>();
  // With a 1000 MiB budget split over five registered caches, each map cache is expected to get
  // 200 MiB.
  std::shared_ptr<lumo::ResourceManager> manager = std::make_shared<lumo::ResourceManager>(
      int64_t{1000} << 20, own, pool,
      [this] { return now += 2 * zytl::trace::kCounterFrequency; });
  std::shared_ptr<lumo::Renderer> renderer = std::make_shared<lumo::Renderer>(manager, pool);

  CompositionMaterialFixture() {
    // The own cache is registered from the start, so once a material adds its four map caches the
    // budget is split five ways.
    manager->RegisterCache(own.get());
    // The scene map that BaseSceneAndCacheEntry reads through GetCanvasCache()->FindScene lives in
    // this canvas cache.
    renderer->SetCanvasCache(std::make_shared<lumo::CanvasCache>());
    // One solid layer with material properties gives each scene built from the composition exactly
    // one group, which several tests expect.
    auto solid = project::AssetLayer::Create(L"s", builder.Solid(L"s", 64, 32, {}), 0, 100);
    project::CreateLayerMaterialProperties(*solid->Properties());
    builder.Add(composition, solid);
  }
  // Builds the material for `frame` from the fixture's composition and project; withRenderer false
  // passes a null renderer, which the caches test uses to see which map caches exist without one.
  std::shared_ptr<lumo::CompositionLayerMaterial> Make(const zytl::ZyID& id, int32_t frame, bool withRenderer = true) {
    return std::make_shared<lumo::CompositionLayerMaterial>(
        id, composition, builder.Get(), frame, 0, 0, frame, frame, 100, 0, withRenderer ? renderer.get() : nullptr,
        nullptr, lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
  }
};

// A fixed nonzero ID: the proxy test shows that a zero ZyID asked for while a view camera is set
// skips the proxy, so this ID keeps the default path.
const zytl::ZyID kCompositionMaterialID = zytl::ZyID::FromString("5b0c1e2d-3f4a-4b5c-8d6e-7f8091a2b3c4");

// Returns only the limit half of Usage; the -1 start values make a cache that writes nothing show
// up as -1.
int64_t CompositionCacheLimit(lumo::AbstractResourceCache& cache) {
  int64_t used = -1, limit = -1;
  cache.Usage(used, limit);
  return limit;
}

TEST(CompositionLayerMaterialTest, ShadowMapSizeFollowsTheQuality) {
  // Shadow maps are capped by shadowMapSize 2048: quality 0 gives 512, 1 gives 1024, and 2 and 3
  // give 2048. Reflection maps are expected at a quarter of that, e.g. 128 at quality 0, even
  // though reflectionMapSize is set to 512.
  const int32_t expected[] = {512, 1024, 2048, 2048};
  for (int32_t quality = 0; quality < 4; ++quality) {
    SCOPED_TRACE(quality);
    // A fresh fixture for each quality, so no material or cache from the previous pass is reused.
    CompositionMaterialFixture f;
    f.renderer->Settings().qualityIndex = quality;
    f.renderer->Settings().shadowMapSize = 2048;
    f.renderer->Settings().reflectionMapSize = 512;
    auto material = f.Make(kCompositionMaterialID, 0);
    EXPECT_EQ(material->AlphaShadowMaps()->MapWidth(), expected[quality]);
    EXPECT_EQ(material->AlphaShadowMaps()->MapHeight(), expected[quality]);
    EXPECT_EQ(material->ReflectionMaps()->MapSize(), expected[quality] / 4);
  }
}

TEST(CompositionLayerMaterialTest, BaseSceneAndCacheEntry) {
  CompositionMaterialFixture f;
  // Set before Make so the material takes the ratio from the composition's settings when it is
  // built.
  f.composition->Settings().SetPixelAspectRatio(2.0);
  auto material = f.Make(kCompositionMaterialID, 7);
  EXPECT_EQ(material->Kind(), lumo::MaterialKind_Composition);
  EXPECT_EQ(material->Width(), 640);
  EXPECT_EQ(material->Height(), 360);
  EXPECT_DOUBLE_EQ(material->PixelAspect(), 2.0);
  EXPECT_EQ(material->Frame(), 7);
  ASSERT_TRUE(material->Scene());
  EXPECT_EQ(material->Scene()->GroupCount(), 1u);
  // No proxy was set on the composition, so there is no proxy list.
  EXPECT_FALSE(material->ProxyList());
  // The built tree is kept in the scene map under the material's key.
  const std::wstring key = lumo::CanvasCache::MakeKey(7, kCompositionMaterialID.ToWString(), kCompositionMaterialID,
                                                      f.renderer->Settings());
  EXPECT_EQ(f.renderer->GetCanvasCache()->FindScene(key), material->Scene());
  // A frame needs the renderer's surface (GL members).
  lumo::RenderLookupTables lookup({}, material->ReflectionMaps(), material->OcclusionMaps(), material->DepthMaps());
  EXPECT_THROW(material->RenderContent(nullptr, nullptr, nullptr, *f.renderer, 2, 1.0f, {}, lookup), std::logic_error);
  // The throw leaves the lookup tables still holding the material's depth maps; Destroy is what
  // releases them.
  EXPECT_EQ(lookup.depthMaps, material->DepthMaps());
  lookup.Destroy();
  EXPECT_FALSE(lookup.depthMaps);
}

TEST(CompositionLayerMaterialTest, CamerasWithoutACameraLayerAndAfterSetCamera) {
  CompositionMaterialFixture f;
  auto material = f.Make(kCompositionMaterialID, 0);
  // The composition holds only the solid layer, so there is no camera to follow.
  EXPECT_FALSE(material->GetCamera());
  EXPECT_FALSE(material->SceneCamera());
  EXPECT_FALSE(material->FollowsActiveCamera());

  // The camera layer shows up only in materials made afterwards, hence the second Make.
  f.builder.Add(f.composition, project::CameraLayer::Create(L"camera", 0, 100));
  auto withCamera = f.Make(kCompositionMaterialID, 0);
  ASSERT_TRUE(withCamera->GetCamera());
  EXPECT_TRUE(withCamera->FollowsActiveCamera());
  const auto own = withCamera->SceneCamera();
  auto other = std::make_shared<lumo::Camera>(32, 16, 1.0f, nullptr);
  // An explicit camera replaces the one in use, makes its 32x16 the material's size and stops
  // following the active camera, while SceneCamera keeps the composition's own camera.
  withCamera->SetCamera(other, 32, 16);
  EXPECT_EQ(withCamera->GetCamera(), other);
  EXPECT_EQ(withCamera->SceneCamera(), own);
  EXPECT_FALSE(withCamera->FollowsActiveCamera());
  EXPECT_EQ(withCamera->Width(), 32);
  // Updating to a frame returns to the scene camera and the composition's 640 width, undoing
  // SetCamera.
  withCamera->UpdateCameraAtFrame(3);
  EXPECT_NE(withCamera->GetCamera(), other);
  EXPECT_EQ(withCamera->GetCamera(), withCamera->SceneCamera());
  EXPECT_TRUE(withCamera->FollowsActiveCamera());
  EXPECT_EQ(withCamera->Width(), 640);
}

TEST(CompositionLayerMaterialTest, CachesRegisteredWhileTheMaterialLives) {
  CompositionMaterialFixture f;
  {
    auto material = f.Make(kCompositionMaterialID, 0);
    // Rebalanced while the material is alive: 1000 MiB over the own cache plus four map caches
    // gives 200 MiB each.
    f.manager->RebalanceCaches();
    // Five caches share the budget: each registered one got its part.
    EXPECT_EQ(CompositionCacheLimit(*material->OcclusionMaps()), int64_t{200} << 20);
    EXPECT_EQ(CompositionCacheLimit(*material->AlphaShadowMaps()), int64_t{200} << 20);
    EXPECT_EQ(CompositionCacheLimit(*material->ReflectionMaps()), int64_t{200} << 20);
    EXPECT_EQ(CompositionCacheLimit(*material->DepthMaps()), int64_t{200} << 20);
  }
  // Deregistered: the manager reads no cache that is gone (the sanitizer
  // would report it).
  f.manager->RebalanceCaches();

  // Without a renderer only occlusion maps are made, and the 100 MiB they report matches the
  // default limit of a new cache rather than a part of the 1000 MiB budget.
  auto alone = f.Make(kCompositionMaterialID, 0, false);
  EXPECT_TRUE(alone->OcclusionMaps());
  EXPECT_FALSE(alone->AlphaShadowMaps());
  EXPECT_FALSE(alone->ReflectionMaps());
  EXPECT_FALSE(alone->DepthMaps());
  EXPECT_EQ(CompositionCacheLimit(*alone->OcclusionMaps()), int64_t{100} << 20);
  // The scene is still built with no renderer.
  ASSERT_TRUE(alone->Scene());
  EXPECT_EQ(alone->Scene()->GroupCount(), 1u);
}

TEST(CompositionLayerMaterialTest, ProxyDrawsOneQuadUnlessAViewCameraAsksWithAZeroID) {
  CompositionMaterialFixture f;
  auto proxyVideo = f.builder.Media(L"proxy", 320, 180, 25.0, 100);
  // The proxy is used only when the composition has one and useProxies is on.
  f.composition->SetProxy(std::make_shared<project::AssetProxy>(proxyVideo));
  f.renderer->Settings().useProxies = true;
  auto material = f.Make(kCompositionMaterialID, 5);
  ASSERT_TRUE(material->ProxyList());
  EXPECT_EQ(material->ProxyList()->Material()->Kind(), lumo::MaterialKind_Video);
  EXPECT_EQ(material->ProxyList()->LayerID(), proxyVideo->ID());
  EXPECT_EQ(material->ProxyList()->Name(), L"0");
  EXPECT_EQ(material->ProxyList()->SecondName(), L"0" + proxyVideo->ID().ToWString());

  // With a view camera set, a request with the zero ID gets the full scene instead of the proxy,
  // while a nonzero ID still gets the proxy.
  f.renderer->Settings().viewCamera = std::make_shared<lumo::Camera>(32, 16, 1.0f, nullptr);
  auto viewRequest = f.Make(zytl::ZyID(), 5);
  EXPECT_FALSE(viewRequest->ProxyList());
  ASSERT_TRUE(viewRequest->Scene());
  EXPECT_EQ(viewRequest->Scene()->GroupCount(), 1u);
  auto named = f.Make(kCompositionMaterialID, 5);
  EXPECT_TRUE(named->ProxyList());
}

TEST(CompositionLayerMaterialTest, FactoryMakesCompositionMaterials) {
  CompositionMaterialFixture f;
  // Frame 8 at 25.0 fps is 0.32 s, which is expected back as CompositionTime 320; LayerFrameCount
  // is the composition's 100 frames.
  auto made = lumo::CreateCompositionMaterial(kCompositionMaterialID, f.composition, f.builder.Get(), 25.0, 8, 0,
                                              f.renderer.get(), nullptr, {});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Kind(), lumo::MaterialKind_Composition);
  EXPECT_EQ(made->CompositionTime(), 320);
  EXPECT_EQ(made->LayerFrameCount(), 100);
  // A 0x0 composition yields no material instead of throwing.
  auto empty = f.builder.Composition(L"Empty", 0, 0, 25.0, 10);
  EXPECT_FALSE(lumo::CreateCompositionMaterial(kCompositionMaterialID, empty, f.builder.Get(), 25.0, 0, 0,
                                               f.renderer.get(), nullptr, {}));
}

}  // namespace
