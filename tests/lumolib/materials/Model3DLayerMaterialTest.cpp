// The model layer's material over a box standing on a slab: the content
// drawn where the projection says at quality 2 and 3, clip planes fitted to
// the model (and kept proper), the self-reflection skip, the default camera,
// light-pass ranges, the material camera, the model's depth, the lens pass
// over its far part and where the layer's masks lie.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/masks/MaskData.h"
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/LayerStage.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "siblings/lumofactory/DepthOfFieldPrograms.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"

namespace {

using namespace pendrel::test::modelpass;
using pendrel::test::RGBA8;

// A material over BoxOnSlab's prepared groups, plus one triangle list that the material owns; the
// camera, renderer and surface all come from that scene.
struct ModelMaterialScene {
  BoxOnSlab scene{1000, false};
  std::shared_ptr<lumo::Model3DLayerMaterial> material;
  std::shared_ptr<lumo::TriangleList> list;
  // Empty lookup tables with null pointers, shared by every render of the fixture.
  lumo::RenderLookupTables lookup{{}, nullptr, nullptr, nullptr};

  // The placement moves the model as it is prepared. The masks go in through the base arguments,
  // and the content render places them later.
  explicit ModelMaterialScene(const lumo::Matrix4& placement = lumo::Matrix4(),
                              std::shared_ptr<lumo::MaskDataList> masks = nullptr) {
    // A kPassSide square plane, so the material's width equals the destination's side.
    scene.scene.layer->SetPlaneSize(kPassSide, kPassSide);
    scene.groups = scene.Prepare(scene.scene.layer, placement);
    lumo::MaterialBaseArguments base;
    base.masks = std::move(masks);
    material = std::make_shared<lumo::Model3DLayerMaterial>(scene.scene.composition, scene.scene.layer,
                                                            scene.groups, nullptr, scene.scene.project, base);
    list = MakeList(material);
  }

  // There is one sample matrix per motion-blur sample, and the motion-blur option is on only when
  // there are several. optionFlag defaults to 1; the self-reflection test passes 0 so that the
  // render fits the camera's clip planes.
  std::shared_ptr<lumo::TriangleList> MakeList(const std::shared_ptr<lumo::AbstractMaterial>& owner,
                                               uint8_t optionFlag = 1, int samples = 1) const {
    lumo::TriangleListOptionBytes options;
    options.motionBlur = samples > 1 ? 1 : 0;
    return lumo::CreatePolygonTriangleList(
        nullptr, 1, 7, {0, 0}, {1, 1}, kPassSide, kPassSide, lumo::Matrix4(), lumo::Matrix4(),
        std::vector<lumo::Matrix4>(static_cast<size_t>(samples), lumo::Matrix4()),
        0.0f, lumo::TextureEnvMode::Create(0), lumo::TriangleListCallerData{}, owner, scene.scene.layer->ID(),
        L"Models", L"second", scene.material, lumo::TriangleListType_Model3D, options, zytl::ZyID(), optionFlag, 0, 0,
        0, nullptr);
  }

  // RenderContent into a 64 x 64 destination, the result read from the
  // active canvas.
  std::vector<RGBA8> Content(int32_t quality, const std::shared_ptr<lumo::Camera>& camera, int32_t* result = nullptr) {
    // Binding first makes the surface's canvases the render target, so the picture is read from
    // its active canvas rather than from the destination.
    lumo::CanvasSurface& surface = scene.Surface();
    surface.Bind();
    auto destination = std::make_shared<lumo::Canvas>(scene.renderer->GetResourcePool()->GetTexture(
        kPassSide, kPassSide, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr));
    destination->SetSize(kPassSide, kPassSide, quality);
    lumo::LightDataMap lights;
    // No lights and a scale of 1. The result is 0 on a finished render and 2 when it is cancelled,
    // as the self-reflection test checks.
    const int32_t r = material->RenderContent(destination, list, camera, *scene.renderer, quality, 1.0f, lights,
                                              lookup);
    if (result) *result = r;
    // Each render must leave no pending GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const auto& texture = surface.ActiveCanvas()->Texture();
    return pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height);
  }
};

