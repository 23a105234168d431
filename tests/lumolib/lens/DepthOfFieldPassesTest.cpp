/*
 * Tests the lens steps that work from a depth map: blurring a layer by the depths drawn into a
 * DepthMap, cancelling that blur between steps, drawing depth clipped by half-planes within a
 * uniform budget, and the screen pass that copies only the kept side. Each test builds a fresh
 * LensScene and then checks the state left behind, through ExpectLensResting or direct GL queries.
 * Expected pixels come from the fixture's CPU oracle.
 */
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/depth/DepthMap.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/lens/DepthOfFieldFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using namespace pendrel::test::lens;
using pendrel::test::RGBA8;

// Depth in millimetres: eye distance 2500 − 50.25 = 2449.75, well behind the zero-radius depth of
// about 1052.6 mm.
constexpr double kPassesFarDepth = 2500.0;

// The plane's depth drawn into a fresh map's front layer.
std::unique_ptr<lumo::DepthMap> PassesDepthMap(LensScene& scene, const std::shared_ptr<lumo::TriangleList>& list,
                                               const std::shared_ptr<lumo::Camera>& camera) {
  auto map = std::make_unique<lumo::DepthMap>(*scene.renderer, kLensWidth, kLensHeight, kLensWidth, kLensHeight, 2);
  map->RenderLayerDepth(*scene.renderer, list, camera);
  // Attaches the surface's active canvas again after the depth draw, so that the lens call and the
  // resting checks start from the surface's own attachment.
  scene.surface->AttachActiveCanvas();
  return map;
}

TEST(DepthOfFieldRenderDepthMap, BlursByTheMapDepthsAsTheKernelSays) {
  LensScene scene;
  const double distance = EyeDistanceOf(kPassesFarDepth);
  // The oracle is linear in the blur amount, so dividing 5.5 by its radius at blur amount 1 gives
  // a camera that blurs exactly 5.5 px at this plane.
  const float blur = BlurAmountFor(5.5, distance);
  auto camera = LensCamera(blur);
  auto list = FacingLayer(distance);
  auto map = PassesDepthMap(scene, list, camera);
  auto texture = pendrel::test::MakeTextureRGBA8(LensStepPixels(), kLensWidth, kLensHeight);
  auto layer = CanvasOfTexture(texture, kLensWidth, kLensHeight);
  EXPECT_TRUE(scene.lens->RenderDepthMap(*scene.renderer, *scene.surface, 2, *scene.renderer->GetResourcePool(),
                                         layer, map->FrontLayer(), {list}, {0, 0}, camera, nullptr));
  ExpectLensResting(scene, layer, texture->name);
  const double radius = OracleBlurRadius(kLensFocal, kLensFStop, kLensFocus, blur, 1.0, distance);
  // The map holds the radius in 255ths of 3 × step, so the oracle uses that rounded radius. For a
  // radius of 5.5 the tent has c = 6.5 and taps k = −6..6, weighted 0.5 up to 6.5.
  const std::vector<double> expected =
      OracleTentRow(LensRedRow(LensStepPixels(), 0), StoredRadius(radius, 3, kavo::lumo::kDepthOfFieldBlurStep));
  // Every row of the step image is the same, so the one-row oracle fits the middle row 8, within 2
  // of 255 levels.
  const std::vector<double> got = LensRedRow(pendrel::test::ReadTextureRGBA8(texture->name, kLensWidth, kLensHeight), 8);
  for (int x = 0; x < kLensWidth; ++x)
    EXPECT_NEAR(got[static_cast<size_t>(x)] * 255.0, expected[static_cast<size_t>(x)] * 255.0, 2.0) << x;
}

TEST(DepthOfFieldRenderDepthMap, CancelBetweenStepsReleasesTheShaderStateAndLeavesTheLayer) {
  // Only abortFrom 4 lets the call finish, so values 0 to 3 each cancel at a different check.
  for (int abortFrom = 0; abortFrom <= 4; ++abortFrom) {
    SCOPED_TRACE(abortFrom);
    LensScene scene;
    const double distance = EyeDistanceOf(kPassesFarDepth);
    auto camera = LensCamera(BlurAmountFor(5.5, distance));
    auto list = FacingLayer(distance);
    auto map = PassesDepthMap(scene, list, camera);
    auto texture = pendrel::test::MakeTextureRGBA8(LensStepPixels(), kLensWidth, kLensHeight);
    auto layer = CanvasOfTexture(texture, kLensWidth, kLensHeight);
    lumo::ShaderState& state = *scene.renderer->ShaderStateRef();
    // A program is made current first, so the resting checks show that the lens releases a program
    // it found in use, on the cancelled paths too.
    state.UseTableProgram(3, lumo::Matrix4(), 0, 0);
    // The counter restarts so that the map drawing above does not count against abortFrom.
    scene.renderer->calls = 0;
    scene.renderer->abortFrom = abortFrom;
    const bool done =
        scene.lens->RenderDepthMap(*scene.renderer, *scene.surface, 2, *scene.renderer->GetResourcePool(), layer,
                                   map->FrontLayer(), {list}, {0, 0}, camera, nullptr);
    // Four checks: on entry and after the scratch canvas, the map and the
    // dilation.
    EXPECT_EQ(done, abortFrom == 4);
    ExpectLensResting(scene, layer, texture->name);
    const auto pixels = pendrel::test::ReadTextureRGBA8(texture->name, kLensWidth, kLensHeight);
    if (!done) {
      EXPECT_EQ(pixels, LensStepPixels()) << "the layer canvas as it was";
    } else {
      EXPECT_NE(pixels, LensStepPixels());
    }
  }
}

