// Render items out of prepared model groups: which groups share an item,
// and the instance matrices each item collects per batch and sample.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderItem.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/Model3DMaterialOverride.h"
#include "siblings/project/testing/Model3DBuilder.h"

namespace {

using namespace kavo::project;
namespace lib = kavo::lumo::lib;
using ItemGroups = std::vector<std::shared_ptr<lib::Model3DRenderGroup>>;
using ItemList = std::vector<std::shared_ptr<lib::Model3DRenderItem>>;

// Starts from a default-constructed Matrix4 and applies only a translation. The sample and
// inverse-view matrices in the motion-blur test are built this way.
lib::Matrix4 ItemTranslation(float x, float y, float z) {
  lib::Matrix4 m;
  m.Translate(x, y, z);
  return m;
}

// Two instances of one two-box model on one layer, prepared static.
struct ItemScene {
  // The test scene supplies the project and layer. The two-box model is built into that project,
  // so every instance of it has two batches.
  Model3DTestScene scene = MakeModel3DTestScene();
  std::shared_ptr<Model3DAsset> model = MakeModel3DBoxes(2, scene.project);
  std::shared_ptr<lib::Renderer> renderer = kavo::lumo::CreateLumoRenderer();

  // Adding the same model twice gives the layer two instances of it. Prepare is therefore expected
  // to return two groups, one per instance.
  ItemScene() {
    scene.layer->AddModel(model);
    scene.layer->AddModel(model);
  }
  ItemGroups Prepare(const lib::Model3DSampleRange& range = {}, int32_t time = 0,
                     const std::vector<lib::Matrix4>& samples = {}) const {
    auto material = lib::MaterialProperties::Create();
    material->illuminated = true;
    std::vector<lib::Matrix4> layerSamples = samples;
    // With no samples given, one default matrix is supplied per sample time of the range, so the
    // sample count matches what the range asks for.
    if (layerSamples.empty()) layerSamples.assign(range.SampleTimes(time).size(), lib::Matrix4());
    return lib::PrepareModel3DLayer(lib::RenderPass_Normal, 0, time, scene.project, scene.layer, L"Models", range,
                                    lib::TextureEnvMode::Create(0), material, lib::Matrix4(), layerSamples, {});
  }
  ItemList Build(const ItemGroups& groups, int32_t samples = 1, bool correction = false,
                 const lib::Matrix4& inverseView = lib::Matrix4(), const lib::MotionBlurSampleList& cameras = {}) {
    ItemList items;
    // BuildRenderItems appends to items. The sample count, the correction flag, the inverse view
    // and the camera samples together decide which matrix each sample of an item receives.
    lib::BuildRenderItems(*renderer, groups, samples, correction, inverseView, cameras, items);
    return items;
  }
};

TEST(Model3DRenderItems, EqualStaticInstancesShareAnItemAndEveryDifferenceSplitsThem) {
  struct Case {
    const char* name;
    void (*change)(lib::Model3DRenderGroup& second, const Model3DAsset& model);
    size_t items;
  };
  // Each case alters only the second group. A count of 1 means both instances stay in one item,
  // and 2 means they split.
  const Case cases[] = {
      {"equal settings", [](lib::Model3DRenderGroup&, const Model3DAsset&) {}, 1},
      {"self-shadow bias",
       [](lib::Model3DRenderGroup& g, const Model3DAsset&) {
         // The material is copied before the change because both groups may hold the same pointer.
         // Changing it in place would alter the first group too.
         g.materialProperties = std::make_shared<lib::MaterialProperties>(*g.materialProperties);
         g.materialProperties->selfShadowBias = 0.002f;
       },
       2},
      {"layer colour",
       [](lib::Model3DRenderGroup& g, const Model3DAsset&) {
         g.textureEnvMode = std::make_shared<lib::TextureEnvMode>(*g.textureEnvMode);
         g.textureEnvMode->color = KavoColor(1.0f, 0.5f, 1.0f, 1.0f);
       },
       2},
      {"illumination",
       [](lib::Model3DRenderGroup& g, const Model3DAsset&) {
         g.materialProperties = std::make_shared<lib::MaterialProperties>(*g.materialProperties);
         g.materialProperties->illuminated = false;
       },
       2},
      {"layer-sourced map",
       [](lib::Model3DRenderGroup& g, const Model3DAsset& model) {
         // This marks the shared model's first material for override. Only the second group's
         // instance gets an override list, and its diffuse map is sourced from the layer.
         model.Materials()[0]->SetOverrideMaterial(true);
         auto override = std::make_shared<Model3DMaterialOverride>();
         override->SetMapSource(Model3DMaterial::DiffuseMap, Model3DMaterialOverride::Layer);
         g.instance.lock()->SetMaterialOverrides({override});
       },
       2},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh scene, because a change can alter the shared model, as the
    // layer-sourced-map case does.
    ItemScene s;
    ItemGroups groups = s.Prepare();
    ASSERT_EQ(groups.size(), 2u);
    c.change(*groups[1], *s.model);
    const ItemList items = s.Build(groups);
    ASSERT_EQ(items.size(), c.items) << c.name;
    const auto& first = *items[0];
    // The two boxes give two batches. Each batch holds one list per sample (one here), and each
    // list holds one matrix per instance in the item.
    ASSERT_EQ(first.instances.size(), 2u) << c.name << ": one list per batch";
    for (size_t b = 0; b < 2; ++b) {
      ASSERT_EQ(first.instances[b].size(), 1u) << c.name;
      // If the instances merge, the first item's list has 2 matrices. If they split, it has only
      // the first instance's 1.
      EXPECT_EQ(first.instances[b][0].size(), c.items == 1 ? 2u : 1u) << c.name << " batch " << b;
      EXPECT_GE(first.instances[b][0].capacity(), lib::Model3DRenderItem::kReservedInstances);
    }
    EXPECT_TRUE(first.staticGeometry) << c.name;
  }
}

TEST(Model3DRenderItems, AnimatedGroupsMergeByInstanceAndLayerTime) {
  ItemScene s;
  ItemGroups groups = s.Prepare();
  // The same instance twice at one layer time, then at another time, then
  // the other instance.
  auto copy = [](const lib::Model3DRenderGroup& g, int32_t time) {
    auto made = std::make_shared<lib::Model3DRenderGroup>(g);
    made->isStatic = false;
    made->relativeTime = time;
    return made;
  };
  // The first two copies match in instance and time 40, so they merge. Time 80 and the other
  // instance each start their own item, giving 3 items.
  const ItemGroups animated = {copy(*groups[0], 40), copy(*groups[0], 40), copy(*groups[0], 80),
                               copy(*groups[1], 40)};
  const ItemList items = s.Build(animated);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->instances[0][0].size(), 2u);
  EXPECT_EQ(items[0]->layerTime, 40);
  EXPECT_EQ(items[1]->layerTime, 80);
  EXPECT_FALSE(items[0]->staticGeometry);
  // A static group never joins an animated item.
  const ItemList mixed = s.Build({copy(*groups[0], 0), groups[0]});
  EXPECT_EQ(mixed.size(), 2u);
}

