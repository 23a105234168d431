// Model layers in the scene: what the list and the material's render groups
// carry in each dimension mode, the sample matrices of unrolled models, the
// depth-layer flags, and cancellation around the material.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/geometry/OrientedBoundingBox.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/scene/SceneBuilder.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"

namespace {

using namespace pendrel::test::modelpass;

// A pure translation, used for the parent matrices and for expected sample matrices.
lumo::LayerMatrix ModelSceneShift(float x, float y, float z) {
  lumo::LayerMatrix m;
  m.Translate(x, y, z);
  return m;
}

// One model layer (a single 10 x 20 x 30 box around (5, 0, 0)) in the test
// scene's composition, built through the scene builder.
struct ModelSceneFixture {
  project::Model3DTestScene scene = project::MakeModel3DTestScene();
  // The tests use this renderer's calls counter and abortFrom field to count cancellation checks
  // and to cancel from a chosen one.
  std::shared_ptr<TrippingRenderer> renderer = MakeTrippingRenderer();
  std::shared_ptr<lumo::PrimitiveTree> tree = std::make_shared<lumo::PrimitiveTree>();
  lumo::DrawOrderCounter counter = 0;
  lumo::ParticleOrderBuffer particles;
  uint32_t particleCapacity = 0;

  // Gives the scene's layer its material properties, so opacity and position can be set. It then
  // adds one box model to the project and the layer, and gives the renderer a canvas cache so
  // registered lists can be read back.
  ModelSceneFixture() {
    project::CreateLayerMaterialProperties(*scene.layer->Properties());
    // One batch for a 10 x 20 x 30 box around (5, 0, 0), with one default material.
    auto model = project::Model3DAsset::Create(L"Box", {project::MakeModel3DBoxBatch(5, 0, 0, 10, 20, 30, 0)},
                                               {project::Model3DMaterial::Create()});
    // The root transform node is keyed by the model's root group ID.
    model->SetRootTransformNode(std::make_shared<project::Model3DTransformNode>(model->RootGroup()->ID()));
    scene.project->Assets().Add(model);
    scene.layer->AddModel(model);
    renderer->SetCanvasCache(std::make_shared<lumo::CanvasCache>());
  }

  // Motion blur must be switched on at every level here: renderer settings with the
  // composition-camera view, the renderer's blur with its sample limit and 40 ms shutter, the
  // composition, and the layer.
  void BlurWith(int samples) {
    renderer->Settings().motionBlurAllowed = true;
    renderer->Settings().viewMode = lumo::ViewMode_CompositionCamera;
    renderer->MotionBlur()->enabled = true;
    renderer->MotionBlur()->maxSamples = samples;
    renderer->MotionBlur()->shutterAngle = 40;
    scene.composition->RenderSettings().SetMotionBlurEnabled(true);
    scene.layer->SetMotionBlurEnabled(true);
  }

  // The same call as a top-level pass, with an identity parent and prefix "0" at the given frame.
  void Build(int32_t frame) {
    lumo::SceneBuilder::BuildComposition(scene.composition, scene.project, frame, lumo::LayerMatrix(), {}, L"0",
                                         renderer.get(), nullptr, true, false, counter, particles, particleCapacity,
                                         tree, {});
  }

  // The builder arguments of a pass that reached the layer.
  lumo::LayerBuildArguments Arguments(bool motionBlur, int32_t first, int32_t last,
                                      const lumo::LayerMatrixList& parentSamples = {}) {
    // Fills the arguments needed to call BuildModel3DLayer directly, without a composition pass.
    // Time starts at first, the frame is 0 at 25 fps, and counter, particles and tree point into
    // this fixture, so the fixture must outlive the call.
    lumo::LayerBuildArguments args;
    args.motionBlur = motionBlur;
    args.composition = scene.composition;
    args.parentSamples = parentSamples;
    args.prefix = L"0";
    args.time = first;
    args.first = first;
    args.last = last;
    args.renderer = renderer.get();
    args.layer = scene.layer;
    args.frame = 0;
    args.frameRate = 25.0;
    args.project = scene.project;
    args.counter = &counter;
    args.particleOrder = &particles;
    args.particleOrderCapacity = &particleCapacity;
    args.tree = tree;
    return args;
  }

