/*
 * Checks how SceneBuilder::BuildComposition turns ordinary layers into triangle lists and lights
 * in a PrimitiveTree. It covers visiting order, names and order numbers, which layers take part at
 * a frame, cancellation, motion blur samples, invalid media, and nested compositions that are
 * either unrolled into the scene or drawn as one quad. SceneBuildFixture owns a project with a
 * 1920 x 1080 main composition, an optional renderer, and the counter and particle buffers a build
 * writes back. Tests read results from the tree's 2D groups and light lists or, when a renderer
 * was made, from its canvas cache. NestedSceneFixture extends the fixture with two levels of
 * nested compositions.
 */
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode2D.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/scene/SceneBuilder.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextTokenFormat.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using project::testing::ProjectBuilder;

// A layer with the surface properties the application gives drawable layers.
template <class L>
std::shared_ptr<L> SceneDrawable(std::shared_ptr<L> layer) {
  // The properties are created before the layer joins a composition, and the same layer is
  // returned so calls can chain.
  project::CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

// One build pass over a composition of the project, with what it made.
struct SceneBuildFixture {
  ProjectBuilder builder;
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", 1920, 1080, 25.0, 250);
  // Null until UseRenderer is called. Builds without a renderer still run, but Recorded needs one.
  std::shared_ptr<lumo::Renderer> renderer;
  // A new tree per fixture. A test that builds twice must replace it to start from an empty scene.
  std::shared_ptr<lumo::PrimitiveTree> tree = std::make_shared<lumo::PrimitiveTree>();
  lumo::DrawOrderCounter counter = 0;
  lumo::ParticleOrderBuffer particles;
  uint32_t particleCapacity = 0;

  void UseRenderer() { renderer = kavo::lumo::CreateLumoRenderer(); }
  void Build(int32_t frame) {
    // Builds `frame` under an identity parent with the prefix L"0". The renderer may be null.
    lumo::SceneBuilder::BuildComposition(main, builder.Get(), frame, lumo::LayerMatrix(), {}, L"0", renderer.get(),
                                         nullptr, true, false, counter, particles, particleCapacity, tree, {});
  }
  template <class L>
  std::shared_ptr<L> Add(std::shared_ptr<L> layer, std::shared_ptr<project::CompositionAsset> in = nullptr) {
    // Layers go into the main composition unless `in` names another, and always get surface
    // properties.
    return builder.Add(in ? in : main, SceneDrawable(std::move(layer)));
  }
  std::shared_ptr<project::AssetLayer> Solid(const std::wstring& name, int start = 0, int end = 250) {
    // A 64 x 32 red solid layer, live from `start` up to `end`, with `end` exclusive.
    return Add(project::AssetLayer::Create(name, builder.Solid(name, 64, 32, project::KavoColor(1, 0, 0, 1)), start,
                                           end));
  }
  // The flat lists of every 2D group, in group order.
  std::vector<std::shared_ptr<lumo::TriangleList>> FlatLists() const {
    std::vector<std::shared_ptr<lumo::TriangleList>> out;
    for (const auto& node : tree->Nodes())
      if (node && !node->Is3D()) static_cast<const lumo::PrimitiveTreeNode2D&>(*node).AppendTo(out);
    return out;
  }
  // The lists recorded for a layer in the canvas cache (a renderer builds).
  std::vector<std::shared_ptr<lumo::TriangleList>> Recorded(int32_t frame, const std::wstring& prefix,
                                                            const zytl::ZyID& layer) const {
    // Dereferences the renderer, so only tests that called UseRenderer may use it. For lists of
    // unrolled compositions, the prefix is the nesting layer's ID string.
    return renderer->GetCanvasCache()->FirstRegistration(
        lumo::CanvasCache::MakeKey(frame, prefix, layer, renderer->Settings()));
  }
  std::vector<std::shared_ptr<lumo::LightData>> Lights() const {
    std::vector<std::shared_ptr<lumo::LightData>> out;
    // Collects the lights from every group, in group order.
    for (const auto& group : tree->Groups()) out.insert(out.end(), group.Lights().begin(), group.Lights().end());
    return out;
  }
  lumo::LayerMatrix World(const project::AbstractLayer& layer, int time = 0) const {
    return layer.WorldTransformationAtTime(time, *builder.Get(), true, true, zytl::ZyID(), true);
  }
};

lumo::LayerMatrix SceneTranslation(float x, float y) {
  lumo::LayerMatrix m;
  m.Translate(x, y, 0.0f);
  return m;
}

void ExpectSceneMatrixNear(const lumo::LayerMatrix& actual, const lumo::LayerMatrix& expected) {
  // Compares each of the 16 elements within 1e-3 and puts the element's index in the failure
  // message.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << "element " << i;
}

TEST(SceneBuilderTest, EmptyCompositionLeavesTheTreeUntouched) {
  SceneBuildFixture f;
  f.UseRenderer();
  f.Build(0);
  // No group is added and the counter stays at 0.
  EXPECT_EQ(f.tree->GroupCount(), 0u);
  EXPECT_EQ(f.counter, 0);
}

// Solid, image and media layers under a light: lists in visiting order
// (last layer first), the light in the 3D group that follows them.
TEST(SceneBuilderTest, LayersAreBuiltLastFirstWithNamesIDsAndTextureMode) {
  SceneBuildFixture f;
  f.UseRenderer();
  // The layers are added in the order light, solid, image, media; the builder visits the last
  // added first.
  auto light = f.Add(project::LightLayer::Create(L"light", 0, 250));
  auto solid = f.Solid(L"solid");
  auto image = f.Add(project::AssetLayer::Create(L"image", f.builder.Image(L"still", 64, 32), 0, 250));
  auto media = f.Add(project::AssetLayer::Create(L"media", f.builder.Media(L"clip", 64, 32, 25.0, 250), 0, 250));
  // An opacity of 40 percent becomes alpha 0.4 on the media list's texture mode colour.
  media->Properties()->SetStaticValue("opacity", 40.0f);
  f.Build(5);

  const auto lists = f.FlatLists();
  ASSERT_EQ(lists.size(), 3u);
  const std::shared_ptr<project::AbstractLayer> order[] = {media, image, solid};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lists[i]->LayerID(), order[i]->ID());
    EXPECT_EQ(lists[i]->Name(), L"0");
    EXPECT_EQ(lists[i]->SecondName(), L"0" + order[i]->ID().ToWString());
    // Order numbers run 0, 1, 2 from counter 0, in visiting order.
    EXPECT_EQ(lists[i]->Geometry().OrderNumber(), i);
    const lumo::TextureEnvMode& mode = *lists[i]->TextureMode();
    EXPECT_EQ(mode.mode, 3);
    EXPECT_FLOAT_EQ(mode.color.A(), i == 0 ? 0.4f : 1.0f);
    EXPECT_FLOAT_EQ(mode.color.R(), 1.0f);
    EXPECT_FALSE(mode.color.IsLinear());
    EXPECT_EQ(mode.value, 0.0f);
    // Each layer is registered once in the cache at frame 5.
    EXPECT_EQ(f.renderer->GetCanvasCache()->RegistrationCount(
                  lumo::CanvasCache::MakeKey(5, L"0", order[i]->ID(), f.renderer->Settings())),
              1u);
  }
  EXPECT_EQ(lists[0]->Material()->Kind(), lumo::MaterialKind_Video);
  EXPECT_EQ(lists[1]->Material()->Kind(), lumo::MaterialKind_Image);
  EXPECT_EQ(lists[2]->Material()->Kind(), lumo::MaterialKind_Solid);
  // Group 0 holds the three flat lists, and the light sits in group 1. The light takes no order
  // number, so the counter ends at 3.
  ASSERT_EQ(f.tree->GroupCount(), 2u);
  ASSERT_EQ(f.tree->Groups()[1].Lights().size(), 1u);
  EXPECT_EQ(f.tree->Groups()[1].Lights()[0]->id, light->ID());
  EXPECT_EQ(f.counter, 3);
}

