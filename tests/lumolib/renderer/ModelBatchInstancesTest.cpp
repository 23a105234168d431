// Where a model layer's batches are drawn: one list per top-level render
// group node of its prepared model, nodes depth first and parents before
// their children, each batch with its world matrix; anything that is not a
// drawn model answers false and leaves the output alone.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "siblings/project/assets/Model3DAnimationCache.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/Model3DTransformNode.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

using BatchXYZ = std::array<float, 3>;

// A model group: its batches and the translation its transform node adds
// to its parent's placement.
struct BatchTreeGroup {
  // Batch indices this group draws itself.
  std::vector<uint64_t> batches;
  // Added to the parent's placement through the group's transform node.
  BatchXYZ offset;
  std::vector<BatchTreeGroup> children;
};

// An expected instance: the batch and where its node's origin lands.
struct BatchTreeSpot {
  uint64_t batch;
  BatchXYZ at;
};

// Gives one past the largest batch index anywhere in the tree: for batches {0}, {1}, {2}, {3} it
// gives 4; a tree without batches gives 0.
uint64_t BatchTreeCount(const BatchTreeGroup& g) {
  uint64_t n = 0;
  for (uint64_t b : g.batches) n = std::max(n, b + 1);
  for (const auto& c : g.children) n = std::max(n, BatchTreeCount(c));
  return n;
}

// Walks `spec` depth first, building a model group and a matching transform node for each child
// and attaching both to their parents before recursing into the child.
void BatchTreeBuild(const BatchTreeGroup& spec, const std::shared_ptr<project::Model3DGroup>& group,
                    const std::shared_ptr<project::Model3DTransformNode>& node) {
  for (uint64_t b : spec.batches) group->AddGeometryBatch(b);
  for (const auto& childSpec : spec.children) {
    auto child = std::make_shared<project::Model3DGroup>(L"part");
    project::Model3DTransformNode::Matrix base;
    // Each child node's base matrix is just its offset, so a node's origin lands at the sum of the
    // offsets on its path plus the layer's placement.
    base.Translate(childSpec.offset[0], childSpec.offset[1], childSpec.offset[2]);
    auto childNode = std::make_shared<project::Model3DTransformNode>(child->ID(), base);
    group->AddChildGroup(child);
    node->AddChildNode(childNode);
    BatchTreeBuild(childSpec, child, childNode);
  }
}

// A model whose group tree is `spec`, with a box per batch.
std::shared_ptr<project::Model3DAsset> BatchTreeModel(const BatchTreeGroup& spec) {
  std::vector<std::shared_ptr<project::GeometryBatch>> batches;
  // One box per index up to the largest used, so every index in `spec` names an existing batch.
  for (uint64_t b = 0; b < BatchTreeCount(spec); ++b)
    batches.push_back(project::MakeModel3DBoxBatch(static_cast<float>(b) * 50.0f, 0, 0, 20, 20, 20, 0));
  auto root = std::make_shared<project::Model3DGroup>(L"Root");
  project::Model3DTransformNode::Matrix base;
  // The root node's offset comes from the spec's top level, as child offsets do in BatchTreeBuild.
  base.Translate(spec.offset[0], spec.offset[1], spec.offset[2]);
  auto rootNode = std::make_shared<project::Model3DTransformNode>(root->ID(), base);
  BatchTreeBuild(spec, root, rootNode);
  auto model = project::Model3DAsset::Create(L"tree", std::move(batches), {project::Model3DMaterial::Create()}, root);
  model->SetRootTransformNode(rootNode);
  return model;
}

