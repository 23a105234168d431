/*
 * Tests two material helpers. UseProxyMedia is expected to return true only when the asset is
 * non-null, its proxy carries video, the renderer is non-null and the renderer's settings turn
 * proxies on. ResetToOriginalSize is expected to restore a material's original size and pixel
 * aspect, rebuilding its post-filter sizes only when something differs.
 */
#include <memory>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/materials/UseProxyMedia.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/SolidAsset.h"
#include "tests/lumolib/materials/MaterialFixtures.h"

namespace {

using kavo::lumo::lib::UseProxyMedia;
using kavo::project::AssetProxy;

TEST(UseProxyMediaTest, OnlyAProxyWithVideoIsUsedAndOnlyWhenProxiesAreOn) {
  auto renderer = kavo::lumo::CreateLumoRenderer();
  auto asset = kavo::project::MediaAsset::Create(L"Clip", nullptr);
  // An 8 by 8 solid asset gives the proxy a picture, unlike the asset created without a stream
  // below.
  auto video = std::make_shared<kavo::project::SolidAsset>(zytl::ZyID(), L"Proxy", 8, 8,
                                                           kavo::project::KavoColor());
  auto silent = kavo::project::MediaAsset::Create(L"Audio only", nullptr);

  renderer->Settings().useProxies = true;
  EXPECT_FALSE(UseProxyMedia(asset, renderer.get()));  // no proxy
  asset->SetProxy(std::make_shared<AssetProxy>(silent));
  EXPECT_FALSE(UseProxyMedia(asset, renderer.get()));  // a proxy without video
  asset->SetProxy(std::make_shared<AssetProxy>(video));
  EXPECT_TRUE(UseProxyMedia(asset, renderer.get()));
  // A null renderer or a null asset yields false rather than being dereferenced.
  EXPECT_FALSE(UseProxyMedia(asset, nullptr));
  EXPECT_FALSE(UseProxyMedia(nullptr, renderer.get()));
  // Turning proxies off in the settings overrides a usable proxy.
  renderer->Settings().useProxies = false;
  EXPECT_FALSE(UseProxyMedia(asset, renderer.get()));
}

TEST(ResetToOriginalSizeTest, RecomputesTheEffectChainSizesOnlyWhenTheSizeDiffers) {
  auto renderer = kavo::lumo::CreateLumoRenderer();
  pendrel::test::TestMaterial material(1, 640, 360, 1.5f);
  const kavo::lumo::lib::Matrix4 identity;
  material.UpdateEffectChainSizes(*renderer, identity);
  // The sizes are held by pointer, so the comparisons below tell a rebuilt entry from the same one
  // by identity rather than by value.
  const auto before = material.PostFilterSizes();
  ASSERT_EQ(before.size(), 1u);

  material.ResetToOriginalSize(*renderer, identity);
  EXPECT_EQ(material.PostFilterSizes().front(), before.front());  // not rebuilt

  // Size and pixel aspect both leave the original 640 by 360 at 1.5, so the reset has to restore
  // them and rebuild the chain.
  material.SetSize(100, 50);
  material.SetPixelAspect(1.0);
  material.ResetToOriginalSize(*renderer, identity);
  EXPECT_EQ(material.Width(), 640);
  EXPECT_EQ(material.Height(), 360);
  EXPECT_DOUBLE_EQ(material.PixelAspect(), 1.5);
  ASSERT_EQ(material.PostFilterSizes().size(), 1u);
  EXPECT_NE(material.PostFilterSizes().front(), before.front());
  EXPECT_EQ(material.PostFilterSizes().front()->Width, 640);
}

}  // namespace