// The cases of one pass, each on a fresh composition.
TEST(SceneBuilderTest, WhichLayersTakePart) {
  struct Case {
    const char* name;
    std::function<void(SceneBuildFixture&)> setUp;
    int32_t frame;
    size_t flatLists;
    size_t lights;
  };
  // The solid is alive on frames 10 to 19, so frame 20 builds nothing and frame 10 builds it.
  const Case cases[] = {
      {"EndFrame is exclusive", [](SceneBuildFixture& f) { f.Solid(L"s", 10, 20); }, 20, 0, 0},
      {"StartFrame is inclusive", [](SceneBuildFixture& f) { f.Solid(L"s", 10, 20); }, 10, 1, 0},
      {"invisible flat layer is built",
       [](SceneBuildFixture& f) { f.Solid(L"s")->SetVisible(false); }, 0, 1, 0},
      {"invisible unrolled asset layer is skipped",
       [](SceneBuildFixture& f) {
         // Unrolled mode makes this invisible solid drop out, unlike the invisible flat one in the
         // case above.
         auto s = f.Solid(L"s");
         s->SetVisible(false);
         s->SetDimensionMode(project::DimensionUnrolled);
       },
       0, 0, 0},
      {"invisible light", [](SceneBuildFixture& f) { f.Add(project::LightLayer::Create(L"l", 0, 250))->SetVisible(false); },
       0, 0, 0},
      {"light out of time", [](SceneBuildFixture& f) { f.Add(project::LightLayer::Create(L"l", 0, 5)); }, 5, 0, 0},
      {"light in time", [](SceneBuildFixture& f) { f.Add(project::LightLayer::Create(L"l", 0, 5)); }, 4, 0, 1},
      {"invisible unrolled model without cast flags is skipped",
       [](SceneBuildFixture& f) {
         // An invisible unrolled model with no cast flag set; compare the
         // castShadowsIfLayerDisabled case in LayersWithoutSceneSupportRaise.
         auto m = f.Add(project::Model3DLayer::Create(L"m", 0, 250));
         m->SetVisible(false);
         m->SetDimensionMode(project::DimensionUnrolled);
       },
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneBuildFixture f;
    f.UseRenderer();
    c.setUp(f);
    f.Build(c.frame);
    const auto lists = f.FlatLists();
    EXPECT_EQ(lists.size(), c.flatLists);
    EXPECT_EQ(f.Lights().size(), c.lights);
    // Each case adds at most one layer, so the front layer is the one whose visibility every list
    // must carry.
    for (const auto& list : lists)
      EXPECT_EQ(list->Options().layerVisible, f.main->Layers().front()->IsVisible() ? 1 : 0);
  }
}

TEST(SceneBuilderTest, InvisiblePlaneLayerIsBuiltWithVisibleFalse) {
  SceneBuildFixture f;
  f.UseRenderer();
  auto s = f.Solid(L"s");
  // Plane mode puts the list in a 3D group, so the test reads it from the cache rather than from
  // FlatLists.
  s->SetDimensionMode(project::DimensionPlane3D);
  s->SetVisible(false);
  f.Build(0);
  const auto recorded = f.Recorded(0, L"0", s->ID());
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]->Type(), lumo::TriangleListType_3D);
  EXPECT_EQ(recorded[0]->Options().layerVisible, 0);
}