// At the checked points, quality 3 may differ from quality 2 by at most 3 per channel, so both
// draw the same picture.
TEST(Model3DLayerMaterial, RenderContentDrawsTheModelWhereItsProjectionSaysAtQualityTwoAndThree) {
  ModelMaterialScene m;
  const auto two = m.Content(2, m.scene.camera);
  // The slab spans about x 12..52 at 64 pixels; nothing beyond it.
  EXPECT_EQ(PixelAt(two, 32, 32)[3], 255);
  EXPECT_EQ(PixelAt(two, 16, 32)[3], 255);
  EXPECT_EQ(PixelAt(two, 4, 32)[3], 0);
  EXPECT_EQ(PixelAt(two, 60, 60)[3], 0);
  EXPECT_EQ(m.material->Width(), kPassSide);
  const auto three = m.Content(3, m.scene.camera);
  for (const auto& p : {std::make_pair(32, 32), std::make_pair(16, 32), std::make_pair(4, 32), std::make_pair(60, 60)})
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(PixelAt(three, p.first, p.second)[c], PixelAt(two, p.first, p.second)[c], 3)
          << p.first << "," << p.second;
}

TEST(Model3DLayerMaterial, AHalfFloatSurfaceWithoutHalfFloatMultisamplingDrawsAtQualityTwo) {
  ModelMaterialScene m;
  m.scene.renderer->Surface()->SetBitsPerChannel(1001);
  // Half-float multisampling is switched off, so a quality-3 request on this surface cannot
  // multisample and must draw as quality 2.
  m.scene.renderer->SetSupportsHalfFloatMultisample(false);
  // Taken before the render so that the multisample buffer can be inspected after it.
  const auto& multisample = *m.scene.renderer->Surface()->MultisampleFrameBuffer();
  const auto pixels = m.Content(3, m.scene.camera);
  EXPECT_EQ(PixelAt(pixels, 32, 32)[3], 255);
  // An empty colour attachment shows that the multisample path was never set up.
  EXPECT_FALSE(multisample.RenderBufferAt(GL_COLOR_ATTACHMENT0)) << "no multisample buffer was taken";
}

