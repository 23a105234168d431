/*
 * Tests how materials are built from project layers. The tests check which material class and size
 * each layer and asset yields, and how the source frame follows speed, in-point, media length and
 * proxies. They also cover mipmap selection, offline media with and without proxies,
 * nested-composition frame scaling, millisecond conversion, and the MediaFrameStatus table.
 * FactoryScene holds a fresh project with a 25 fps composition and a renderer. Layer adds an asset
 * layer with a static speed, and Make builds that layer's material at one frame, with or without
 * the renderer.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include "modules/lumo/lumolib/materials/ImageLayerMaterial.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialFactory.h"
#include "modules/lumo/lumolib/materials/MediaFrameStatus.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/VideoLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextTokenFormat.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using project::testing::ProjectBuilder;

// A 1920 x 1080 composition at 25 frames per second in a fresh project.
struct FactoryScene {
  ProjectBuilder builder;
  // At 25 frames per second each composition frame lasts 40 ms, which the CompositionTime and
  // millisecond expectations depend on.
  std::shared_ptr<project::CompositionAsset> composition = builder.Composition(L"Main", 1920, 1080, 25.0, 500);
  std::shared_ptr<lumo::Renderer> renderer = kavo::lumo::CreateLumoRenderer();

  std::shared_ptr<project::AssetLayer> Layer(const std::shared_ptr<project::AbstractAsset>& asset, int start,
                                             int end, int inPoint, double speed) {
    auto layer = project::AssetLayer::Create(L"layer", asset, start, end, inPoint);
    // Speed is stored as a double; AssetLayerSpeed reads it with boost::get and throws bad_get for
    // any other type.
    layer->Properties()->SetStaticValue("speed", speed);
    builder.Add(composition, layer);
    return layer;
  }

  std::shared_ptr<lumo::AbstractMaterial> Make(const std::shared_ptr<project::AbstractLayer>& layer, int frame,
                                               bool withRenderer = true) {
    // Passing no renderer changes the outcome: an offline video then yields a 0 × 0 material
    // instead of none.
    return lumo::CreateLayerMaterial(composition, layer, builder.Get(), 25.0, frame, frame, frame, 0,
                                     withRenderer ? renderer.get() : nullptr, nullptr, {}, 0);
  }
};

// Expected frames fit (in-point + frames into the layer) × speed, truncated and clamped to the
// media's frames. For example, (10 + 5) × 2 = 30, 199 × 0.5 = 99.5 gives 99, and 260 × 0.5 = 130
// clamps to 99. With a proxy in use, 150 × 0.5 = 75 clamps to 59, the proxy's last frame.
TEST(MaterialFactoryTest, SourceFramesFollowSpeedAndStayInsideTheMedia) {
  struct Case {
    const char* what;
    double speed;
    int inPoint, start, frame, mediaFrames;
    int proxyFrames;  // 0: no proxy
    int expected;
  } const cases[] = {
      {"speed 2, in-point 10, 5 frames in", 2.0, 10, 0, 5, 1000, 0, 30},
      {"speed 0.5 inside", 0.5, 0, 0, 150, 100, 0, 75},
      {"speed 0.5 at the last frame", 0.5, 0, 0, 199, 100, 0, 99},
      {"speed 0.5 past the media", 0.5, 0, 0, 260, 100, 0, 99},
      {"before the layer's start", 1.0, 0, 10, 3, 100, 0, 0},
      {"speed 0 holds", 0.0, 10, 0, 50, 100, 0, 0},
      {"negative speed", -1.0, 0, 0, 5, 100, 0, 0},
      {"proxy bounds by its own frames", 0.5, 0, 0, 150, 100, 60, 59},
      {"proxy at speed 0", 0.0, 10, 0, 50, 100, 60, 0},
      {"proxy at speed 2", 2.0, 0, 0, 20, 100, 60, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FactoryScene scene;
    auto media = scene.builder.Media(L"clip", 64, 32, 25.0, c.mediaFrames);
    if (c.proxyFrames > 0) {
      media->SetProxy(std::make_shared<project::AssetProxy>(
          project::MediaAsset::Create(L"proxy", std::make_shared<project::MediaVideoStream>(32, 16, c.proxyFrames, 25.0))));
      scene.renderer->Settings().useProxies = true;
    }
    // The end is 400, so LayerFrameCount is 400 minus the start.
    auto layer = scene.Layer(media, c.start, 400, c.inPoint, c.speed);
    auto material = std::dynamic_pointer_cast<lumo::VideoLayerMaterial>(scene.Make(layer, c.frame));
    ASSERT_TRUE(material);
    EXPECT_EQ(material->SourceFrame(), c.expected);
    EXPECT_EQ(material->LayerFrame(), c.frame - c.start);
    EXPECT_EQ(material->CompositionFrame(), c.frame);
    // Composition time is 40 ms per frame at 25 fps.
    EXPECT_EQ(material->CompositionTime(), c.frame * 40);
    EXPECT_EQ(material->LayerFrameCount(), 400 - c.start);
    EXPECT_EQ(material->MaterialID(), layer->ID());
  }
}

TEST(MaterialFactoryTest, MaxLengthCountsTheMediaAtTheLayersSpeed) {
  FactoryScene scene;
  auto media = scene.builder.Media(L"clip", 64, 32, 25.0, 100);
  auto layer = scene.Layer(media, 0, 400, 0, 0.5);
  // 100 frames at speed 0.5 last 200 frames at 25 fps and 400 at 50 fps; speed 0, a still image,
  // and passing true for the last argument all give -1.
  EXPECT_EQ(layer->MaxLength(scene.builder.Get()->Assets(), 25.0, false), 200);
  EXPECT_EQ(layer->MaxLength(scene.builder.Get()->Assets(), 50.0, false), 400);
  EXPECT_EQ(layer->MaxLength(scene.builder.Get()->Assets(), 25.0, true), -1);
  layer->Properties()->SetStaticValue("speed", 0.0);
  EXPECT_EQ(layer->MaxLength(scene.builder.Get()->Assets(), 25.0, false), -1);
  auto still = scene.Layer(scene.builder.Image(L"still", 8, 8), 0, 10, 0, 1.0);
  EXPECT_EQ(still->MaxLength(scene.builder.Get()->Assets(), 25.0, false), -1);
}

// The expected frames fit frame × nested rate / outer rate, truncated toward zero: 10 × 24 / 48 =
// 5, and −9 × 24 / 48 = −4.5 gives −4. An outer rate of 0 or NaN leaves the frame unchanged.
TEST(MaterialFactoryTest, NestedCompositionFramesScaleByTheRates) {
  struct Case {
    int frame;
    double nested, outer;
    int expected;
  } const cases[] = {{10, 24.0, 48.0, 5},  {10, 48.0, 24.0, 20}, {10, 25.0, 25.0, 10},
                     {10, 25.0, 0.0, 10},  {7, 30.0, std::numeric_limits<double>::quiet_NaN(), 7},
                     {-9, 24.0, 48.0, -4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(lumo::NestedCompositionFrame(c.frame, c.nested, c.outer), c.expected);
  }
}

// Mipmaps are expected only when the layer is shrunk below 100 %, set as a 3D plane, or shows
// pixels narrower than square; 150 % does not need them.
TEST(MaterialFactoryTest, MipmapsForShrunkOrThreeDimensionalLayers) {
  struct Case {
    const char* what;
    double scale;
    int dimension;
    double assetAspect;
    bool expected;
  } const cases[] = {
      {"100 %", 1.0, project::DimensionFlat, 1.0, false},
      {"50 %", 0.5, project::DimensionFlat, 1.0, true},
      {"150 %", 1.5, project::DimensionFlat, 1.0, false},
      {"100 % as a plane", 1.0, project::DimensionPlane3D, 1.0, true},
      {"100 % of narrow pixels", 1.0, project::DimensionFlat, 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FactoryScene scene;
    auto image = scene.builder.Image(L"still", 64, 32);
    image->SetPixelAspectRatio(c.assetAspect);
    auto layer = scene.Layer(image, 0, 100, 0, 1.0);
    project::testing::Place(*layer, project::Point3D(100.0f, 50.0f, 0.0f), c.scale, 0.3f);
    layer->SetDimensionMode(c.dimension);
    auto material = scene.Make(layer, 12);
    ASSERT_TRUE(std::dynamic_pointer_cast<lumo::ImageLayerMaterial>(material));
    EXPECT_EQ(material->GenerateMipmaps(), c.expected);
    // The material's pixel aspect is the image asset's own.
    EXPECT_FLOAT_EQ(static_cast<float>(material->PixelAspect()), static_cast<float>(c.assetAspect));
  }
}

TEST(MaterialFactoryTest, MaterialClassFollowsLayerTypeAndAssetKind) {
  FactoryScene scene;
  auto& b = scene.builder;
  auto solidAsset = b.Solid(L"red", 30, 20, project::KavoColor(1.0f, 0.0f, 0.0f, 1.0f));
  solidAsset->SetPixelAspectRatio(2.0);
  auto nested = b.Composition(L"Nested", 320, 240, 25.0, 100);
  auto words = project::TextBox::FromText(L"Hi", project::TextTokenFormat::Create(20));
  struct Case {
    const char* what;
    std::shared_ptr<project::AbstractLayer> layer;
    // Camera, model and 3D effect layers give no material at all.
    int kind;  // -1: no material
    int width, height;
  } const cases[] = {
      {"media", scene.Layer(b.Media(L"clip", 64, 32, 25.0, 100), 0, 100, 0, 1.0), lumo::MaterialKind_Video, 64, 32},
      {"image", scene.Layer(b.Image(L"still", 48, 24), 0, 100, 0, 1.0), lumo::MaterialKind_Image, 48, 24},
      {"solid", scene.Layer(solidAsset, 0, 100, 0, 1.0), lumo::MaterialKind_Solid, 30, 20},
      {"composition", scene.Layer(nested, 0, 100, 0, 1.0), lumo::MaterialKind_Composition, 320, 240},
      {"text", b.Add(scene.composition, project::TextLayer::Create(L"w", 0, 100, words)), lumo::MaterialKind_TextBox,
       static_cast<int>(words->Width()), static_cast<int>(words->Height())},
      {"grade", b.Add(scene.composition, project::GradeLayer::Create(L"g", 0, 100, 50, 50)), lumo::MaterialKind_Grade, 50, 50},
      {"camera", b.Add(scene.composition, project::CameraLayer::Create(L"c", 0, 100)), -1, 0, 0},
      {"model", b.Add(scene.composition, project::Model3DLayer::Create(L"m", 0, 100)), -1, 0, 0},
      {"effect 3D", b.Add(scene.composition, project::Effect3DLayer::Create(L"e", 0, 100)), -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto material = scene.Make(c.layer, 10);
    if (c.kind < 0) {
      EXPECT_FALSE(material);
      continue;
    }
    ASSERT_TRUE(material);
    EXPECT_EQ(material->Kind(), c.kind);
    if (c.kind == lumo::MaterialKind_TextBox) {
      // A text's size is that of its lines as the renderer's font lays them
      // out, which the factory has just done.
      EXPECT_TRUE(words->HasLaidOutBounds());
      EXPECT_EQ(material->Width(), static_cast<int>(words->Width()));
      EXPECT_EQ(material->Height(), static_cast<int>(words->Height()));
    } else {
      EXPECT_EQ(material->Width(), c.width);
      EXPECT_EQ(material->Height(), c.height);
    }
    // Every material that is made has masks and no proxy material.
    ASSERT_TRUE(material->Masks());
    EXPECT_FALSE(material->ProxyMaterial());
  }
  auto solid = std::dynamic_pointer_cast<lumo::SolidLayerMaterial>(scene.Make(cases[2].layer, 10));
  ASSERT_TRUE(solid);
  EXPECT_DOUBLE_EQ(solid->PixelAspect(), 2.0);
  // Changing the asset after the material was made changes the colour the material reports, so the
  // colour is read from the asset, not copied.
  solidAsset->SetColor(project::KavoColor(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(solid->Color().G(false), 1.0f);
}

TEST(MaterialFactoryTest, OfflineVideoAndProxies) {
  FactoryScene scene;
  auto media = scene.builder.Media(L"clip", 64, 32, 25.0, 100);
  media->SetMediaAvailable(false);
  auto layer = scene.Layer(media, 0, 200, 0, 1.0);
  // Proxies off: an offline video gives no material (without a renderer, one of 0 x 0).
  EXPECT_FALSE(scene.Make(layer, 10));
  // Without a renderer the factory still returns a material, but with width 0.
  auto bare = scene.Make(layer, 10, false);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Width(), 0);
  auto proxyMedia = project::MediaAsset::Create(L"proxy", std::make_shared<project::MediaVideoStream>(32, 16, 50, 25.0));
  proxyMedia->VideoStream()->SetAspectRatio(1.5);
  media->SetProxy(std::make_shared<project::AssetProxy>(proxyMedia));
  EXPECT_FALSE(scene.Make(layer, 10));  // a proxy, but proxies are off
  scene.renderer->Settings().useProxies = true;
  // With proxies on, the proxy's 32-pixel width and 1.5 aspect replace the offline media's 64
  // pixels.
  auto material = std::dynamic_pointer_cast<lumo::VideoLayerMaterial>(scene.Make(layer, 10));
  ASSERT_TRUE(material);
  EXPECT_EQ(material->Width(), 32);
  EXPECT_FLOAT_EQ(static_cast<float>(material->PixelAspect()), 1.5f);
  auto proxy = std::dynamic_pointer_cast<lumo::VideoLayerMaterial>(material->ProxyMaterial());
  ASSERT_TRUE(proxy);
  // The proxy material takes the media's ID, not the proxy asset's, and starts at frame 10 with
  // cache mode 0 and no proxy of its own.
  EXPECT_EQ(proxy->MaterialID(), media->ID());
  EXPECT_EQ(proxy->SourceFrame(), 10);
  EXPECT_EQ(proxy->CacheMode(), 0);
  EXPECT_EQ(proxy->Width(), 32);
  EXPECT_FALSE(proxy->ProxyMaterial());
  // The proxy's media ends before the frame asked for directly.
  auto outside = lumo::CreateProxyMaterial(media, scene.builder.Get(), 25.0, 70, 70, 70, 200, 0, scene.renderer.get(),
                                           nullptr, nullptr, {}, {}, false);
  auto invalid = std::dynamic_pointer_cast<lumo::InvalidLayerMaterial>(outside);
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->Reason(), lumo::InvalidLayerReason_OutsideMedia);
  EXPECT_TRUE(invalid->Message().empty());
  // With proxies off, even a frame inside the proxy gives no material.
  scene.renderer->Settings().useProxies = false;
  EXPECT_FALSE(lumo::CreateProxyMaterial(media, scene.builder.Get(), 25.0, 10, 10, 10, 200, 0, scene.renderer.get(),
                                         nullptr, nullptr, {}, {}, false));
}

TEST(MaterialFactoryTest, CompositionOfNoSizeGivesNoMaterial) {
  FactoryScene scene;
  auto empty = scene.builder.Composition(L"Empty", 0, 0, 25.0, 10);
  // A composition of zero width and height gives no material.
  EXPECT_FALSE(lumo::CreateCompositionMaterial(zytl::ZyID(), empty, scene.builder.Get(), 25.0, 0, 0,
                                               scene.renderer.get(), nullptr, {}));
}

TEST(MaterialFactoryTest, MillisecondsAndSpeed) {
  FactoryScene scene;
  auto layer = scene.Layer(scene.builder.Image(L"still", 8, 8), 0, 10, 0, 1.0);
  // Frame 3 at 25 fps is 3 × 40 = 120 ms; a layer without an asset gives 0.
  EXPECT_EQ(lumo::FrameToCompositionMs(3, *layer, *scene.builder.Get()), 120);
  auto loose = project::AssetLayer::Create(L"loose", nullptr, 0, 10);
  EXPECT_EQ(lumo::FrameToCompositionMs(3, *loose, *scene.builder.Get()), 0);
  // A fresh property set without a stored speed reads as speed 1.0.
  EXPECT_DOUBLE_EQ(lumo::AssetLayerSpeed(*loose->Properties()), 1.0);
  project::PropertyManager wrong;
  wrong.CreateProperty("speed", 2);
  // The speed is created as an int here, so reading it as a double throws.
  EXPECT_THROW(lumo::AssetLayerSpeed(wrong), boost::bad_get);
}

TEST(MediaFrameStatusTest, Table) {
  ProjectBuilder b;
  auto composition = b.Composition(L"Main", 1920, 1080, 25.0, 500);
  auto media = b.Media(L"clip", 64, 32, 25.0, 100);
  auto nested = b.Composition(L"Nested", 64, 32, 25.0, 50);
  auto audio = b.AudioOnly(L"music");
  auto image = b.Image(L"still", 8, 8);
  const auto layerOf = [&](int start, int end, int inPoint, double speed) {
    auto layer = project::AssetLayer::Create(L"layer", media, start, end, inPoint);
    layer->Properties()->SetStaticValue("speed", speed);
    b.Add(composition, layer);
    return layer;
  };
  // All layers start at frame 10; with in-point 0, composition frames 10–109 map to media frames
  // 0–99.
  auto plain = layerOf(10, 200, 0, 1.0);
  auto frozen = layerOf(10, 200, 0, 0.0);
  auto early = layerOf(10, 200, -3, 1.0);
  auto shortTrim = layerOf(10, 60, 0, 1.0);
  // With in-point −10 the media is shown from composition frame 20 to 119, and with +10 frame 99
  // maps to the media's last frame.
  auto later = layerOf(10, 200, -10, 1.0);   // the media starts ten frames into the layer
  auto sooner = layerOf(10, 200, 10, 1.0);   // the layer starts ten frames into the media
  struct Case {
    const char* what;
    std::shared_ptr<project::AbstractAsset> asset;
    std::shared_ptr<project::AbstractLayer> layer;
    double rate;
    int frame;
    bool tolerance;
    int expected;
  } const cases[] = {
      {"no asset", nullptr, nullptr, 25.0, 0, false, 0},
      {"audio only", audio, nullptr, 25.0, 0, false, 0},
      {"image", image, nullptr, 25.0, 5000, false, 3},
      {"first frame", media, nullptr, 25.0, 0, false, 3},
      {"last frame", media, nullptr, 25.0, 99, false, 3},
      {"one past", media, nullptr, 25.0, 100, false, 1},
      {"before", media, nullptr, 25.0, -1, false, 1},
      {"no layer, tolerance never applies", media, nullptr, 25.0, 100, true, 1},
      {"double rate", media, nullptr, 50.0, 199, false, 3},
      {"composition at double rate", nested, nullptr, 50.0, 99, false, 3},
      {"composition one past", nested, nullptr, 50.0, 100, false, 1},
      {"layer start", media, plain, 25.0, 10, false, 3},
      {"layer last media frame", media, plain, 25.0, 109, false, 3},
      {"layer one past the media", media, plain, 25.0, 110, false, 1},
      {"unlimited layer", media, frozen, 25.0, 5000, false, 3},
      {"before the layer", media, plain, 25.0, 5, false, 1},
      {"before the layer, tolerated", media, plain, 25.0, 5, true, 3},
      {"before the layer, negative in-point", media, early, 25.0, 5, true, 1},
      {"past, trimmed span inside", media, shortTrim, 25.0, 160, true, 3},
      {"past, trimmed span beyond", media, plain, 25.0, 160, true, 1},
      // The same media either way: transparent before its first frame and
      // after its last, every frame between shown.
      {"offset -10, layer start", media, later, 25.0, 10, false, 1},
      {"offset -10, before the media", media, later, 25.0, 19, false, 1},
      {"offset -10, first media frame", media, later, 25.0, 20, false, 3},
      {"offset -10, last media frame", media, later, 25.0, 119, false, 3},
      {"offset -10, one past", media, later, 25.0, 120, false, 1},
      {"offset +10, layer start", media, sooner, 25.0, 10, false, 3},
      {"offset +10, last media frame", media, sooner, 25.0, 99, false, 3},
      {"offset +10, one past", media, sooner, 25.0, 100, false, 1},
      {"offset +10, double rate", media, sooner, 50.0, 199, false, 3},
      {"offset +10, double rate, one past", media, sooner, 50.0, 200, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lumo::MediaFrameStatus(*b.Get(), c.asset, c.layer.get(), c.rate, c.frame, c.tolerance), c.expected);
  }
}

}  // namespace