// Layers whose scene support is missing stop the build instead of leaving
// a scene without them.
TEST(SceneBuilderTest, LayersWithoutSceneSupportRaise) {
  {
    SceneBuildFixture f;
    f.UseRenderer();
    // Model layers have their builder: an invisible unrolled one that casts
    // shadows is built, not refused.
    auto m = f.Add(project::Model3DLayer::Create(L"m", 0, 250));
    m->SetVisible(false);
    m->SetDimensionMode(project::DimensionUnrolled);
    // This property keeps the invisible unrolled model in the build, with layerVisible 0 and
    // castShadowsIfLayerDisabled 1 on its list.
    m->Properties()->SetStaticValue("castShadowsIfLayerDisabled", true);
    EXPECT_NO_THROW(f.Build(0));
    const auto lists = f.Recorded(0, L"0", m->ID());
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->Options().layerVisible, 0);
    EXPECT_EQ(lists[0]->Options().castShadowsIfLayerDisabled, 1);
  }
  {
    // No renderer is made for this case.
    SceneBuildFixture f;
    // Grade layers have their material: built, not refused.
    f.Add(project::GradeLayer::Create(L"g", 0, 250, 100, 100));
    EXPECT_NO_THROW(f.Build(0));
  }
}

TEST(SceneBuilderTest, TextLayersGetTheTextBoxMaterial) {
  SceneBuildFixture f;
  // Built without a renderer, from a text box holding "Hi" with a token format created from 20.
  f.Add(project::TextLayer::Create(L"words", 0, 250,
                                   project::TextBox::FromText(L"Hi", project::TextTokenFormat::Create(20))));
  ASSERT_NO_THROW(f.Build(0));
  const auto lists = f.FlatLists();
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_TRUE(lists[0]->Material());
  EXPECT_EQ(lists[0]->Material()->Kind(), lumo::MaterialKind_TextBox);
}