TEST(Model3DLayerMaterial, ASelfReflectionReturnsAtOnceAndTheCameraGetsItsClipPlanesBack) {
  ModelMaterialScene m;
  // With the list registered as a planar reflection receiver during a cube-face pass, the material
  // meets itself as a reflection, so it returns 0 at once and swaps no canvases.
  m.scene.renderer->PlanarReflectionReceivers().push_back(m.list);
  m.scene.renderer->Settings().renderPass = lumo::RenderPass_CubeFace;
  const auto& surface = *m.scene.renderer->Surface();
  const auto backBefore = surface.BackCanvas()->Texture();
  const auto currentBefore = surface.CurrentCanvas()->Texture();
  int32_t result = -1;
  m.Content(2, m.scene.camera, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(surface.BackCanvas()->Texture(), backBefore);
  EXPECT_EQ(surface.CurrentCanvas()->Texture(), currentBefore);

  m.scene.renderer->Settings().renderPass = lumo::RenderPass_Normal;
  m.list = m.MakeList(m.material, 0);  // fits the clip planes
  // Fitting moves the frustum's planes during the render; afterwards they must be exactly as
  // before, whether the render finishes or is cancelled.
  const float nearBefore = m.scene.camera->Frustum()->Near();
  const float farBefore = m.scene.camera->Frustum()->Far();
  m.Content(2, m.scene.camera, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m.scene.camera->Frustum()->Near(), nearBefore);
  EXPECT_EQ(m.scene.camera->Frustum()->Far(), farBefore);
  // Aborted midway: the camera is put back all the same.
  m.scene.renderer->calls = 0;
  // The render is cancelled from the third cancel check on and returns 2, yet near and far are
  // still restored.
  m.scene.renderer->abortFrom = 3;
  m.Content(2, m.scene.camera, &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(m.scene.camera->Frustum()->Near(), nearBefore);
  EXPECT_EQ(m.scene.camera->Frustum()->Far(), farBefore);
  // -1 turns cancelling off again for the next render.
  m.scene.renderer->abortFrom = -1;
  // No camera: the default one draws.
  m.Content(2, nullptr, &result);
  // A null camera still draws, and the render returns 0.
  EXPECT_EQ(result, 0);
}

// A camera at the origin looking down -z, near and far as given.
std::shared_ptr<lumo::Camera> FitCamera(float nearDistance, float farDistance) {
  // The view is the identity, so view depth equals -z.
  auto frustum = lumo::PerspectiveViewFrustum::Construct(lumo::Matrix4(), nearDistance, farDistance, 1.0f, 1.0f);
  return std::make_shared<lumo::Camera>(kPassSide, kPassSide, 1.0f, frustum);
}

// Only the first case has exact expectations: model depths 200..400 give near 150 and far 450, 50
// beyond each end. The other cases must only leave a valid projection.
TEST(Model3DLayerMaterial, FittedClipPlanesCloseInOnTheModelAndStayAProperProjection) {
  struct Case {
    float nearDistance;
    float farDistance;
    float depthFrom;
    float depthTo;
    float expectedNear;  // < 0: only 0 < near < far is required
    float expectedFar;
  };
  const Case cases[] = {
      {1.0f, 100000.0f, 200.0f, 400.0f, 150.0f, 450.0f},  // the worked example
      {1.0f, 100000.0f, 10.0f, 30.0f, -1.0f, -1.0f},      // within 50 of the eye
      {1.0f, 80.0f, 200.0f, 400.0f, -1.0f, -1.0f},        // far clip of 100 or less
      {600.0f, 650.0f, 200.0f, 400.0f, -1.0f, -1.0f},     // model nearer than near - 50
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("near " + std::to_string(c.nearDistance) + " far " + std::to_string(c.farDistance) + " model " +
                 std::to_string(c.depthFrom) + ".." + std::to_string(c.depthTo));
    // A box spanning view depths depthFrom..depthTo in front of the camera.
    const float centre = -(c.depthFrom + c.depthTo) * 0.5f;
    auto properties = lumo::MaterialProperties::Create();
    // Centred at -(from + to) / 2 with depth to - from, the box spans exactly the case's view
    // depths; for 200..400 that is centre -300 and depth 200.
    auto model = project::Model3DAsset::Create(
        L"Deep", {project::MakeModel3DBoxBatch(0, 0, centre, 10, 10, c.depthTo - c.depthFrom, 0)},
        {project::Model3DMaterial::Create()});
    model->SetRootTransformNode(std::make_shared<project::Model3DTransformNode>(model->RootGroup()->ID()));
    project::Model3DTestScene deep = project::MakeModel3DTestScene();
    deep.project->Assets().Add(model);
    deep.layer->AddModel(model);
    // Prepared at time 0 with identity matrices and a single sample.
    auto groups = lumo::PrepareModel3DLayer(lumo::RenderPass_Normal, 0, 0, deep.project, deep.layer, L"Deep", {},
                                            lumo::TextureEnvMode::Create(0), properties, lumo::Matrix4(),
                                            {lumo::Matrix4()}, {});
    lumo::Model3DLayerMaterial material(deep.composition, deep.layer, groups, nullptr, deep.project,
                                        lumo::MaterialBaseArguments{});
    auto camera = FitCamera(c.nearDistance, c.farDistance);
    // FitClipPlanes changes the camera's frustum in place, and nothing here restores it.
    material.FitClipPlanes(*camera);
    const float fittedNear = camera->Frustum()->Near();
    const float fittedFar = camera->Frustum()->Far();
    EXPECT_GT(fittedNear, 0.0f);
    EXPECT_GT(fittedFar, fittedNear);
    if (c.expectedNear >= 0.0f) {
      EXPECT_NEAR(fittedNear, c.expectedNear, 1e-2f);
      EXPECT_NEAR(fittedFar, c.expectedFar, 1e-2f);
    }
  }
  // Nothing to fit: no groups.
  ModelMaterialScene m;
  // With no groups there are no bounds, so the camera keeps its planes exactly.
  lumo::Model3DLayerMaterial empty(m.scene.scene.composition, m.scene.scene.layer, {}, nullptr, m.scene.scene.project,
                                   lumo::MaterialBaseArguments{});
  auto camera = FitCamera(1.0f, 100000.0f);
  empty.FitClipPlanes(*camera);
  EXPECT_EQ(camera->Frustum()->Near(), 1.0f);
  EXPECT_EQ(camera->Frustum()->Far(), 100000.0f);
}

// With five lights, one light pass goes to a separate canvas and the main draw starts at light 4.
// With four lights or none, everything fits the main draw, firstMain stays 0 and no light canvas
// is made.
TEST(Model3DLayerMaterial, FiveLightsOnAFourLightProgramGiveOneLightPassAndTheMainRangeFourToFour) {
  ModelMaterialScene m;
  lumo::CanvasSurface& surface = m.scene.Surface();
  surface.Bind();
  for (int lightCount : {5, 4, 0}) {
    SCOPED_TRACE(lightCount);
    lumo::LightDataMap lights;
    for (int i = 0; i < lightCount; ++i) lights.Add(PassLight());
    int32_t firstMain = -1;
    std::shared_ptr<lumo::Canvas> lightCanvas;
    const auto back = surface.BackCanvas()->Texture();
    m.material->RenderLightPasses(*m.scene.renderer, m.list, m.scene.camera, {}, {}, lights, 2, nullptr, firstMain,
                                  lightCanvas);
    EXPECT_EQ(firstMain, lightCount == 5 ? 4 : 0);
    EXPECT_EQ(static_cast<bool>(lightCanvas), lightCount == 5);
    // The light pass draws elsewhere but must leave the same back canvas in place.
    EXPECT_EQ(surface.BackCanvas()->Texture(), back) << "the target is back in place";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST(Model3DLayerMaterial, TheMaterialCameraAndAFlatDrawThatDrawsNothing) {
  auto camera = lumo::MakeMaterialCamera(200, 100, 2.0f);
  const auto frustum = std::dynamic_pointer_cast<lumo::PerspectiveViewFrustum>(camera->Frustum());
  ASSERT_TRUE(frustum);
  EXPECT_FLOAT_EQ(frustum->FieldOfView(), 1.0473334f);
  // The aspect is 200 / 100 x 2.0 = 4: the width-to-height ratio times the third argument.
  EXPECT_FLOAT_EQ(frustum->Aspect(), 4.0f);
  EXPECT_EQ(frustum->Near(), 1.0f);
  EXPECT_EQ(frustum->Far(), 100000.0f);
  EXPECT_EQ(camera->Width(), 200u);

  ModelMaterialScene m;
  lumo::CanvasSurface& surface = m.scene.Surface();
  surface.Bind();
  const auto back = surface.BackCanvas()->Texture();
  const auto before = pendrel::test::ReadTextureRGBA8(back->name, back->width, back->height);
  // Draw2D on this material leaves the back canvas exactly as it was, pixel for pixel.
  m.material->Draw2D(surface.BackCanvas(), {m.list}, 0, 0, 0, *m.scene.renderer, 2, 1.0f, nullptr);
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(back->name, back->width, back->height), before);
}

TEST(Model3DLayerMaterial, RenderDepthReadsBackTheProjectedDepthOfTheFrontFaces) {
  for (int32_t quality : {2, 3}) {
    SCOPED_TRACE(quality);
    ModelMaterialScene m;
    m.scene.Surface().Bind();
    std::shared_ptr<zytl::gl::ZyTexture> texture;
    std::shared_ptr<zytl::gl::ZyRenderBuffer> buffer;
    EXPECT_EQ(m.material->RenderDepth(nullptr, m.list, nullptr, m.scene.camera, *m.scene.renderer, quality, 1.0f,
                                      texture, buffer),
              0);
    // Quality 3 leaves the depth in the render buffer and quality 2 leaves it in the texture,
    // which is why the readback depends on quality.
    const std::vector<float> depths =
        quality == 3 ? pendrel::test::depth::DepthOf(buffer) : pendrel::test::depth::DepthOf(texture);
    const lumo::Matrix4 clip = m.scene.camera->ProjectionMatrix() * m.scene.camera->ViewMatrix();
    // Rows 2 and 3 of projection x view are applied to the point (0, 0, 10), which the test
    // expects under the centre pixel. (z / w + 1) / 2 maps clip depth from -1..1 into the stored
    // 0..1.
    const float z = clip(2, 2) * 10.0f + clip(2, 3);
    const float w = clip(3, 2) * 10.0f + clip(3, 3);
    EXPECT_NEAR(depths[static_cast<size_t>(32 * kPassSide + 32)], (z / w + 1.0f) * 0.5f, 2e-4f);
    // A corner pixel misses the model and keeps the cleared depth of 1.
    EXPECT_EQ(depths[static_cast<size_t>(2 * kPassSide + 2)], 1.0f);
    // Depth testing must be switched off again afterwards.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A second model layer: a box in front of the slab's left part.
struct FrontBox {
  project::Model3DTestScene scene = project::MakeModel3DTestScene();
  std::shared_ptr<lumo::Model3DLayerMaterial> material;
  // The front box shares the main scene's material properties and is prepared at time 0 like the
  // main model.
  explicit FrontBox(const std::shared_ptr<lumo::MaterialProperties>& properties) {
    auto model = project::Model3DAsset::Create(L"Front", {project::MakeModel3DBoxBatch(-20, 0, 20, 16, 40, 16, 0)},
                                               {project::Model3DMaterial::Create()});
    model->SetRootTransformNode(std::make_shared<project::Model3DTransformNode>(model->RootGroup()->ID()));
    scene.project->Assets().Add(model);
    scene.layer->AddModel(model);
    scene.layer->SetPlaneSize(kPassSide, kPassSide);
    auto groups = lumo::PrepareModel3DLayer(lumo::RenderPass_Normal, 0, 0, scene.project, scene.layer, L"Front", {},
                                            lumo::TextureEnvMode::Create(0), properties, lumo::Matrix4(),
                                            {lumo::Matrix4()}, {});
    material = std::make_shared<lumo::Model3DLayerMaterial>(scene.composition, scene.layer, groups, nullptr,
                                                            scene.project, lumo::MaterialBaseArguments{});
  }
};

// The merge guard lets one material draw another material's groups in its own render. When the
// scope ends, by return or by exception, the guard puts the material's own groups back.
TEST(Model3DLayerMaterial, MergedModelMaterialsDrawInOneRenderAndGetTheirGroupsBack) {
  ModelMaterialScene m;
  FrontBox front(m.scene.material);
  const size_t own = m.material->RenderGroups().size();
  const auto alone = m.Content(2, m.scene.camera);
  {
    lumo::Model3DGroupMergeGuard merge(*m.material);
    m.material->AppendChildLists(*front.material);
    EXPECT_EQ(m.material->RenderGroups().size(), own + front.material->RenderGroups().size());
    const auto merged = m.Content(2, m.scene.camera);
    // Pixel (4, 32) lies to the left of the slab: it is empty when the slab draws alone and is
    // covered only by the front box.
    EXPECT_EQ(PixelAt(alone, 4, 32)[3], 0);
    EXPECT_EQ(PixelAt(merged, 4, 32)[3], 255) << "the front box drawn in the same render";
  }
  EXPECT_EQ(m.material->RenderGroups().size(), own);
  try {
    lumo::Model3DGroupMergeGuard merge(*m.material);
    m.material->AppendChildLists(*front.material);
    throw std::runtime_error("draw failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(m.material->RenderGroups().size(), own) << "put back when the draw throws";
  // A pass's child lists join the draw the same way.
  m.material->ChildLists().push_back(m.MakeList(front.material));
  EXPECT_EQ(m.material->RenderGroups().size(), own + 1);
  m.material->ChildLists().clear();
}

// A range of model lists rendered as one source: the first material's
// render draws the others' models too and keeps its own groups afterwards.
TEST(Model3DLayerMaterial, ARangeOfModelListsRendersAsOneSource) {
  ModelMaterialScene m;
  FrontBox front(m.scene.material);
  const size_t own = m.material->RenderGroups().size();
  ASSERT_EQ(m.list->Kind(), 1);
  lumo::CanvasSurface& surface = m.scene.Surface();
  surface.Bind();
  auto destination = std::make_shared<lumo::Canvas>(m.scene.renderer->GetResourcePool()->GetTexture(
      kPassSide, kPassSide, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr));
  destination->SetSize(kPassSide, kPassSide, 2);
  lumo::LayerStageRecord stage;
  lumo::LightDataMap lights;
  // Indices 0 and 1 select both lists as one range, and the first list's material renders both of
  // them.
  ASSERT_EQ(m.material->RenderSource(stage, destination, {m.list, m.MakeList(front.material)}, 0, 1, m.scene.camera,
                                     *m.scene.renderer, 2, 1.0f, lights, m.lookup),
            0);
  const auto& texture = surface.ActiveCanvas()->Texture();
  const auto pixels = pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height);
  EXPECT_EQ(PixelAt(pixels, 4, 32)[3], 255) << "the second list's model";
  EXPECT_EQ(PixelAt(pixels, 32, 32)[3], 255) << "the first list's model";
  // The second material's groups are gone again after the render.
  EXPECT_EQ(m.material->RenderGroups().size(), own);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Model3DLayerMaterial, ACameraFittedOverTheModelListCoversTheModel) {
  ModelMaterialScene m;
  // Looking down -z from z = 60: the model spans view depths 50 to 70.
  const lumo::Matrix4 view = PassTranslation(0, 0, -60);
  // Fitted over the model list, with the camera 60 above the origin, the frustum must span at
  // least view depths 50..70.
  auto camera = lumo::Camera::CreateFitted(view, kPassSide, kPassSide, {{m.list}}, 1.0f, true);
  ASSERT_TRUE(camera) << "the model list has geometry";
  EXPECT_LE(camera->Frustum()->Near(), 50.0f);
  EXPECT_GE(camera->Frustum()->Far(), 70.0f);
  std::vector<lumo::Point3> corners;
  // Eight corners per box, and the box and the slab together give 16.
  m.material->CollectBoxCorners(corners);
  EXPECT_EQ(corners.size(), 16u) << "two boxes of eight corners";
}

TEST(Model3DLayerMaterial, DrawPrimitiveLeavesTheModelPictureInTheTarget) {
  ModelMaterialScene m;
  m.Content(2, m.scene.camera);
  auto target = std::make_shared<lumo::Canvas>(pendrel::test::MakePatternTexture(kPassSide, kPassSide));
  target->SetSize(kPassSide, kPassSide, 2);
  lumo::LayerGroupRecords records;
  // Draws into the pattern-filled target: the model's pixels come out opaque, and everything
  // around them is cleared to transparent, the pattern included.
  m.material->DrawPrimitive(kPassSide, kPassSide, 0, 0, nullptr, 0, {m.list}, 0, 0, m.scene.camera,
                            *m.scene.renderer, 2, 1.0f, records, m.lookup, nullptr, target);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto pixels = pendrel::test::ReadTextureRGBA8(target->Texture()->name, kPassSide, kPassSide);
  EXPECT_EQ(PixelAt(pixels, 32, 32)[3], 255) << "the model";
  EXPECT_EQ(PixelAt(pixels, 2, 2), (RGBA8{0, 0, 0, 0})) << "cleared around it";
}

TEST(Model3DLayerMaterial, AStaticModelBlurredOverFourSamplesThroughTheHalfFloatCanvasEqualsOneSample) {
  ModelMaterialScene m;
  const auto single = m.Content(2, m.scene.camera);
  // The four motion-blur samples all come from the same unmoving camera, so every sample sees the
  // same picture.
  m.scene.renderer->Settings().motionBlurAllowed = true;
  m.scene.renderer->MotionBlur()->enabled = true;
  for (int s = 0; s < 4; ++s)
    m.scene.renderer->MotionBlur()->samples.push_back(lumo::MotionBlurCameraSample::Create(m.scene.camera, s));
  // A four-sample list switches the list's motion-blur option on.
  m.list = m.MakeList(m.material, 1, 4);
  ASSERT_EQ(m.scene.Surface().BackCanvas()->Texture()->internalFormat, static_cast<uint32_t>(GL_RGBA));
  const auto blurred = m.Content(2, m.scene.camera);
  int largest = 0;
  for (size_t i = 0; i < single.size(); ++i)
    for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(single[i][c] - blurred[i][c]));
  // Averaging four identical samples may shift a channel by at most 1 through rounding.
  EXPECT_LE(largest, 1);
  EXPECT_EQ(PixelAt(blurred, 32, 32)[3], 255);
}

}  // namespace

namespace {

// A list of the model with one half plane through x = 0 keeping x > 0; the
// chord's ends in either order.
std::shared_ptr<lumo::TriangleList> HalvedList(const lumo::TriangleList& list, bool reversed) {
  // The cut line runs through the origin with normal +x, so the kept side is x > 0. Its ends are
  // (0, -100, 0) and (0, 100, 0), swapped when reversed is true.
  auto half = std::make_shared<lumo::HalfPlane>();
  const lumo::Point3 low{0.0f, -100.0f, 0.0f};
  const lumo::Point3 high{0.0f, 100.0f, 0.0f};
  lumo::MakeEdgeRecord(*half, lumo::Point3{0.0f, 0.0f, 0.0f}, lumo::Vector3{1.0f, 0.0f, 0.0f}, reversed ? high : low,
                       reversed ? low : high);
  // The piece shares the list's geometry and only adds the half plane.
  return lumo::MakeTriangleListPiece(list, list.Geometry(), {half});
}

// A mask over the layer's left half: a flat layer's plane is the picture's
// own pixels, so the drawn mask is its outline as built; on a plane in 3D
// it is that outline seen through the camera.
TEST(Model3DLayerMaterial, TheMasksLieOnTheLayersPlaneAsThePictureShowsIt) {
  for (const int mode : {project::DimensionFlat, project::DimensionPlane3D}) {
    SCOPED_TRACE(mode == project::DimensionFlat ? "flat" : "plane3d");
    // With kPassSide 64, the corners (-32, -32) to (0, 32) in layer units cover the left half of
    // the plane.
    const float half = kPassSide * 0.5f;
    std::vector<std::shared_ptr<project::PathPoint>> corners;
    for (const auto& c : {project::Point2D(-half, -half), project::Point2D(0, -half), project::Point2D(0, half),
                          project::Point2D(-half, half)})
      corners.push_back(std::make_shared<project::PathPoint>(c));
    auto masks = lumo::CreateMaskDataList();
    // Mask data for frame 0 is built at the plane's size into `masks`, which the material then
    // shares.
    lumo::BuildMaskDataForFrames(
        {std::make_shared<project::Mask>(std::make_shared<project::MotionPath>(std::move(corners), true))}, kPassSide,
        kPassSide, nullptr, 0, 0, masks.get());
    ModelMaterialScene m(lumo::Matrix4(), masks);
    m.scene.scene.layer->SetDimensionMode(mode);
    m.Content(2, m.scene.camera);
    // The render must write each working curve's start from the built curve: unchanged when flat,
    // projected through the camera when the layer lies on a plane.
    lumo::BezierPath& path = *masks->entries.at(0).data->path;
    ASSERT_EQ(path.workingCurves.size(), 4u);
    const lumo::Matrix4 clip = m.scene.camera->Frustum()->ClipMatrix();
    // Placed by the content render, and again when the content comes from
    // the stage cache.
    for (const bool finished : {false, true}) {
      SCOPED_TRACE(finished ? "finish content" : "content render");
      if (finished) {
        // The working curves are wiped so that FinishContent has to place them again, as it must
        // when the content comes from the stage cache.
        for (auto& curve : path.workingCurves) *curve = lumo::BezierCurve{};
        m.material->FinishContent(m.list, m.scene.camera, 1.0f, *m.scene.renderer);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      }
      for (size_t k = 0; k < 4; ++k) {
        const lumo::Point2 built = path.curves[k]->p0;
        lumo::Point2 expected = built;
        if (mode == project::DimensionPlane3D) {
          const lumo::Point3 p = clip.TransformPoint(lumo::Point3{built.x, built.y, 0.0f});
          // Clip space -1..1 maps to pixels 0..kPassSide, so for example x = 0 lands at 32.
          expected = {(p.x + 1.0f) * half, (p.y + 1.0f) * half};
        }
        EXPECT_NEAR(path.workingCurves[k]->p0.x, expected.x, 0.01f) << k;
        EXPECT_NEAR(path.workingCurves[k]->p0.y, expected.y, 0.01f) << k;
      }
    }
  }
}

TEST(Model3DLayerMaterial, ClipToLayerPlanesBlanksWhatLiesBeyondAHalfPlaneWhateverItsEndsOrder) {
  // Run with the chord's ends both ways round; the cut must blank the same side each time.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "ends reversed" : "ends in order");
    ModelMaterialScene m;
    m.scene.scene.layer->SetDimensionMode(project::DimensionPlane3D);
    const auto whole = m.Content(2, m.scene.camera);
    ASSERT_EQ(PixelAt(whole, 16, 32)[3], 255);
    ASSERT_EQ(PixelAt(whole, 48, 32)[3], 255);
    // Blanks whatever lies beyond the half plane on the back canvas.
    m.material->ClipToLayerPlanes(*m.scene.renderer, m.scene.camera, {HalvedList(*m.list, reversed)}, 0, 0, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const auto& back = m.scene.Surface().BackCanvas()->Texture();
    const auto cut = pendrel::test::ReadTextureRGBA8(back->name, back->width, back->height);
    // The column of a point on the slab's top at world x = 16 through the
    // camera: that side is kept, its mirror image is cut.
    const lumo::Point3 kept = m.scene.camera->Frustum()->ClipMatrix().TransformPoint(lumo::Point3{16.0f, 0.0f, -6.0f});
    // Clip x -1..1 maps to a column, so for example x = 0.5 lands at column 48, and cutX mirrors
    // that column about the centre.
    const int keptX = static_cast<int>((kept.x * 0.5f + 0.5f) * kPassSide);
    const int cutX = kPassSide - 1 - keptX;
    // The two columns must be well apart so that they lie on opposite sides of the cut.
    ASSERT_GT(std::abs(keptX - cutX), 16) << keptX;
    EXPECT_EQ(PixelAt(cut, cutX, 32), (RGBA8{0, 0, 0, 0})) << "beyond the plane";
    EXPECT_EQ(PixelAt(cut, keptX, 32), PixelAt(whole, keptX, 32)) << "on its kept side";
    EXPECT_EQ(PixelAt(cut, 60, 60), (RGBA8{0, 0, 0, 0}));
  }
}

}  // namespace

namespace {

// The thin-lens blur radius in pixels as the lens documents it, in double:
// focal length f, f-stop n, focus distance s, pixels per millimetre w, blur
// amount k, at eye distance z.
double ModelLensRadius(double f, double n, double s, double w, double k, double z) {
  // a is the aperture f / n, p is the image distance 1 / (1/f - 1/s) plus s, and d is the eye
  // distance scaled by w plus 50.25. The radius is |(p - d) f a / ((d - f) p)| times w and k, so
  // it is zero wherever d equals p.
  const double a = f / n;
  const double p = 1.0 / (1.0 / f - 1.0 / s) + s;
  const double d = z / w + 50.25;
  return std::fabs((p - d) * f * a / ((d - f) * p)) * w * k;
}

TEST(Model3DLayerMaterial, ADepthOfFieldCameraWithTheLensOptionBlursTheModelsFarPart) {
  // The box's top (eye distance 50) in focus; the slab's top (66) two
  // pixels out of it, one blur step.
  const double f = 50.0, n = 2.0, s = 1000.0;
  // Solving z / w + 50.25 = p at z = 50 gives w = 50 / (p - 50.25), which puts the box's top
  // exactly in focus.
  const double w = 50.0 / (1.0 / (1.0 / f - 1.0 / s) + s - 50.25);
  ASSERT_NEAR(ModelLensRadius(f, n, s, w, 1.0, 50.0), 0.0, 1e-9);
  // k scales the radius at eye distance 66 to exactly 2 pixels.
  const double k = 2.0 / ModelLensRadius(f, n, s, w, 1.0, 66.0);

  ModelMaterialScene m;
  m.scene.renderer->SetDepthOfField(kavo::lumo::MakeDepthOfFieldRenderer());
  // The depth-of-field renderer is attached but the setting is off, so at first the lens alone
  // must change nothing.
  m.scene.renderer->Settings().depthOfField = false;
  const auto sharp = m.Content(2, m.scene.camera);
  m.scene.camera->SetLens(true, static_cast<float>(f), static_cast<float>(n), static_cast<float>(s),
                          static_cast<float>(k), static_cast<float>(w));
  const auto sharpWithLens = m.Content(2, m.scene.camera);
  EXPECT_EQ(sharpWithLens, sharp) << "without the lens option the lens is not used";
  m.scene.renderer->Settings().depthOfField = true;
  int32_t result = -1;
  const auto blurred = m.Content(2, m.scene.camera, &result);
  EXPECT_EQ(result, 0);

  // The box's top, in focus, keeps its colour.
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(PixelAt(blurred, 32, 32)[c], PixelAt(sharp, 32, 32)[c], 3);
  // The slab's outer edges, out of focus, soften: half-covered pixels appear
  // where the sharp picture steps from 0 to 255, and the row keeps its cover.
  int softSharp = 0, softBlurred = 0;
  long coverSharp = 0, coverBlurred = 0;
  // Along row 32, pixels with alpha 9..246 count as half-covered, and the alpha sums measure the
  // row's cover.
  for (int x = 0; x < kPassSide; ++x) {
    const int a = PixelAt(sharp, x, 32)[3];
    const int b = PixelAt(blurred, x, 32)[3];
    softSharp += a > 8 && a < 247;
    softBlurred += b > 8 && b < 247;
    coverSharp += a;
    coverBlurred += b;
  }
  EXPECT_EQ(softSharp, 0);
  EXPECT_GE(softBlurred, 4) << "at least two pixels on each edge";
  // Blur spreads the edges but must keep the row's total cover within 5% of the sharp picture's.
  EXPECT_NEAR(static_cast<double>(coverBlurred), static_cast<double>(coverSharp), 0.05 * coverSharp);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
