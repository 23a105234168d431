/*
 * Tests how a model layer is turned into render groups. They check whether an instance is drawn
 * from the asset's own batches or from animation-blended copies, how many geometry and matrix
 * lists motion blur produces, which post-processing blending runs, and how transform nodes become
 * per-batch matrices. Further tests cover frustum-limited bounds, the skipping of instances whose
 * asset has been removed, the pivot rotation helper, and the plane a planar-reflection receiver
 * stands on. Each case builds its own PrepFixture, a fresh scene and animation cache, and calls
 * PrepareModel3DLayer through it. Expected values are recomputed from the same matrices and keys
 * the test set.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "siblings/project/assets/Model3DAnimationAssetInstance.h"
#include "siblings/project/assets/Model3DAnimationCache.h"
#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "tests/lumolib/materials/MaterialFixtures.h"

namespace {

using namespace kavo::project;
using kavo::lumo::lib::Camera;
using kavo::lumo::lib::Matrix4;
using kavo::lumo::lib::Model3DRenderGroup;
using kavo::lumo::lib::Model3DRenderGroupNode;
using kavo::lumo::lib::Model3DSampleRange;
using kavo::lumo::lib::Point3;
using kavo::lumo::lib::PrepareModel3DLayer;
using kavo::lumo::lib::Vector3;

using PrepGroups = std::vector<std::shared_ptr<Model3DRenderGroup>>;

Matrix4 PrepTranslation(float x, float y, float z) {
  Matrix4 m;
  m.Translate(x, y, z);
  return m;
}

// The tolerance grows with magnitude, 1e-3 times (1 + |b|), so an element of 1000 may differ by
// about 1.
void PrepExpectMatrixNear(const Matrix4& a, const Matrix4& b, const std::string& what) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b[k], 1e-3f * (1.0f + std::fabs(b[k]))) << what << " element " << k;
}

struct PrepFixture {
  Model3DTestScene scene = MakeModel3DTestScene();
  // The fixture holds the only owner; resetting it makes the preparation see an expired cache.
  std::shared_ptr<Model3DAnimationCache> cache = std::make_shared<Model3DAnimationCache>();

  // When no per-sample matrices are given, layerMatrix is repeated once per sample time, so the
  // two lists always have the same length.
  PrepGroups Prepare(int32_t pass, int32_t time, const Model3DSampleRange& range,
                     const std::vector<Matrix4>& sampleLayerMatrices = {}, const Matrix4& layerMatrix = Matrix4()) {
    std::vector<Matrix4> samples = sampleLayerMatrices;
    if (samples.empty()) samples.assign(range.SampleTimes(time).size(), layerMatrix);
    return PrepareModel3DLayer(pass, 10, time, scene.project, scene.layer, L"Models", range,
                               kavo::lumo::lib::TextureEnvMode::Create(0), nullptr, layerMatrix, samples, cache);
  }
};

TEST(Model3DPreparation, StaticOrAnimatedByTheInstancesAnimations) {
  struct Case {
    const char* name;
    int animations;     // slides added to the instance
    bool firstReady;    // the first slide passes the ready test
    bool keepCache;
    bool expectStatic;
  };
  // Only the first slide's readiness is set. In "second of two ready" the first slide is not ready
  // and the second keeps its default, and the group is still expected to be animated.
  const Case cases[] = {
      {"no animation", 0, true, true, true},
      {"animation not ready", 1, false, true, true},
      {"ready animation", 1, true, true, false},
      {"second of two ready", 2, false, true, false},
      {"animation cache gone", 1, true, false, true},
  };
  for (const Case& c : cases) {
    PrepFixture f;
    auto model = MakeModel3DBoxes(2, f.scene.project);
    auto instance = f.scene.layer->AddModel(model);
    for (int a = 0; a < c.animations; ++a) {
      auto slide = MakeModel3DSlide(*model, L"slide.fbx", f.scene.project);
      if (a == 0) slide->SetReady(c.firstReady);
      instance->AddAnimationInstance(std::make_shared<Model3DAnimationAssetInstance>(slide));
    }
    // Dropping the fixture's pointer expires the cache before preparation.
    if (!c.keepCache) f.cache.reset();
    const PrepGroups groups = f.Prepare(1, 0, {0, 0, 1});
    ASSERT_EQ(groups.size(), 1u) << c.name;
    EXPECT_EQ(groups[0]->isStatic, c.expectStatic) << c.name;
    ASSERT_EQ(groups[0]->sampleGeometry.size(), 1u) << c.name;
    if (c.expectStatic) {
      // A static group points at the asset's own batch vector and gets no animation pair.
      EXPECT_EQ(groups[0]->sampleGeometry[0], model->GeometryBatches()) << c.name << ": the asset's own batches";
      EXPECT_EQ(groups[0]->root->groupID, model->RootGroup()->ID()) << c.name;
      EXPECT_FALSE(groups[0]->pair) << c.name;
    } else {
      // An animated group holds new batches, whose first differs from the asset's, together with a
      // pair.
      EXPECT_NE(groups[0]->sampleGeometry[0][0], model->GeometryBatches()[0]) << c.name << ": blended copies";
      EXPECT_TRUE(groups[0]->pair) << c.name;
    }
  }
}

TEST(Model3DPreparation, OneGeometryListAndMatrixListPerMotionBlurSample) {
  struct Case {
    Model3DSampleRange range;
    size_t count;  // floor((last - first) / step) + 1
  };
  // Worked counts: 0..40 step 10 gives 40 / 10 + 1 = 5; 0..45 gives floor(4.5) + 1 = 5; -20..20
  // step 20 gives 3; 5..6 step 7 gives 1.
  const Case cases[] = {{{0, 0, 10}, 1}, {{0, 40, 10}, 5}, {{0, 45, 10}, 5}, {{-20, 20, 20}, 3}, {{5, 6, 7}, 1}};
  for (const Case& c : cases) {
    PrepFixture f;
    auto model = MakeModel3DBoxes(1, f.scene.project);
    auto instance = f.scene.layer->AddModel(model);
    instance->AddAnimationInstance(
        std::make_shared<Model3DAnimationAssetInstance>(MakeModel3DSlide(*model, L"a.fbx", f.scene.project)));
    const PrepGroups groups = f.Prepare(1, 100, c.range);
    ASSERT_EQ(groups.size(), 1u);
    const std::string what = std::to_string(c.range.first) + ".." + std::to_string(c.range.last);
    EXPECT_EQ(groups[0]->sampleGeometry.size(), c.count) << what;
    EXPECT_EQ(groups[0]->root->sampleBatchMatrices.size(), c.count) << what;
    // Each sample is blended at its own time: the slide moves x by 30 a second
    // (holding its first key before time 0).
    const auto times = c.range.SampleTimes(100);
    for (size_t i = 0; i < groups[0]->sampleGeometry.size() && i < times.size(); ++i)
      EXPECT_NEAR(groups[0]->sampleGeometry[i][0]->BoundingBox().centre[0], std::max(0, times[i]) * 30.0f / 1000.0f, 1e-3f)
          << what << " sample " << i;
  }
}

TEST(Model3DPreparation, BlendingLeavesTheModelsImportOptionsAsTheUserSetThem) {
  PrepFixture f;
  auto model = MakeModel3DBoxes(1, f.scene.project);
  // The asset's options ask for file normals at 30 degrees; blending two animations must not write
  // over them.
  model->OriginalOptions()->SetNormalGenerationMode(NormalGeneration_FromFile);
  model->OriginalOptions()->SetAutoSmoothingAngle(30.0f);
  auto instance = f.scene.layer->AddModel(model);
  auto first = MakeModel3DSlide(*model, L"a.fbx", f.scene.project);
  auto second = MakeModel3DSlide(*model, L"b.fbx", f.scene.project);
  instance->AddAnimationInstance(std::make_shared<Model3DAnimationAssetInstance>(first));
  instance->AddAnimationInstance(std::make_shared<Model3DAnimationAssetInstance>(second));
  // Preparation runs the displacements, and the options they used are read back from the second
  // slide.
  f.Prepare(1, 0, {0, 0, 1});
  // The displacements ran with smoothing raised for two animations...
  EXPECT_EQ(second->LastDisplacementOptions().NormalGenerationMode(), NormalGeneration_Smooth);
  EXPECT_FLOAT_EQ(second->LastDisplacementOptions().AutoSmoothingAngle(), 80.0f);
  // ...and the asset's own options, the user's, are what they were.
  EXPECT_EQ(model->OriginalOptions()->NormalGenerationMode(), NormalGeneration_FromFile);
  EXPECT_FLOAT_EQ(model->OriginalOptions()->AutoSmoothingAngle(), 30.0f);
}

TEST(Model3DPreparation, AbcAnimationsInAnyCaseFlipTheNormals) {
  // The extension is matched regardless of case but needs a dot before it: "abc" alone and a name
  // ending in .obj do not flip.
  const std::pair<const wchar_t*, bool> cases[] = {{L"walk.abc", true},  {L"walk.ABC", true}, {L"Walk.aBc", true},
                                                   {L"walk.fbx", false}, {L"abc", false},     {L"abc.obj", false}};
  for (const auto& [file, flips] : cases) {
    PrepFixture f;
    auto model = MakeModel3DBoxes(1, f.scene.project);
    auto instance = f.scene.layer->AddModel(model);
    instance->AddAnimationInstance(
        std::make_shared<Model3DAnimationAssetInstance>(MakeModel3DSlide(*model, file, f.scene.project)));
    const PrepGroups groups = f.Prepare(1, 0, {0, 0, 1});
    ASSERT_EQ(groups.size(), 1u);
    // The first face of a box faces +z; its normal points out unless flipped.
    const float nz = groups[0]->sampleGeometry[0][0]->Data()[10];
    EXPECT_FLOAT_EQ(nz, flips ? -1.0f : 1.0f) << std::string(file, file + std::wcslen(file));
  }
}

TEST(Model3DPreparation, PassKindFourOnlyRecomputesBoxes) {
  // Passes 1 and 4 are prepared at time 1000, by which point the slide has moved x by 30.
  for (int32_t pass : {1, 4}) {
    PrepFixture f;
    auto model = MakeModel3DBoxes(1, f.scene.project);
    // Normals and tangents no post-processing would give.
    float* data = model->GeometryBatches()[0]->Data();
    for (int v = 0; v < model->GeometryBatches()[0]->VertexCount(); ++v)
      for (int k = 5; k < 11; ++k) data[v * 11 + k] = 7.0f;
    auto instance = f.scene.layer->AddModel(model);
    instance->AddAnimationInstance(
        std::make_shared<Model3DAnimationAssetInstance>(MakeModel3DSlide(*model, L"a.fbx", f.scene.project)));
    const PrepGroups groups = f.Prepare(pass, 1000, {0, 0, 1});
    ASSERT_EQ(groups.size(), 1u);
    const auto& blended = *groups[0]->sampleGeometry[0][0];
    EXPECT_NEAR(blended.BoundingBox().centre[0], 30.0f, 1e-3f) << pass;
    // Pass 4 keeps the 7s, so only the box was recomputed; pass 1 rewrites normals and tangents.
    EXPECT_EQ(blended.Data()[8] == 7.0f, pass == 4) << "normals, pass " << pass;
    EXPECT_EQ(blended.Data()[5] == 7.0f, pass == 4) << "tangents, pass " << pass;
    // The pair's frame-0 flag is set for every pass except 4.
    EXPECT_EQ(groups[0]->pair->LastFrame0Flag(), pass != 4) << pass;
  }
}

TEST(Model3DPreparation, NodeMatricesFollowTheTransformTree) {
  PrepFixture f;
  // Root group (no batches) > child A (batch 0) > grandchild B (batch 1);
  // only the root and A have transform nodes, the second A node is a
  // duplicate that loses.
  auto rootGroup = std::make_shared<Model3DGroup>(L"Root");
  auto groupA = std::make_shared<Model3DGroup>(L"A");
  auto groupB = std::make_shared<Model3DGroup>(L"B");
  groupA->AddGeometryBatch(0);
  groupB->AddGeometryBatch(1);
  groupB->AddGeometryBatch(7);  // past the asset's batches (a damaged project)
  groupA->AddChildGroup(groupB);
  rootGroup->AddChildGroup(groupA);
  auto boxes = MakeModel3DBoxes(2, nullptr);
  // The tree is built by hand; only the two box batches and their materials are taken from the
  // helper asset.
  auto model = Model3DAsset::Create(L"Tree", boxes->GeometryBatches(), boxes->Materials(), rootGroup);
  f.scene.project->Assets().Add(model);
  auto instance = f.scene.layer->AddModel(model);
  // The root node adds z + 5, A adds x + 10, and the duplicate for A's group adds x + 99; the test
  // expects only nodeA to be used.
  auto rootNode = std::make_shared<Model3DTransformNode>(rootGroup->ID(), PrepTranslation(0, 0, 5));
  auto nodeA = std::make_shared<Model3DTransformNode>(groupA->ID(), PrepTranslation(10, 0, 0));
  auto duplicate = std::make_shared<Model3DTransformNode>(groupA->ID(), PrepTranslation(99, 0, 0));
  rootNode->AddChildNode(nodeA);
  rootNode->AddChildNode(duplicate);
  // A moves along y over time: 0 at 0 ms, 100 at 1000 ms.
  auto keys = nodeA->Properties()->KeyFrames("position");
  ASSERT_TRUE(keys);
  keys->Set(0, Point3D(0.0f, 0.0f, 0.0f));
  keys->Set(1000, Point3D(0.0f, 100.0f, 0.0f));
  instance->SetTransformNode(rootNode);

  // Samples fall at 400, 500 and 600 ms around time 500, each with its own layer matrix (x + 1, +
  // 2, + 3); the static matrices use layerMatrix, z + 1000.
  const Model3DSampleRange range{400, 600, 100};
  const std::vector<Matrix4> layerAtSample = {PrepTranslation(1, 0, 0), PrepTranslation(2, 0, 0),
                                              PrepTranslation(3, 0, 0)};
  const Matrix4 layerMatrix = PrepTranslation(0, 0, 1000);
  const PrepGroups groups = f.Prepare(1, 500, range, layerAtSample, layerMatrix);
  ASSERT_EQ(groups.size(), 1u);
  const Model3DRenderGroupNode& root = *groups[0]->root;
  EXPECT_EQ(root.id, rootNode->ID());
  ASSERT_EQ(root.batchMatrices.size(), 1u) << "a group without batches still has one matrix";
  ASSERT_EQ(root.sampleBatchMatrices.size(), 3u);
  // Each of the three samples also gets exactly one matrix.
  for (const auto& sample : root.sampleBatchMatrices) EXPECT_EQ(sample.size(), 1u);

  ASSERT_EQ(root.children.size(), 1u);
  const Model3DRenderGroupNode& a = *root.children[0];
  EXPECT_EQ(a.id, nodeA->ID()) << "the first node of a group ID wins";
  // Static matrix: the layer matrix times A's world matrix at the prepare time of 500.
  PrepExpectMatrixNear(a.batchMatrices[0],
                       layerMatrix * nodeA->WorldTransformationAtTime(500, nullptr, nullptr, nullptr, true, true, true),
                       "static A");
  // Oracle: layer matrix of the sample times A's world matrix at the sample time,
  // which is root (z + 5) then A (x + 10, y = time / 10).
  for (size_t i = 0; i < 3; ++i) {
    const float t = static_cast<float>(400 + 100 * i);
    // For sample 1 this is x + 2, then z + 5, then y + 50, then x + 10, so the origin lands at
    // (12, 50, 5).
    PrepExpectMatrixNear(a.sampleBatchMatrices[i][0],
                         layerAtSample[i] * PrepTranslation(0, 0, 5) * PrepTranslation(0, t / 10.0f, 0) *
                             PrepTranslation(10, 0, 0),
                         "A sample " + std::to_string(i));
  }
  ASSERT_EQ(a.children.size(), 1u);
  const Model3DRenderGroupNode& b = *a.children[0];
  // B has no node of its own, so its id is the instance's, and both batch entries, including the
  // out-of-range 7, get A's matrix.
  EXPECT_EQ(b.id, instance->ID()) << "no node of its own: the instance's ID";
  ASSERT_EQ(b.batchMatrices.size(), 2u);
  for (const auto& m : b.batchMatrices) PrepExpectMatrixNear(m, a.batchMatrices[0], "B inherits A");
  // In each sample, B's second entry, the one for batch 7, equals A's single matrix.
  for (size_t i = 0; i < 3; ++i) PrepExpectMatrixNear(b.sampleBatchMatrices[i][1], a.sampleBatchMatrices[i][0], "B sample");

  // Corners: batch 0 under A's matrix and batch 1 under B's; index 7 is skipped.
  std::vector<Point3> corners;
  root.CollectBoxCorners(groups[0]->FirstGeometry(), corners);
  // Two boxes of eight corners each, from batches 0 and 1; batch 7 adds none.
  EXPECT_EQ(corners.size(), 16u);
}

TEST(Model3DPreparation, BoundsCountOnlyBoxesInsideTheFrustum) {
  PrepFixture f;
  auto model = MakeModel3DBoxes(1, f.scene.project);
  f.scene.layer->AddModel(model);
  // A default 1920 x 1080 camera; its view frustum decides which boxes count.
  const auto camera = Camera::CreateDefault(1920, 1080, 1.0);
  struct Case {
    const char* name;
    Matrix4 layer;
    bool inside;
  };
  // Moving the layer 1e7 along z or along x puts the box outside the default camera's frustum.
  const Case cases[] = {{"at the origin", Matrix4(), true},
                        {"far behind the camera", PrepTranslation(0, 0, 1.0e7f), false},
                        {"far to the side", PrepTranslation(1.0e7f, 0, 0), false}};
  for (const Case& c : cases) {
    const PrepGroups groups = f.Prepare(1, 0, {0, 0, 1}, {}, c.layer);
    ASSERT_EQ(groups.size(), 1u);
    Point3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    // ExtendBounds only widens min and max with boxes inside the frustum, so an outside box leaves
    // the FLT_MAX sentinels in place.
    groups[0]->root->ExtendBounds(camera->FrustumRef(), groups[0]->FirstGeometry(), min, max);
    if (c.inside) {
      // The box is 20 wide around the origin.
      EXPECT_NEAR(min.x, -10.0f, 1e-3f) << c.name;
      EXPECT_NEAR(max.z, 10.0f, 1e-3f) << c.name;
    } else {
      EXPECT_EQ(min.x, FLT_MAX) << c.name;
      EXPECT_EQ(max.y, -FLT_MAX) << c.name;
    }
    // The depth range starts inverted and ends ordered only when some box was counted.
    Point3 lowest{0, 0, FLT_MAX}, highest{0, 0, -FLT_MAX};
    groups[0]->root->ViewDepthRange(groups[0]->FirstGeometry(), *camera, lowest, highest);
    EXPECT_EQ(lowest.z < highest.z, c.inside) << c.name;
  }
}

TEST(Model3DPreparation, InstancesWhoseModelHasGoneAreSkipped) {
  PrepFixture f;
  auto kept = MakeModel3DBoxes(1, f.scene.project);
  auto gone = MakeModel3DBoxes(1, f.scene.project);
  f.scene.layer->AddModel(gone);
  f.scene.layer->AddModel(kept);
  // Removing the asset leaves the instance on the layer with no model behind it.
  f.scene.project->Assets().Remove(gone->ID());
  const PrepGroups groups = f.Prepare(1, 0, {0, 0, 1});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->asset.lock(), kept);
  // A second preparation over the same layer still skips it.
  EXPECT_TRUE(f.Prepare(1, 0, {0, 0, 1}).size() == 1u);
  Model3DTestScene empty = MakeModel3DTestScene();
  // A layer with no instances gives no groups, even with a null texture mode and an empty cache
  // reference.
  EXPECT_TRUE(PrepareModel3DLayer(1, 0, 0, empty.project, empty.layer, L"x", {}, nullptr, nullptr, Matrix4(), {},
                                  std::weak_ptr<Model3DAnimationCache>())
                  .empty());
}

TEST(Model3DPreparation, PivotRotationTurnsFromOntoToAboutThePivot) {
  // A fixed seed, so that any failure repeats.
  std::mt19937 random(76);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  auto unit = [&] {
    Vector3 v{normal(random), normal(random), normal(random)};
    return kavo::lumo::lib::vec::Normalised(v);
  };
  using kavo::lumo::lib::vec::Cross;
  using kavo::lumo::lib::vec::Dot;
  int checked = 0;
  for (int i = 0; i < 200; ++i) {
    const Vector3 from = unit(), to = unit();
    const Vector3 axis = Cross(from, to);
    // Nearly parallel or opposite pairs give no usable axis and are skipped; the count below
    // checks that most of the 200 pairs remain.
    if (std::sqrt(Dot(axis, axis)) < 1e-2f) continue;
    const Point3 pivot{normal(random) * 500.0f, normal(random) * 500.0f, normal(random) * 500.0f};
    // The same rotation is expected whichever sign the axis has.
    for (float sign : {1.0f, -1.0f}) {
      const Vector3 signedAxis{axis.x * sign, axis.y * sign, axis.z * sign};
      const Matrix4 r = kavo::lumo::lib::PivotRotation(pivot, from, to, signedAxis);
      // The point one unit along from, relative to the pivot, must land one unit along to.
      const Point3 tip = r.TransformPoint(Point3{pivot.x + from.x, pivot.y + from.y, pivot.z + from.z});
      EXPECT_NEAR(tip.x - pivot.x, to.x, 2e-3f) << i;
      EXPECT_NEAR(tip.y - pivot.y, to.y, 2e-3f) << i;
      EXPECT_NEAR(tip.z - pivot.z, to.z, 2e-3f) << i;
      // The pivot itself must stay where it is.
      const Point3 fixed = r.TransformPoint(pivot);
      EXPECT_NEAR(fixed.x, pivot.x, 1e-2f);
      EXPECT_NEAR(fixed.z, pivot.z, 1e-2f);
    }
    ++checked;
  }
  EXPECT_GT(checked, 150);
  // Equal from and to must give the identity, whatever axis is passed.
  const Matrix4 same = kavo::lumo::lib::PivotRotation(Point3{1, 2, 3}, Vector3{0, 0, 1}, Vector3{0, 0, 1},
                                                      Vector3{1, 0, 0});
  PrepExpectMatrixNear(same, Matrix4(), "equal vectors");
}

// A reflecting quad, tilted in its model's own coordinates, in a child group
// placed by its own transform node under a moved root and layer: the
// receiver's plane holds the quad's corners as drawn (through the layer and
// both nodes), and a point in front of the face in the model stays in front
// of the plane, also when the placement scales unevenly or mirrors.
TEST(Model3DPreparation, ReflectionReceiversStandOnTheSurfaceAsDrawn) {
  using kavo::lumo::lib::vec::Cross;
  using kavo::lumo::lib::vec::Dot;
  using kavo::lumo::lib::vec::Normalised;
  // Quad frame: n is the face normal and u, v span the face; v = n x u keeps u, v, n right-handed.
  const Point3 origin{5.0f, 2.0f, -3.0f};
  const Vector3 n = Normalised(Vector3{1.0f, 2.0f, 2.0f});
  const Vector3 u = Normalised(Vector3{2.0f, -1.0f, 0.0f});
  const Vector3 v = Cross(n, u);
  auto corner = [&](float a, float b) {
    return Point3{origin.x + 10.0f * (a * u.x + b * v.x), origin.y + 10.0f * (a * u.y + b * v.y),
                  origin.z + 10.0f * (a * u.z + b * v.z)};
  };
  // The half side is 10 along u and v, so the quad is 20 x 20 around origin.
  const Point3 quad[4] = {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
  std::vector<float> data;
  // Two triangles, corners 0, 1, 2 and 0, 2, 3. Each vertex is 11 floats: position, two zeros,
  // tangent (1, 0, 0) and normal n.
  for (int k : {0, 1, 2, 0, 2, 3})
    data.insert(data.end(), {quad[k].x, quad[k].y, quad[k].z, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, n.x, n.y, n.z});

  // Translate, turn about y and then x, then scale; the rows use this to add a rotation, an uneven
  // scale and a mirror.
  auto turned = [](float x, float y, float z, float sx, float sy, float sz) {
    Matrix4 m = PrepTranslation(x, y, z);
    m.RotateY(0.6f);
    m.RotateX(-0.9f);
    m.Scale(sx, sy, sz);
    return m;
  };
  // The mirrored row's x scale of -1 flips handedness, and the front-side check below must still
  // hold for it.
  struct Row {
    const char* name;
    Matrix4 child;
  } rows[] = {{"moved", PrepTranslation(30.0f, -40.0f, 7.0f)},
              {"turned", turned(30.0f, -40.0f, 7.0f, 1.0f, 1.0f, 1.0f)},
              {"stretched", turned(-12.0f, 3.0f, 50.0f, 1.0f, 3.0f, 0.5f)},
              {"mirrored", turned(4.0f, 0.0f, -9.0f, -1.0f, 1.0f, 1.0f)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepFixture f;
    auto planar = std::make_shared<Model3DMaterial>();
    planar->SetReflectionMode(Model3DMaterial::PlanarReflection);
    auto rootGroup = std::make_shared<Model3DGroup>(L"Root");
    auto childGroup = std::make_shared<Model3DGroup>(L"Mirror");
    childGroup->AddGeometryBatch(1);
    rootGroup->AddChildGroup(childGroup);
    // Batch 0, a small box, stays in the root group; batch 1, the quad, is the only batch of the
    // child group.
    auto model = Model3DAsset::Create(
        L"Mirror",
        {MakeModel3DBoxBatch(0.0f, 0.0f, 0.0f, 2.0f, 2.0f, 2.0f, 0), std::make_shared<GeometryBatch>(data, 1)},
        {std::make_shared<Model3DMaterial>(), planar}, rootGroup);
    f.scene.project->Assets().Add(model);
    auto instance = f.scene.layer->AddModel(model);
    auto rootNode = std::make_shared<Model3DTransformNode>(rootGroup->ID(), PrepTranslation(0.0f, 8.0f, 0.0f));
    auto childNode = std::make_shared<Model3DTransformNode>(childGroup->ID(), row.child);
    rootNode->AddChildNode(childNode);
    instance->SetTransformNode(rootNode);
    const Matrix4 layerMatrix = PrepTranslation(-100.0f, 0.0f, 20.0f);
    // An empty sample range at time 0, with the layer moved to x - 100 and z + 20.
    const PrepGroups groups = f.Prepare(1, 0, Model3DSampleRange{}, {}, layerMatrix);
    ASSERT_EQ(groups.size(), 1u);

    // The receiver is made against a 160 x 90 model triangle list on the same layer.
    auto listMaterial = std::make_shared<pendrel::test::TestMaterial>(12, 160, 90);
    const auto modelList = kavo::lumo::lib::CreatePolygonTriangleList(
        nullptr, 0, 3, {0, 0}, {1, 1}, 160, 90, Matrix4(), Matrix4(), {}, 0.0f,
        kavo::lumo::lib::TextureEnvMode::Create(0), kavo::lumo::lib::TriangleListCallerData{}, listMaterial,
        f.scene.layer->ID(), L"Models", L"", nullptr, kavo::lumo::lib::TriangleListType_Model3D,
        kavo::lumo::lib::TriangleListOptionBytes{}, zytl::ZyID(), 0, 0, 0, 1, nullptr);
    ASSERT_TRUE(modelList);
    // The receiver is built from the group, the list and the planar material; its generator gives
    // the plane's centre and normal.
    const auto receiver = groups[0]->CreateModelReflectionPlane(nullptr, *modelList, *planar);
    ASSERT_TRUE(receiver && receiver->Geometry().Generator());
    const Point3 centre = receiver->Geometry().Generator()->Centre();
    const Vector3 normal = receiver->Geometry().Generator()->Normal();
    EXPECT_NEAR(std::sqrt(Dot(normal, normal)), 1.0f, 1e-4f);

    // Oracle: the matrices straight from the layer and the transform nodes.
    const Matrix4 drawn =
        layerMatrix * childNode->WorldTransformationAtTime(0, nullptr, nullptr, nullptr, true, true, true);
    // Signed distance from the receiver's plane of a model-space point, placed as drawn.
    auto side = [&](const Point3& p) {
      const Point3 q = drawn.TransformPoint(p);
      return Dot(Vector3{q.x - centre.x, q.y - centre.y, q.z - centre.z}, normal);
    };
    // All four corners must lie on the plane.
    for (const Point3& p : quad) EXPECT_NEAR(side(p), 0.0f, 2e-3f);
    // A point one unit along n from the quad's centre must stay clearly in front, also when the
    // placement mirrors or scales unevenly.
    EXPECT_GT(side(Point3{origin.x + n.x, origin.y + n.y, origin.z + n.z}), 0.1f);
  }
}

}  // namespace