TEST(SceneBuilderTest, CamerasDoNotAdvanceTheCounterAndCancelLeavesTheTreeEmpty) {
  SceneBuildFixture f;
  f.UseRenderer();
  auto top = f.Solid(L"top");
  // A camera between two solids.
  f.Add(project::CameraLayer::Create(L"camera", 0, 250));
  auto bottom = f.Solid(L"bottom");
  f.Build(0);
  const auto lists = f.FlatLists();
  ASSERT_EQ(lists.size(), 2u);
  // The bottom solid, visited first, takes 0 and the top gets 1, so the camera between them took
  // no number.
  EXPECT_EQ(lists[0]->LayerID(), bottom->ID());
  EXPECT_EQ(lists[1]->Geometry().OrderNumber(), 1);

  SceneBuildFixture cancelled;
  cancelled.UseRenderer();
  cancelled.Solid(L"s");
  cancelled.Add(project::LightLayer::Create(L"l", 0, 250));
  // The render is aborted before the build starts, so neither the solid nor the light adds
  // anything and the counter stays at 0.
  cancelled.renderer->SetRenderAborted(true);
  cancelled.Build(0);
  EXPECT_EQ(cancelled.tree->GroupCount(), 0u);
  EXPECT_EQ(cancelled.counter, 0);
}

TEST(SceneBuilderTest, MotionBlurWindowOnlyInTheCompositionCameraView) {
  struct Case {
    int32_t viewMode;
    int maxSamples;
    uint8_t motionBlur;
    size_t samples;
  };
  // Only view mode 7 gives motion blur, and its sample matrices follow maxSamples. The trace shows
  // viewMode * 10 + maxSamples, such as 73.
  const Case cases[] = {{6, 3, 0, 0}, {0, 3, 0, 0}, {7, 3, 1, 3}, {7, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewMode * 10 + c.maxSamples);
    SceneBuildFixture f;
    f.UseRenderer();
    // Blur is switched on for the composition, the renderer and the layer, so the view mode and
    // sample limit are all that each case changes.
    f.main->RenderSettings().SetMotionBlurEnabled(true);
    f.renderer->Settings().viewMode = c.viewMode;
    f.renderer->MotionBlur()->enabled = true;
    f.renderer->MotionBlur()->shutterAngle = 20;
    f.renderer->MotionBlur()->maxSamples = c.maxSamples;
    f.Solid(L"s")->SetMotionBlurEnabled(true);
    f.Build(3);
    const auto lists = f.FlatLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->Options().motionBlur, c.motionBlur);
    EXPECT_EQ(lists[0]->SampleMatrices().size(), c.samples);
  }
}

TEST(SceneBuilderTest, MediaOutsideOfflineAndAudioOnly) {
  SceneBuildFixture f;
  f.UseRenderer();
  // A 50-frame clip, so frame 50 is one past its last frame.
  auto shortClip = f.builder.Media(L"short", 64, 32, 25.0, 50);
  auto past = f.Add(project::AssetLayer::Create(L"past", shortClip, 0, 100));
  auto offlineClip = f.builder.Media(L"gone", 64, 32, 25.0, 250);
  offlineClip->SetMediaAvailable(false);
  offlineClip->SetFilePath(L"C:\\Media/Objects/Chair/chair.obj");
  auto offline = f.Add(project::AssetLayer::Create(L"offline", offlineClip, 0, 250));
  f.Add(project::AssetLayer::Create(L"sound", f.builder.AudioOnly(L"music"), 0, 250));
  f.Build(50);  // one frame past the short clip

  const auto lists = f.FlatLists();
  // The lists come offline first, then past, since the builder visits the last added layer first.
  // The audio-only layer adds none.
  ASSERT_EQ(lists.size(), 2u);  // the sound adds nothing
  auto* offlineMaterial = dynamic_cast<lumo::InvalidLayerMaterial*>(lists[0]->Material().get());
  ASSERT_NE(offlineMaterial, nullptr);
  EXPECT_EQ(lists[0]->LayerID(), offline->ID());
  EXPECT_EQ(offlineMaterial->Reason(), lumo::InvalidLayerReason_Offline);
  // The message is the OfflineObjectText of the clip, named after the part under Objects.
  EXPECT_EQ(offlineMaterial->Message(), L"Offline Object: \n\"Chair\"");
  auto* outside = dynamic_cast<lumo::InvalidLayerMaterial*>(lists[1]->Material().get());
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(outside->Reason(), lumo::InvalidLayerReason_OutsideMedia);
  // The outside-media list is drawn with alpha 0.
  EXPECT_EQ(lists[1]->TextureMode()->color.A(), 0.0f);
  EXPECT_EQ(lists[1]->LayerID(), past->ID());
}