TEST(Model3DRenderItems, MotionBlurInstancesAreTheCameraCorrectionTimesTheSampleMatrix) {
  ItemScene s;
  lib::Model3DSampleRange range;
  range.first = 0;
  range.last = 40;
  // The range 0..40 with step 40 gives two sample times, 0 and 40. These match the two layer
  // sample matrices passed to Prepare.
  range.step = 40;
  const std::vector<lib::Matrix4> layerSamples = {ItemTranslation(0, 0, 0), ItemTranslation(30, 5, 0)};
  const ItemGroups groups = s.Prepare(range, 0, layerSamples);
  ASSERT_FALSE(groups.empty());
  // The root node holds one set of batch matrices per sample, so two here.
  ASSERT_EQ(groups[0]->root->sampleBatchMatrices.size(), 2u);

  const lib::Matrix4 inverseView = ItemTranslation(0, 0, 500);
  lib::MotionBlurSampleList cameras;
  // The first camera keeps its default view. The second has its view shifted by 12 in x, so the
  // correction differs between samples.
  for (float shift : {0.0f, 12.0f}) {
    auto camera = lib::Camera::CreateDefault(1920, 1080, 1.0f);
    lib::Matrix4 view = camera->ViewMatrix();
    view *= ItemTranslation(shift, 0, 0);
    camera->Frustum()->SetViewMatrix(view);
    cameras.push_back(lib::MotionBlurCameraSample::Create(camera, 0));
  }
  s.renderer->Settings().motionBlurAllowed = true;
  s.renderer->Settings().viewMode = lib::ViewMode_CompositionCamera;
  // This asks for two samples with camera correction on, using the inverse view and the two camera
  // samples.
  const ItemList items = s.Build(groups, 2, true, inverseView, cameras);
  ASSERT_EQ(items.size(), 1u);
  const auto& node = *groups[0]->root;
  for (size_t sample = 0; sample < 2; ++sample) {
    // The correction for a sample is the inverse view times that sample camera's view. For sample
    // 0 this is the inverse view times the unshifted view.
    const lib::Matrix4 c = inverseView * cameras[sample]->camera->ViewMatrix();
    for (size_t b = 0; b < node.batchIndices.size(); ++b) {
      const lib::Matrix4 expected = c * node.sampleBatchMatrices[sample][b];
      // An item's instances are indexed first by the node's batch index, then by sample. Each
      // entry holds one matrix per instance.
      const auto& got = items[0]->instances[node.batchIndices[b]][sample];
      ASSERT_EQ(got.size(), 2u) << "both instances";
      for (int k = 0; k < 16; ++k) EXPECT_NEAR(got[0][k], expected[k], 1e-3f) << sample << " " << b << " " << k;
    }
  }
  // Another view mode draws every sample with the world matrices.
  s.renderer->Settings().viewMode = lib::ViewMode_NoCamera;
  const ItemList still = s.Build(groups, 2, true, inverseView, cameras);
  // In the no-camera view mode, sample 1 of batch 0 equals the node's plain world batch matrix.
  // Neither the camera correction nor the shifted sample is applied.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(still[0]->instances[0][1][0][k], node.batchMatrices[0][k]);
}

}  // namespace
