// The model layer's material as the scene builder makes it: the motion-blur
// sample step, the sample range the model is prepared over, the times and
// the clip window handed to the material, and cancellation around the
// preparation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/materials/MaterialFactoryContext.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterialFactory.h"
#include "modules/lumo/lumolib/materials/SampleRangeStep.h"
#include "siblings/project/assets/Model3DAnimationAssetInstance.h"
#include "siblings/project/assets/Model3DAnimationCache.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"

namespace {

using namespace pendrel::test::modelpass;

// The context owns the animation cache and hands out only a weak pointer, so the cache lives
// exactly as long as the fixture's context.
class ModelFactoryAnimationContext : public lumo::MaterialFactoryContext {
 public:
  std::weak_ptr<project::Model3DAnimationCache> AnimationCache() const override { return cache; }
  std::shared_ptr<project::Model3DAnimationCache> cache = std::make_shared<project::Model3DAnimationCache>();
};

// A model layer from frame 4 on whose one instance slides (animated, so
// that every sample time gets geometry of its own).
struct ModelFactoryScene {
  project::Model3DTestScene scene = project::MakeModel3DTestScene();
  std::shared_ptr<TrippingRenderer> renderer = MakeTrippingRenderer();
  ModelFactoryAnimationContext context;

  // Start 4 and end 54 give the 50 frames that LayerFrameCount reports. The 100 x 50 plane is the
  // clip window's size, and the five motion-blur samples set the step used in the blurred case.
  ModelFactoryScene() {
    scene.layer->SetStartFrame(4);
    scene.layer->SetEndFrame(54);
    scene.layer->SetPlaneSize(100, 50);
    auto model = project::MakeModel3DBoxes(1, scene.project);
    auto instance = scene.layer->AddModel(model);
    instance->AddAnimationInstance(std::make_shared<project::Model3DAnimationAssetInstance>(
        project::MakeModel3DSlide(*model, L"slide.fbx", scene.project)));
    renderer->MotionBlur()->maxSamples = 5;
  }

  // Each request points at this fixture's renderer and context by raw pointer, so it must not
  // outlive the fixture. Frame 10 and blend mode 2 are what the still material reports back.
  lumo::Model3DMaterialRequest Request(bool motionBlur, int32_t first, int32_t last) {
    lumo::Model3DMaterialRequest request;
    request.name = L"0" + scene.layer->ID().ToWString();
    request.layer = scene.layer;
    request.composition = scene.composition;
    request.textureEnvMode = lumo::TextureEnvMode::Create(3);
    request.properties = lumo::MaterialProperties::Create();
    // Eight identity sample matrices, so no sample moves the model by itself.
    request.sampleMatrices.assign(8, lumo::Matrix4());
    request.project = scene.project;
    request.frame = 10;
    request.first = first;
    request.last = last;
    request.blendMode = 2;
    request.renderer = renderer.get();
    request.motionBlur = motionBlur;
    request.context = &context;
    return request;
  }
};

// The cases fit step = ceil((last - first) / (maxSamples - 1)), at least 1. Five samples over
// 10..20 give ceil(10 / 4) = 3, nine over -40..40 give 80 / 8 = 10, and one sample, no renderer or
// an empty window give 1.
TEST(Model3DLayerMaterialFactory, TheSampleStepIsTheCeilingOfTheWindowOverTheSampleGaps) {
  struct Case {
    bool renderer;
    int maxSamples;
    int32_t first;
    int32_t last;
    int32_t step;
  };
  const Case cases[] = {
      {true, 5, 10, 20, 3},   // ceil(10 / 4)
      {true, 1, 10, 20, 1},   // one sample
      {false, 5, 10, 20, 1},  // no renderer
      {true, 2, 10, 20, 10},  // both ends
      {true, 3, 0, 1, 1},     // a window narrower than the gaps
      {true, 5, 20, 20, 1},   // a single time
      {true, 9, -40, 40, 10},
  };
  auto renderer = MakeTrippingRenderer();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxSamples) + " samples over " + std::to_string(c.first) + ".." +
                 std::to_string(c.last));
    renderer->MotionBlur()->maxSamples = c.maxSamples;
    EXPECT_EQ(lumo::SampleRangeStep(c.renderer ? renderer.get() : nullptr, c.first, c.last), c.step);
  }
}