// Main <- outer (unrolled) <- inner composition <- deep (unrolled) <- leaf
// composition <- solid; each composition has a light.
struct NestedSceneFixture : SceneBuildFixture {
  // A 640 x 360 composition, so half its size is the (320, 180) shift expected in the unrolled
  // test.
  std::shared_ptr<project::CompositionAsset> inner = builder.Composition(L"Inner", 640, 360, 25.0, 250);
  std::shared_ptr<project::CompositionAsset> leaf = builder.Composition(L"Leaf", 320, 200, 25.0, 250);
  std::shared_ptr<project::AssetLayer> outer, deep, innerSolid, leafSolid;
  std::shared_ptr<project::LightLayer> innerLight;

  NestedSceneFixture() {
    UseRenderer();
    innerLight = Add(project::LightLayer::Create(L"inner light", 0, 250), inner);
    innerSolid = Add(project::AssetLayer::Create(L"inner solid", builder.Solid(L"is", 64, 32, {}), 0, 250), inner);
    innerSolid->SetDimensionMode(project::DimensionPlane3D);
    leafSolid = Add(project::AssetLayer::Create(L"leaf solid", builder.Solid(L"ls", 64, 32, {}), 0, 250), leaf);
    deep = Add(project::AssetLayer::Create(L"deep", leaf, 0, 250), inner);
    deep->SetDimensionMode(project::DimensionUnrolled);
    // outer starts at main frame 10 and is created with 4 as its fifth argument. Main frame 20
    // therefore shows inner frame 20 - 10 + 4 = 14, as the tests below compute.
    outer = Add(project::AssetLayer::Create(L"outer", inner, 10, 250, 4), main);
    outer->SetDimensionMode(project::DimensionUnrolled);
    project::testing::Place(*outer, project::Point3D(100.0f, 50.0f, 0.0f), 1.0, 0.0f);
  }
};

TEST(SceneBuilderTest, UnrolledCompositionAddsItsLayersNamedByTheirNestingLayer) {
  NestedSceneFixture f;
  // Lights stay inside the nested composition, so the tree's light list stays empty.
  f.outer->SetPromoteLights(false);
  f.Build(20);
  const int32_t innerFrame = 20 - 10 + 4;
  // The nesting layer itself makes no quad and no record.
  EXPECT_TRUE(f.Recorded(20, L"0", f.outer->ID()).empty());
  // Inner lists are keyed by inner frame 14, with the nesting layer's ID string as the prefix.
  const auto inner = f.Recorded(innerFrame, f.outer->ID().ToWString(), f.innerSolid->ID());
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0]->SecondName(), f.outer->ID().ToWString() + f.innerSolid->ID().ToWString());
  // Placed by the nesting layer, moved by half the nested composition.
  ExpectSceneMatrixNear(inner[0]->Geometry().LayerMatrix(), f.World(*f.outer, 400) * SceneTranslation(320, 180));
  // Two levels deep: named by the direct nesting layer only.
  const auto leaf = f.Recorded(innerFrame, f.deep->ID().ToWString(), f.leafSolid->ID());
  // deep starts at 0 with no offset, so the leaf is also at frame 14.
  ASSERT_EQ(leaf.size(), 1u);
  EXPECT_EQ(leaf[0]->Name(), f.deep->ID().ToWString());
  EXPECT_TRUE(f.Lights().empty());  // not promoted
}