// The list a model layer's material build gives: a model material over the
// layer's prepared groups.
std::shared_ptr<lumo::TriangleList> BatchTreeList(const project::Model3DTestScene& scene,
                                                  const lumo::Matrix4& layerMatrix) {
  auto cache = std::make_shared<project::Model3DAnimationCache>();
  // The layer matrix moves every prepared group, so expected positions below include it.
  auto groups = lumo::PrepareModel3DLayer(1, 0, 0, scene.project, scene.layer, L"Models", {0, 0, 1}, nullptr, nullptr,
                                          layerMatrix, {layerMatrix}, cache);
  auto material = std::make_shared<lumo::Model3DLayerMaterial>(scene.composition, scene.layer, std::move(groups),
                                                               nullptr, scene.project, lumo::MaterialBaseArguments{});
  // A flat 64 x 64 quad as the list's geometry; the model material carries the groups the test
  // checks.
  lumo::Point3 corners[4] = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
  lumo::TriangleListDescription description;
  description.geometry = lumo::PrimitiveGeometry(0, corners, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f);
  description.layerID = scene.layer->ID();
  lumo::TriangleListSharedRecords shared;
  shared.textureMode = lumo::TextureEnvMode::Create(0);
  shared.material = material;
  shared.materialProperties = lumo::MaterialProperties::Create();
  // Built only from the prepared material, without the renderer's own material build.
  return lumo::MakeSharedTriangleList(description, shared, {});
}

class ModelBatchInstancesTest : public ::testing::Test {
 protected:
  void TearDown() override { pendrel::test::ResetGLState(); }
  std::shared_ptr<lumo::Renderer> renderer_ = pendrel::test::MakeRendererWithGL();
};

TEST_F(ModelBatchInstancesTest, PreparedModelsGiveOneListPerTopLevelNodeDepthFirst) {
  // Every expected position below includes this translation of (1, 2, 3).
  const BatchXYZ layerAt{1, 2, 3};
  const struct {
    const char* name;
    std::vector<BatchTreeGroup> models;  // one top-level node each
    std::vector<std::vector<BatchTreeSpot>> expected;
  } cases[] = {
      {"a node with two batches and a child with one",
       {{{0, 1}, {10, 0, 0}, {{{2}, {0, 20, 0}, {}}}}},
       {{{0, {11, 2, 3}}, {1, {11, 2, 3}}, {2, {11, 22, 3}}}}},
      {"two top-level nodes",
       {{{0, 1}, {10, 0, 0}, {}}, {{0}, {0, 0, 30}, {}}},
       {{{0, {11, 2, 3}}, {1, {11, 2, 3}}}, {{0, {1, 2, 33}}}}},
      {"grandchildren before the next child",
       {{{0}, {0, 0, 0}, {{{1}, {5, 0, 0}, {{{2}, {0, 5, 0}, {}}}}, {{3}, {0, 0, 5}, {}}}}},
       {{{0, {1, 2, 3}}, {1, {6, 2, 3}}, {2, {6, 7, 3}}, {3, {1, 2, 8}}}}},
      {"a node without batches adds none of its own",
       {{{}, {0, 0, 0}, {{{0, 1}, {-4, 0, 0}, {}}}}},
       {{{0, {-3, 2, 3}}, {1, {-3, 2, 3}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = project::MakeModel3DTestScene();
    for (const auto& model : c.models) {
      auto asset = BatchTreeModel(model);
      scene.project->Assets().Add(asset);
      scene.layer->AddModel(asset);
    }
    lumo::Matrix4 layerMatrix;
    layerMatrix.Translate(layerAt[0], layerAt[1], layerAt[2]);
    const auto list = BatchTreeList(scene, layerMatrix);
    int hookCalls = 0;
    // The hook stands in for the material build: it must be called once, with the layer's ID and
    // the requested frame 4, and returns the list built above.
    renderer_->SetModelLayerListHookForTesting([&](const zytl::ZyID& id, int32_t frame) {
      ++hookCalls;
      EXPECT_EQ(id, scene.layer->ID());
      EXPECT_EQ(frame, 4);
      return list;
    });

    // One empty list is put in first to show that results are appended after what the output held.
    std::vector<lumo::Model3DBatchInstanceList> out(1);  // what was there stays first
    ASSERT_TRUE(renderer_->CollectModel3DBatchInstances(scene.layer->ID(), 4, scene.layer, scene.composition, out));
    EXPECT_EQ(hookCalls, 1);
    ASSERT_EQ(out.size(), c.expected.size() + 1);
    EXPECT_TRUE(out[0].empty());
    for (size_t g = 0; g < c.expected.size(); ++g) {
      const auto& got = out[g + 1];
      ASSERT_EQ(got.size(), c.expected[g].size()) << "list " << g;
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].batchIndex, c.expected[g][k].batch) << "list " << g << " entry " << k;
        // Each instance's position is where its matrix puts the origin, which is where its node's
        // origin lands.
        const lumo::Point3 origin = got[k].matrix.TransformPoint(lumo::Point3{0, 0, 0});
        EXPECT_NEAR(origin.x, c.expected[g][k].at[0], 1e-4f) << "list " << g << " entry " << k;
        EXPECT_NEAR(origin.y, c.expected[g][k].at[1], 1e-4f) << "list " << g << " entry " << k;
        EXPECT_NEAR(origin.z, c.expected[g][k].at[2], 1e-4f) << "list " << g << " entry " << k;
      }
    }
  }
}

// Without a stand-in for the material build: the layer's scene is built as
// for a colour request (its composition seen through a camera layer).
// Whatever places the layer, the child's batch sits at its own offset
// within the parent's placement.
TEST_F(ModelBatchInstancesTest, ModelLayerOfAProjectIsBuiltLikeAColourRequest) {
  auto scene = project::MakeModel3DTestScene();
  project::CreateLayerMaterialProperties(*scene.layer->Properties());
  scene.composition->AddLayer(project::CameraLayer::Create(L"camera", 0, 250));
  auto asset = BatchTreeModel({{0, 1}, {10, 0, 0}, {{{2}, {0, 20, 0}, {}}}});
  scene.project->Assets().Add(asset);
  scene.layer->AddModel(asset);
  renderer_->SetProject(scene.project);

  std::vector<lumo::Model3DBatchInstanceList> out;
  // No layer or composition is passed and no hook is set, so the renderer finds the layer by ID in
  // its project and builds it itself.
  ASSERT_TRUE(renderer_->CollectModel3DBatchInstances(scene.layer->ID(), 3, nullptr, nullptr, out));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 3u);
  EXPECT_EQ(out[0][0].batchIndex, 0u);
  EXPECT_EQ(out[0][1].batchIndex, 1u);
  EXPECT_EQ(out[0][2].batchIndex, 2u);
  const lumo::Matrix4& parent = out[0][0].matrix;
  // Batches 0 and 1 are on one node, so all 16 matrix entries must be equal.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(out[0][1].matrix[k], parent[k]) << "one node, one placement";
  const lumo::Point3 base = parent.TransformPoint(lumo::Point3{0, 0, 0});
  const lumo::Point3 expected = parent.TransformPoint(lumo::Point3{0, 20, 0});
  const lumo::Point3 child = out[0][2].matrix.TransformPoint(lumo::Point3{0, 0, 0});
  // The child's offset must move the point by more than one unit in the layer's placement, or the
  // next checks would pass without telling anything.
  EXPECT_GT(std::fabs(expected.y - base.y) + std::fabs(expected.x - base.x), 1.0f);
  EXPECT_NEAR(child.x, expected.x, 1e-3f);
  EXPECT_NEAR(child.y, expected.y, 1e-3f);
  EXPECT_NEAR(child.z, expected.z, 1e-3f);
}