TEST(Model3DLayerMaterialFactory, WithoutMotionBlurTheModelIsPreparedAtTheLayerTimeOnly) {
  ModelFactoryScene f;
  // Frame 10 of a 25 fps composition, the layer starting at frame 4.
  const int32_t layerTime = 240;
  // Frame 10 less start frame 4 is 6 frames, and 6 x 40 ms = 240 ms at 25 fps; the composition
  // time is 10 x 40 = 400 ms.
  const auto still = lumo::CreateModel3DLayerMaterial(f.Request(false, 10, 20));
  ASSERT_TRUE(still);
  ASSERT_EQ(still->OwnGroups().size(), 1u);
  // The slide animation keeps the group from being static even with a single sample.
  EXPECT_FALSE(still->OwnGroups()[0]->isStatic);
  EXPECT_EQ(still->OwnGroups()[0]->sampleGeometry.size(), 1u);
  EXPECT_EQ(still->OwnGroups()[0]->relativeTime, layerTime);
  EXPECT_EQ(still->LayerTime(), layerTime);
  EXPECT_EQ(still->CompositionTime(), 400);
  EXPECT_EQ(still->LayerFrame(), 6);
  EXPECT_EQ(still->LayerFrameCount(), 50);
  EXPECT_EQ(still->BlendMode(), 2);
  EXPECT_EQ(still->Kind(), lumo::MaterialKind_Model3D);

  // With motion blur: samples at 10, 13, 16 and 19.
  const auto blurred = lumo::CreateModel3DLayerMaterial(f.Request(true, 10, 20));
  ASSERT_TRUE(blurred);
  // Step 3 from 10 gives 10, 13, 16 and 19; the next time, 22, passes 20, so the window's end is
  // not itself a sample.
  EXPECT_EQ(blurred->OwnGroups()[0]->sampleGeometry.size(), 4u);
  const lumo::Model3DSampleRange range = lumo::Model3DMaterialSampleRange(f.Request(true, 10, 20), layerTime);
  EXPECT_EQ(range.SampleTimes(layerTime), (std::vector<int32_t>{10, 13, 16, 19}));
  // Without motion blur the range has the layer time as its only sample, whatever first and last
  // are.
  EXPECT_EQ(lumo::Model3DMaterialSampleRange(f.Request(false, 10, 20), layerTime).SampleTimes(layerTime),
            (std::vector<int32_t>{layerTime}));
}

TEST(Model3DLayerMaterialFactory, TheClipWindowLiesUnderTheWorldMatrixOrUnderParentTimesWorld) {
  ModelFactoryScene f;
  for (const bool useWorld : {true, false}) {
    SCOPED_TRACE(useWorld ? "world alone" : "parent x world");
    auto request = f.Request(false, 0, 0);
    request.parentMatrix = PassTranslation(10.0f, 0.0f, 0.0f);
    request.worldMatrix.Scale(2.0f, 2.0f, 1.0f);
    request.useWorldMatrix = useWorld;
    const auto material = lumo::CreateModel3DLayerMaterial(request);
    ASSERT_TRUE(material);
    ASSERT_TRUE(material->GetClipWindow());
    // The plane is 100 x 50; corner 3 is (w, h, 0).
    const lumo::Point3 corner = material->GetClipWindow()->corners[3];
    // The corner (100, 50, 0) scaled by 2 is (200, 100), and the parent's translation then moves x
    // to 210, so the world matrix applies first and the parent second.
    EXPECT_FLOAT_EQ(corner.x, useWorld ? 200.0f : 210.0f);
    EXPECT_FLOAT_EQ(corner.y, 100.0f);
    // The material keeps the plane's size whatever the matrices are.
    EXPECT_EQ(material->Width(), 100);
    EXPECT_EQ(material->Height(), 50);
  }
}

// The first run counts how often the renderer is asked about cancelling. Each later run cancels
// from one of those checks on, and every one of them must give no material.
TEST(Model3DLayerMaterialFactory, ACancelBeforeOrAfterThePreparationMakesNoMaterial) {
  ModelFactoryScene f;
  f.renderer->calls = 0;
  ASSERT_TRUE(lumo::CreateModel3DLayerMaterial(f.Request(false, 0, 0)));
  const int checks = f.renderer->calls;
  ASSERT_GE(checks, 2) << "asked before and after the preparation";
  for (int from = 0; from < checks; ++from) {
    SCOPED_TRACE("cancelled from check " + std::to_string(from));
    f.renderer->calls = 0;
    f.renderer->abortFrom = from;
    EXPECT_FALSE(lumo::CreateModel3DLayerMaterial(f.Request(false, 0, 0)));
  }
}

}  // namespace