// The depth-map front layer after a clipped draw of the facing plane.
std::vector<float> ClippedPlaneDepth(LensScene& scene, const lumo::TriangleListHalfPlanes& planes, double distance) {
  auto camera = LensCamera(1.0f);
  auto list = FacingLayer(distance);
  lumo::DepthMap map(*scene.renderer, kLensWidth, kLensHeight, kLensWidth, kLensHeight, 2);
  scene.surface->Bind();
  map.RenderClippedLayerDepth(*scene.renderer, list, planes, camera);
  // The clipped draw must leave no depth attachment on the surface's framebuffer, all colour
  // channels writable and no program in use.
  EXPECT_EQ(pendrel::test::AttachedName(scene.surface->FrameBuffer()->Name(), GL_DEPTH_ATTACHMENT), 0u);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (GLboolean channel : mask) EXPECT_EQ(channel, GL_TRUE);
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  return pendrel::test::depth::DepthOf(map.FrontLayer()->texture);
}

GLint ClippedUniformInt(lumo::DepthOfFieldRenderer& lens, const char* name) {
  const GLuint program = lens.ClippedDepth().program->Name();
  GLint value = -1;
  glGetUniformiv(program, glGetUniformLocation(program, name), &value);
  return value;
}

TEST(DepthOfFieldClippedDepth, HalfPlaneKeepsItsSideAndTheBudgetCapsThePlanes) {
  const double distance = 800.0;
  // With near 1 and far 10000, eye distance 800 maps to window depth ≈ 0.99885.
  const float depth = LensWindowDepth(distance);
  // Over budget 400, 61 planes stop at the cap of 60. Budget 21 leaves room for none, so the plane
  // is drawn whole.
  struct Row {
    const char* name;
    int32_t budget;
    int planes;
    int uploaded;
    bool clipped;
  } rows[] = {
      {"one plane", 400, 1, 1, true},
      {"61 planes, budget 400", 400, 61, 60, true},
      {"budget 21: no planes", 21, 1, 0, false},
      {"no planes given", 400, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LensScene scene;
    scene.renderer->SetDepthOfField(kavo::lumo::MakeDepthOfFieldRenderer(kavo::lumo::kDepthOfFieldBlurStep, row.budget));
    const std::vector<float> got = ClippedPlaneDepth(scene, RightHalfPlanes(row.planes, distance), distance);
    for (int y = 0; y < kLensHeight; ++y) {
      for (int x = 0; x < kLensWidth; ++x) {
        // Columns 31 and 32 straddle the chord x = 0 and may fall either way.
        if (x == kLensWidth / 2 - 1 || x == kLensWidth / 2) continue;
        const bool kept = !row.clipped || x >= kLensWidth / 2;
        // Clipped-away pixels keep the far depth 1.0.
        EXPECT_NEAR(got[static_cast<size_t>(y) * kLensWidth + x], kept ? depth : 1.0f, 1e-5) << x << "," << y;
      }
    }
    auto& lens = *scene.renderer->DepthOfField();
    EXPECT_EQ(ClippedUniformInt(lens, "planeCount"), row.uploaded);
    // The last slot, index 59, must hold the normal (1, 0, 0) and a point at z = −800.
    if (row.uploaded == 60) {
      const GLuint program = lens.ClippedDepth().program->Name();
      float normal[3] = {};
      glGetUniformfv(program, glGetUniformLocation(program, "planeNormals[59]"), normal);
      EXPECT_FLOAT_EQ(normal[0], 1.0f);
      float point[3] = {};
      glGetUniformfv(program, glGetUniformLocation(program, "planePoints[59]"), point);
      EXPECT_FLOAT_EQ(point[2], -static_cast<float>(distance));
    }
  }
}

TEST(DepthOfFieldScreenPass, CopiesTheInnerSideAndLeavesThePixelsBeyondTheEdge) {
  const int side = 64;
  for (const int planes : {0, 1}) {
    SCOPED_TRACE(planes);
    LensScene scene(side);
    // The current canvas gets a pattern and the back canvas is cleared to blue, so copied pixels
    // show the pattern and skipped ones stay blue.
    const auto pattern = pendrel::test::PatternPixels(side, side);
    const auto& current = *scene.surface->CurrentCanvas();
    glActiveTexture(GL_TEXTURE0);
    current.BindTexture();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
    glViewport(0, 0, side, side);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    auto camera = LensCamera(1.0f, 2.0f, 50.0f, 1000.0f, 1.0f, side, side);
    // With one plane at eye distance 500 only x ≥ 32 is copied; with no planes every pixel is.
    scene.lens->DrawScreenPass(*scene.renderer->ShaderStateRef(), *scene.surface->BackCanvas(), *camera,
                               RightHalfPlanes(planes, 500.0));
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    const auto out = pendrel::test::ReadTextureRGBA8(scene.surface->BackCanvas()->texture->name, side, side);
    const RGBA8 blue{0, 0, 255, 255};
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        if (planes == 1 && (x == side / 2 - 1 || x == side / 2)) continue;
        const size_t i = static_cast<size_t>(y) * side + x;
        const bool copied = planes == 0 || x >= side / 2;
        EXPECT_EQ(out[i], copied ? pattern[i] : blue) << x << "," << y;
      }
    }
  }
}

}  // namespace