TEST_F(ModelBatchInstancesTest, LayersThatAreNoModelsAnswerFalseAndLeaveTheOutputAlone) {
  project::testing::ProjectBuilder builder;
  auto main = builder.Composition(L"Main", 64, 32, 25.0, 50);
  auto solid = builder.Add(main, project::AssetLayer::Create(
                                     L"solid", builder.Solid(L"red", 64, 32, project::KavoColor(1, 0, 0, 1)), 0, 50));
  project::CreateLayerMaterialProperties(*solid->Properties());
  auto title = builder.Add(main, project::TextLayer::Create(L"title", 64, 32, 0));
  renderer_->SetProject(builder.Get());

  // A list with a single instance of batch 7, so any change to the output shows.
  lumo::Model3DBatchInstanceList sentinel{{7, lumo::Matrix4()}};
  const struct {
    const char* name;
    zytl::ZyID id;
  } cases[] = {{"image layer", solid->ID()}, {"text layer", title->ID()}, {"no such layer", project::NewObjectID()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<lumo::Model3DBatchInstanceList> out{sentinel};
    EXPECT_FALSE(renderer_->CollectModel3DBatchInstances(c.id, 0, nullptr, nullptr, out));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 1u);
    // The call answered false and left the sentinel list as it was.
    EXPECT_EQ(out[0][0].batchIndex, 7u);
  }
}

}  // namespace