  // Reads the lists registered under this frame, prefix "0", the layer's ID and the current
  // settings. It gives null unless exactly one list was registered.
  std::shared_ptr<lumo::TriangleList> List(int32_t frame = 0) const {
    const auto recorded = renderer->GetCanvasCache()->FirstRegistration(
        lumo::CanvasCache::MakeKey(frame, L"0", scene.layer->ID(), renderer->Settings()));
    return recorded.size() == 1 ? recorded[0] : nullptr;
  }
};

void ExpectModelSceneMatrix(const lumo::LayerMatrix& actual, const lumo::LayerMatrix& expected) {
  // Compares all 16 elements within 1e-4, naming the element that fails.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << "element " << i;
}

TEST(ModelLayerScene, OpacityTypeAndBoundsOfTheListAndTheMaterialByDimensionMode) {
  struct Case {
    int mode;
    float materialAlpha;
    float listAlpha;
    int32_t type;
    bool boxes;
  };
  // At opacity 50, flat and plane-3D layers keep the group colour opaque and carry the 0.5 on the
  // list's texture mode, as 3D lists without boxes. An unrolled layer puts 0.5 on both and becomes
  // a model list with one bounding box.
  const Case cases[] = {
      {project::DimensionFlat, 1.0f, 0.5f, lumo::TriangleListType_3D, false},
      {project::DimensionPlane3D, 1.0f, 0.5f, lumo::TriangleListType_3D, false},
      {project::DimensionUnrolled, 0.5f, 0.5f, lumo::TriangleListType_Model3D, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    ModelSceneFixture f;
    f.scene.layer->SetDimensionMode(c.mode);
    f.scene.layer->Properties()->SetStaticValue("opacity", 50.0f);
    f.Build(0);
    const auto list = f.List();
    ASSERT_TRUE(list);
    const auto material = std::dynamic_pointer_cast<lumo::Model3DLayerMaterial>(list->Material());
    ASSERT_TRUE(material);
    ASSERT_EQ(material->OwnGroups().size(), 1u);
    // The material must hold exactly one own render group, whose texture mode is checked.
    const auto& groupMode = *material->OwnGroups()[0]->textureEnvMode;
    EXPECT_FLOAT_EQ(groupMode.color.A(), c.materialAlpha);
    EXPECT_FLOAT_EQ(groupMode.color.R(), 1.0f);
    EXPECT_FLOAT_EQ(groupMode.color.G(), 1.0f);
    EXPECT_FLOAT_EQ(groupMode.color.B(), 1.0f);
    EXPECT_EQ(groupMode.mode, 3);
    EXPECT_FLOAT_EQ(list->TextureMode()->color.A(), c.listAlpha);
    EXPECT_EQ(list->Type(), c.type);
    ASSERT_EQ(list->BoundingBoxes().size(), c.boxes ? 1u : 0u);
    if (c.boxes) {
      // The model's own box (x 0..10, y -10..10, z -15..15), not the quad.
      std::array<lumo::OrientedBoundingBox::Point3D, 8> corners;
      list->BoundingBoxes()[0]->Corners(corners);
      // Folds the eight corners into a low and a high point. Only x and z are checked against the
      // model's extent.
      lumo::Point3 low = corners[0], high = corners[0];
      for (const auto& p : corners) {
        low = lumo::Point3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = lumo::Point3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
      EXPECT_NEAR(low.x, 0.0f, 1e-3f);
      EXPECT_NEAR(high.x, 10.0f, 1e-3f);
      EXPECT_NEAR(low.z, -15.0f, 1e-3f);
      EXPECT_NEAR(high.z, 15.0f, 1e-3f);
    }
  }
}

TEST(ModelLayerScene, AnUnrolledModelAtTheTopLevelWithMotionBlurHasIdentitySamples) {
  ModelSceneFixture f;
  f.scene.layer->SetDimensionMode(project::DimensionUnrolled);
  // The position would move a top-level layer, yet every sample must stay identity for an unrolled
  // model with no parent samples.
  f.scene.layer->Properties()->SetStaticValue("position", project::Point3D(300.0f, 40.0f, 0.0f));
  f.BlurWith(5);
  f.Build(10);
  const auto list = f.List(10);
  ASSERT_TRUE(list);
  // Blur reaches the list through every switch set by BlurWith(5), and five samples are made.
  EXPECT_EQ(list->Options().motionBlur, 1);
  // A 40 ms shutter in steps of ceil(40 / 4).
  ASSERT_EQ(list->SampleMatrices().size(), 5u);
  for (const auto& sample : list->SampleMatrices()) ExpectModelSceneMatrix(sample, lumo::LayerMatrix());
}

// The material's clip window lies where the layer's quad does, also inside
// a nesting layer's matrix: the quad's matrix already holds the parent.
TEST(ModelLayerScene, TheClipWindowLiesOnTheQuadInsideAParent) {
  for (const int mode : {project::DimensionFlat, project::DimensionPlane3D}) {
    SCOPED_TRACE(mode);
    ModelSceneFixture f;
    f.scene.layer->SetDimensionMode(mode);
    auto args = f.Arguments(false, 100, 100);
    // The parent shift goes into the quad's matrix, so the clip window must follow it without
    // applying it a second time.
    args.parentMatrix = ModelSceneShift(70, -30, 15);
    lumo::SceneBuilder::BuildModel3DLayer(args);
    const auto list = f.List();
    ASSERT_TRUE(list);
    const auto* material = dynamic_cast<lumo::Model3DLayerMaterial*>(list->Material().get());
    ASSERT_TRUE(material && material->GetClipWindow());
    // The clip window's four corners must match the quad's placed corners one by one.
    const auto& placed = list->Geometry().PlacedCorners();
    ASSERT_EQ(placed.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(material->GetClipWindow()->corners[i].x, placed[i].x, 1e-3f) << i;
      EXPECT_NEAR(material->GetClipWindow()->corners[i].y, placed[i].y, 1e-3f) << i;
      EXPECT_NEAR(material->GetClipWindow()->corners[i].z, placed[i].z, 1e-3f) << i;
    }
  }
}

TEST(ModelLayerScene, AnUnrolledModelTakesItsParentsSampleMatricesPositionForPosition) {
  // Parent samples shift x by 1, 2 and 3. The parent matrix itself shifts x by 7.
  const lumo::LayerMatrixList parents = {ModelSceneShift(1, 0, 0), ModelSceneShift(2, 0, 0), ModelSceneShift(3, 0, 0)};
  struct Case {
    const char* name;
    size_t parentCount;
    bool motionBlur;
    std::vector<float> expectedX;  // per sample: x of the translation
  };
  // Each sample takes the parent sample at the same position. With two parent samples, the third
  // falls back to the parent matrix (x 7). Without blur there is one sample, the parent matrix
  // alone.
  const Case cases[] = {
      {"three samples, three parent samples", 3, true, {1, 2, 3}},
      {"parent with fewer samples", 2, true, {1, 2, 7}},
      {"without motion blur", 3, false, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelSceneFixture f;
    f.scene.layer->SetDimensionMode(project::DimensionUnrolled);
    // Three samples match the three parent samples.
    f.renderer->MotionBlur()->maxSamples = 3;
    // With blur the time span is 100 to 120, without it a single time of 100. The first
    // parentCount parent samples are passed in.
    auto args = f.Arguments(c.motionBlur, 100, c.motionBlur ? 120 : 100,
                            lumo::LayerMatrixList(parents.begin(), parents.begin() + c.parentCount));
    args.parentMatrix = ModelSceneShift(7, 0, 0);
    lumo::SceneBuilder::BuildModel3DLayer(args);
    const auto list = f.List();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->SampleMatrices().size(), c.expectedX.size());
    for (size_t i = 0; i < c.expectedX.size(); ++i)
      ExpectModelSceneMatrix(list->SampleMatrices()[i], ModelSceneShift(c.expectedX[i], 0, 0));
  }
}

// Through a whole pass: an unrolled composition whose nesting layer blurs
// over three samples hands those three matrices to the unrolled model in it.
TEST(ModelLayerScene, AnUnrolledModelInAnUnrolledCompositionGetsTheNestingLayersThreeSamples) {
  ModelSceneFixture f;
  f.scene.layer->SetDimensionMode(project::DimensionUnrolled);
  // The outer composition holds the test composition through layer nest, which is unrolled, moved,
  // and blurred.
  auto outer = project::CompositionAsset::Create(L"Outer", project::AudioVideoSettings(640, 360, 25.0, 250));
  f.scene.project->Assets().Add(outer);
  auto nest = project::AssetLayer::Create(L"nest", f.scene.composition, 0, 250);
  project::CreateLayerMaterialProperties(*nest->Properties());
  nest->SetDimensionMode(project::DimensionUnrolled);
  nest->Properties()->SetStaticValue("position", project::Point3D(100.0f, 50.0f, -30.0f));
  nest->SetMotionBlurEnabled(true);
  outer->AddLayer(nest);
  outer->RenderSettings().SetMotionBlurEnabled(true);
  f.BlurWith(3);
  lumo::SceneBuilder::BuildComposition(outer, f.scene.project, 10, lumo::LayerMatrix(), {}, L"0", f.renderer.get(),
                                       nullptr, true, false, f.counter, f.particles, f.particleCapacity, f.tree, {});
  // Inside the nest the lists register under the nest layer's ID as prefix, not under "0".
  const auto recorded = f.renderer->GetCanvasCache()->FirstRegistration(
      lumo::CanvasCache::MakeKey(10, nest->ID().ToWString(), f.scene.layer->ID(), f.renderer->Settings()));
  ASSERT_EQ(recorded.size(), 1u);
  // Frame 10 is 400 ms; a 40 ms shutter over three samples: 380, 400, 420.
  lumo::LayerMatrix centre;
  centre.Translate(960.0f, 540.0f, 0.0f);  // the nested composition's middle
  const auto& samples = recorded[0]->SampleMatrices();
  ASSERT_EQ(samples.size(), 3u);
  const int32_t times[] = {380, 400, 420};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(times[i]);
    // Each expected sample is nest's world transform at that time times the centre shift. The
    // model's sample therefore follows the nest's motion, not the model layer's own transform.
    ExpectModelSceneMatrix(samples[i],
                           nest->WorldTransformationAtTime(times[i], *f.scene.project, true, true, zytl::ZyID(), true) *
                               centre);
  }
}

TEST(ModelLayerScene, DepthLayerFlagsAndDepthMapInclusionOnTheList) {
  ModelSceneFixture f;
  // A second model layer whose depth this layer takes, and a third that
  // takes its depth from the first.
  auto depthSource = project::Model3DLayer::Create(L"Depth", 0, 250);
  project::CreateLayerMaterialProperties(*depthSource->Properties());
  f.scene.composition->AddLayer(depthSource);
  f.scene.layer->SetDepthLayerID(depthSource->ID());
  f.scene.layer->SetIncludeInDepthMap(true);
  auto user = project::Model3DLayer::Create(L"User", 0, 250);
  project::CreateLayerMaterialProperties(*user->Properties());
  f.scene.composition->AddLayer(user);
  // User takes its depth from the scene's layer, which is what sets that layer's option flag.
  user->SetDepthLayerID(f.scene.layer->ID());
  f.Build(0);
  const auto list = f.List();
  ASSERT_TRUE(list);
  // The list carries the depth source's ID and the include-in-depth-map flag set on the layer.
  EXPECT_EQ(list->DepthLayerID(), depthSource->ID());
  EXPECT_EQ(list->Options().includeInDepthMap, 1);
  EXPECT_EQ(list->OptionFlag(), 1) << "another layer takes its depth from it";
  const auto other = f.renderer->GetCanvasCache()->FirstRegistration(
      lumo::CanvasCache::MakeKey(0, L"0", depthSource->ID(), f.renderer->Settings()));
  ASSERT_EQ(other.size(), 1u);
  // The depth source has no depth layer of its own and was not included in the depth map.
  EXPECT_TRUE(other[0]->DepthLayerID().IsNull());
  EXPECT_EQ(other[0]->Options().includeInDepthMap, 0);
}

// A model layer built anew first drops the animated buffers of its own
// instances; those of other layers stay.
TEST(ModelLayerScene, ARebuiltModelLayerDropsTheAnimatedBuffersOfItsInstances) {
  ModelSceneFixture f;
  auto& keys = f.renderer->GetModel3DRenderer()->KeyTable().animatedKeys;
  // Animated keys are "0", then an instance ID, then "_3_0". One key belongs to this layer's first
  // instance, the other to a new unrelated ID.
  const std::wstring own = L"0" + f.scene.layer->Model3DAssetInstances()[0]->ID().ToWString() + L"_3_0";
  const std::wstring other = L"0" + project::NewObjectID().ToWString() + L"_3_0";
  keys = {own, other};
  f.Build(0);
  ASSERT_TRUE(f.List());
  // The build removed only the key of the layer's own instance.
  EXPECT_EQ(keys, std::vector<std::wstring>{other});
}

// An unchanged model layer goes into the next pass as the very list it was;
// a changed one is built anew.
TEST(ModelLayerScene, AnUnchangedModelLayerIsReusedAndAChangedOneRebuilt) {
  for (const int mode : {project::DimensionFlat, project::DimensionUnrolled}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ModelSceneFixture f;
    f.scene.layer->SetDimensionMode(mode);
    f.Build(0);
    const auto first = f.List();
    ASSERT_TRUE(first);
    // Clears the build's change marks. Without this the second build would see changes and build
    // anew.
    f.scene.project->ClearPixelDataChanges();
    // A fresh tree, so a nonzero group count shows that the kept list was inserted again.
    f.tree = std::make_shared<lumo::PrimitiveTree>();
    f.Build(0);
    EXPECT_EQ(f.List(), first);
    EXPECT_NE(f.tree->GroupCount(), 0u) << "the kept list is in the new tree";
    f.scene.project->ClearPixelDataChanges();
    // Opacity 30 is a layer property, so the next build makes a new list with alpha 0.3.
    f.scene.layer->Properties()->SetStaticValue("opacity", 30.0f);
    f.tree = std::make_shared<lumo::PrimitiveTree>();
    f.Build(0);
    ASSERT_TRUE(f.List());
    EXPECT_NE(f.List(), first);
    EXPECT_FLOAT_EQ(f.List()->TextureMode()->color.A(), 0.3f);
  }
}

TEST(ModelLayerScene, ACancelAnywhereAroundTheMaterialAddsNoList) {
  for (const int mode : {project::DimensionPlane3D, project::DimensionUnrolled}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // A first, uncancelled run counts how many cancellation checks one build of the layer makes.
    int checks = 0;
    {
      ModelSceneFixture f;
      f.scene.layer->SetDimensionMode(mode);
      auto args = f.Arguments(false, 0, 0);
      f.renderer->calls = 0;
      lumo::SceneBuilder::BuildModel3DLayer(args);
      ASSERT_TRUE(f.List());
      checks = f.renderer->calls;
    }
    ASSERT_GE(checks, 4) << "before and after the material's preparation and before the insertion";
    // Then the build is cancelled from each check in turn. Every such build must return 0 and
    // leave no group, no deferred list and no registered list behind.
    for (int from = 0; from < checks; ++from) {
      SCOPED_TRACE("cancelled from check " + std::to_string(from));
      ModelSceneFixture f;
      f.scene.layer->SetDimensionMode(mode);
      auto args = f.Arguments(false, 0, 0);
      f.renderer->calls = 0;
      f.renderer->abortFrom = from;
      EXPECT_EQ(lumo::SceneBuilder::BuildModel3DLayer(args), 0);
      EXPECT_EQ(f.tree->GroupCount(), 0u);
      EXPECT_TRUE(f.tree->DeferredLists().empty());
      EXPECT_FALSE(f.List());
    }
  }
}

}  // namespace