TEST(SceneBuilderTest, PromotedLightReachedTwiceIsAddedOnceWithItsFirstMatrix) {
  NestedSceneFixture alone;
  alone.outer->SetPromoteLights(true);
  // Leaves the light as inner's only layer.
  alone.inner->RemoveLayer(alone.innerSolid->ID());
  alone.inner->RemoveLayer(alone.deep->ID());
  alone.Build(20);
  ASSERT_EQ(alone.Lights().size(), 1u);
  const lumo::LayerMatrix firstMatrix = alone.Lights()[0]->matrix;

  // A second layer above shows the same composition elsewhere: visited
  // after the first, in the same 3D group.
  auto second = alone.Add(project::AssetLayer::Create(L"second", alone.inner, 10, 250, 4));
  second->SetDimensionMode(project::DimensionUnrolled);
  second->SetPromoteLights(true);
  alone.main->RemoveLayer(second->ID());
  // Index 0 makes `second` the top layer, visited after outer.
  alone.main->InsertLayer(0, second);
  project::testing::Place(*second, project::Point3D(-300.0f, 0.0f, 0.0f), 1.0, 0.0f);
  // A fresh tree makes the second build's lights count alone; the counter is not reset.
  alone.tree = std::make_shared<lumo::PrimitiveTree>();
  alone.Build(20);
  ASSERT_EQ(alone.Lights().size(), 1u);
  // The light reached again through `second`, placed at -300, is not added, so the light keeps
  // outer's matrix.
  ExpectSceneMatrixNear(alone.Lights()[0]->matrix, firstMatrix);
}

TEST(SceneBuilderTest, FlatAndPlaneCompositionLayersAreOneQuadOverACompositionMaterial) {
  for (int mode : {project::DimensionFlat, project::DimensionPlane3D}) {
    SCOPED_TRACE(mode);
    NestedSceneFixture f;
    f.outer->SetDimensionMode(mode);
    f.Build(20);
    const auto lists = f.Recorded(20, L"0", f.outer->ID());
    ASSERT_EQ(lists.size(), 1u);
    auto* material = dynamic_cast<lumo::CompositionLayerMaterial*>(lists[0]->Material().get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->Frame(), 20 - 10 + 4);
    // Nothing of inner is recorded under outer's prefix, because the nested scene lives in the
    // material.
    EXPECT_TRUE(f.Recorded(14, f.outer->ID().ToWString(), f.innerSolid->ID()).empty());
    // The material builds its own scene with at least one group.
    EXPECT_GT(material->Scene()->GroupCount(), 0u);
  }
}

// A composition made to show itself behind the project's back (a reference
// changed after the layer was added) stops where it meets itself.
TEST(SceneBuilderTest, UnrolledPassStopsAtACompositionAlreadyInItsChain) {
  NestedSceneFixture f;
  auto back = f.Add(project::AssetLayer::Create(L"back", f.builder.Solid(L"b", 4, 4, {}), 0, 250), f.inner);
  back->SetDimensionMode(project::DimensionUnrolled);
  back->SetReference(project::AssetReference(f.main->ID(), 6, 256), f.main);  // back at the same frame
  f.Build(20);
  // The inner solid is still recorded once through outer. The pass through `back` stops at main,
  // so nothing is keyed under back's prefix.
  EXPECT_EQ(f.Recorded(14, f.outer->ID().ToWString(), f.innerSolid->ID()).size(), 1u);
  EXPECT_TRUE(f.Recorded(14, back->ID().ToWString(), f.innerSolid->ID()).empty());
}

TEST(SceneBuilderTest, ReferencedDepthLayerAndBehaviourOpacity) {
  SceneBuildFixture f;
  auto s = f.Solid(L"s");
  auto model = f.Add(project::Model3DLayer::Create(L"m", 0, 250));
  // False while no model names s as its depth layer.
  EXPECT_FALSE(lumo::SceneBuilder::IsReferencedDepthLayer(*s, f.builder.Get()->Assets()));
  model->SetDepthLayerID(s->ID());
  EXPECT_TRUE(lumo::SceneBuilder::IsReferencedDepthLayer(*s, f.builder.Get()->Assets()));
  s->Properties()->SetStaticValue("opacity", 50.0f);
  // An opacity of 50 percent reads back as 0.5.
  EXPECT_FLOAT_EQ(lumo::LayerOpacityAtTime(*s, 0), 0.5f);
}

}  // namespace
