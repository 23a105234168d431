/*
 * Tests the lens renderer's arithmetic and its blur of whole layers. BlurPassCount and BlurRadius
 * are checked against the fixture's thin-lens oracle, including lenses whose formula degenerates,
 * and ClipPlaneLimit is checked against a table of budgets. RenderLayer and RenderModel then blur
 * test canvases inside a LensScene. Each result is compared with the clamped-edge tent at the
 * quantised radius, with the mean brightness, or with which pixels must stay sharp, and
 * ExpectLensResting checks the surface and GL state left behind.
 */
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "tests/lumolib/lens/DepthOfFieldFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using namespace pendrel::test::lens;
using pendrel::test::RGBA8;

// The radius one blur pass covers, in pixels; n passes reach n × kLensStep.
constexpr float kLensStep = kavo::lumo::kDepthOfFieldBlurStep;

// Blurs a fresh step image standing as a facing plane at `distance`, checks the resting state, and
// returns the layer's pixels as read back.
std::vector<RGBA8> BlurStepLayer(LensScene& scene, const std::shared_ptr<lumo::Camera>& camera, double distance) {
  auto texture = pendrel::test::MakeTextureRGBA8(LensStepPixels(), kLensWidth, kLensHeight);
  const unsigned name = texture->name;
  auto layer = CanvasOfTexture(texture, kLensWidth, kLensHeight);
  auto list = FacingLayer(distance);
  scene.lens->RenderLayer(*scene.renderer, *scene.surface, 2, *scene.renderer->GetResourcePool(), nullptr, nullptr,
                          layer, nullptr, list, list->HalfPlanes(), camera);
  ExpectLensResting(scene, layer, name);
  return pendrel::test::ReadTextureRGBA8(name, kLensWidth, kLensHeight);
}

TEST(DepthOfFieldPassCount, FollowsTheLargestCornerRadiusOverTheBlurStep) {
  auto lens = kavo::lumo::MakeDepthOfFieldRenderer();
  const double distance = 3000.0;
  // Passes are ceil(radius / step) held to 1..10. So 0.2 gives 1, 2.5 gives 3, exactly 3 stays 3,
  // and 11.5 and 1000 hit the cap of 10. An f-number of 0 makes the radius 0, hence 1 pass.
  struct Row {
    const char* name;
    double steps;  // the corners' radius in blur steps
    float fStop;
    int expected;
  } rows[] = {
      {"11.5 steps", 11.5, 2.0f, 10},  {"0.2 steps", 0.2, 2.0f, 1},     {"2.5 steps", 2.5, 2.0f, 3},
      {"exactly 3 steps", 3.0, 2.0f, 3}, {"f-number 0", 11.5, 0.0f, 1}, {"a thousand steps", 1000.0, 2.0f, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // All corners of the 100-unit plane sit at one depth, so the largest corner radius is the
    // wanted number of steps.
    auto camera = LensCamera(BlurAmountFor(row.steps * kLensStep, EyeDistanceOf(distance)), row.fStop);
    EXPECT_EQ(lens->BlurPassCount({FacingLayer(EyeDistanceOf(distance), 100)}, *camera), row.expected);
  }
  auto camera = LensCamera(1.0f);
  EXPECT_EQ(lens->BlurPassCount({}, *camera), 1) << "no lists";
  // The largest of several lists counts.
  auto far = LensCamera(BlurAmountFor(4.5 * kLensStep, EyeDistanceOf(distance)));
  // The plane at the zero-radius depth gives radius 0 and the far plane gives 4.5 steps. The count
  // is ceil(4.5) = 5, so the larger list decides.
  EXPECT_EQ(lens->BlurPassCount({FacingLayer(EyeDistanceOf(ZeroRadiusDepth()), 100),
                                 FacingLayer(EyeDistanceOf(distance), 100)},
                                *far),
            5);
}

TEST(DepthOfFieldPassCount, RadiusOfTheLensFormulaAndItsDegenerateLenses) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Rows expecting NaN are compared with the oracle. The other rows are lenses whose formula has
  // no finite answer, such as a focus at the focal length, where 1/f − 1/s = 0, or d = f, where q
  // = 0; there the renderer must return 0.
  struct Row {
    const char* name;
    float focal, fStop, focus, blur, pixelsPerMM;
    double z;
    double expected;  // NaN: the oracle's value
  } rows[] = {
      {"behind the focus", 50, 2, 1000, 1, 1, -3000, nan},
      {"in front of it", 50, 2, 1000, 1, 1, -200, nan},
      {"two units per millimetre", 50, 2, 1000, 0.5f, 2, -6000, nan},
      {"at the zero-radius depth", 50, 2, 1000, 1, 1, -(ZeroRadiusDepth() - 50.25), 0.0},
      {"a corner at the focal length", 100, 2, 1000, 1, 1, -49.75, 0.0},
      {"f-number 0", 50, 0, 1000, 1, 1, -3000, 0.0},
      {"focus at the focal length", 50, 2, 50, 1, 1, -3000, 0.0},
      {"focal length 0", 0, 2, 1000, 1, 1, -3000, 0.0},
      {"no pixels per millimetre", 50, 2, 1000, 1, 0, -3000, 0.0},
      {"pixels per millimetre not a number", 50, 2, 1000, 1, static_cast<float>(nan), -3000, 0.0},
      {"an infinite blur amount", 50, 2, 1000, static_cast<float>(inf), 1, -3000, 0.0},
      {"a focal length not a number", static_cast<float>(nan), 2, 1000, 1, 1, -3000, 0.0},
  };
  auto lens = kavo::lumo::MakeDepthOfFieldRenderer();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto camera = LensCamera(row.blur, row.fStop, row.focal, row.focus, row.pixelsPerMM);
    // The oracle's d is |z| / pixelsPerMM + 50.25, and its result is scaled by pixelsPerMM × blur.
    // So the two-units row (z −6000, w 2, blur 0.5) gives d = 3050.25 and a scale of 1: the same
    // radius as the row behind the focus.
    const double expected = std::isnan(row.expected)
                                ? OracleBlurRadius(row.focal, row.fStop, row.focus, row.blur, row.pixelsPerMM, row.z)
                                : row.expected;
    const float radius = lumo::DepthOfFieldRenderer::BlurRadius(*camera, static_cast<float>(row.z));
    // The tolerance is 1e-4 absolute up to radius 1 and relative above it.
    EXPECT_NEAR(radius, expected, 1e-4 * std::max(1.0, expected));
    EXPECT_TRUE(std::isfinite(radius));
    // A zero radius must still count as the minimum of one pass.
    if (expected == 0.0) {
      auto list = FacingLayer(std::fabs(row.z), 100);
      EXPECT_EQ(lens->BlurPassCount({list}, *camera), 1);
    }
  }
}

TEST(DepthOfFieldPassCount, ClipPlaneLimitFollowsTheUniformBudget) {
  // Every row matches floor((budget − 16) / 6) held to 0..60. So 21 gives 0, 22 gives 1, 28 gives
  // 2, 376 gives 60, and a budget of 16 or less gives 0.
  const std::pair<int32_t, int32_t> rows[] = {{-100, 0}, {0, 0},  {15, 0},  {16, 0},   {21, 0},
                                              {22, 1},   {27, 1}, {28, 2},  {376, 60}, {400, 60},
                                              {4096, 60}};
  for (const auto& [budget, planes] : rows)
    EXPECT_EQ(lumo::DepthOfFieldRenderer::ClipPlaneLimit(budget), planes) << budget;
  // A renderer built with the defaults reports budget 400, which the table caps at 60 planes.
  auto lens = kavo::lumo::MakeDepthOfFieldRenderer();
  EXPECT_EQ(lens->UniformBudget(), 400);
  EXPECT_THROW(kavo::lumo::MakeDepthOfFieldRenderer(0.0f), std::invalid_argument);
}

TEST(DepthOfFieldRenderLayer, StepRowMatchesTheTentKernelAtTheThinLensRadius) {
  const double farDepth = 2500.0;
  struct Row {
    const char* name;
    double depth;   // millimetres
    double radius;  // pixels wanted there (the blur amount follows)
    float focus;
    double tolerance;
  } rows[] = {
      {"in focus", ZeroRadiusDepth(), 5.5, static_cast<float>(kLensFocus), 1.0},
      {"about 6 px", farDepth, 5.5, static_cast<float>(kLensFocus), 2.0},
      {"about 3 px", farDepth, 3.25, static_cast<float>(kLensFocus), 2.0},
      {"focus at the focal length", farDepth, 5.5, static_cast<float>(kLensFocal), 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LensScene scene;
    // The in-focus row puts the plane at the zero-radius depth, about 1052.63 mm, since 1 / (1/50
    // − 1/1000) ≈ 52.63 is added to the focus of 1000.
    const double distance = EyeDistanceOf(row.depth);
    // The blur amount is chosen at the far depth so that the in-focus row
    // has a lens that would blur elsewhere.
    const float blur = BlurAmountFor(row.radius, EyeDistanceOf(farDepth));
    auto camera = LensCamera(blur, static_cast<float>(kLensFStop), static_cast<float>(kLensFocal), row.focus);
    // A focus at the focal length is a lens the renderer blurs by 0, so that row expects the step
    // unchanged.
    const double radius = row.focus == static_cast<float>(kLensFocal)
                              ? 0.0
                              : OracleBlurRadius(kLensFocal, kLensFStop, kLensFocus, blur, 1.0, distance);
    // Mirrors the pass count, which the 8-bit map needs because it quantises over passes × step.
    const int passes = std::clamp(static_cast<int>(std::ceil(radius / kLensStep)), 1, 10);
    const std::vector<RGBA8> pixels = BlurStepLayer(scene, camera, distance);
    const std::vector<double> expected =
        OracleTentRow(LensRedRow(LensStepPixels(), 0), radius > 0.0 ? StoredRadius(radius, passes, kLensStep) : 0.0);
    // Top, middle and bottom rows, so that the clamped vertical edges are seen not to change the
    // horizontal profile.
    for (int y : {0, kLensHeight / 2, kLensHeight - 1}) {
      const std::vector<double> got = LensRedRow(pixels, y);
      for (int x = 0; x < kLensWidth; ++x) {
        EXPECT_NEAR(got[static_cast<size_t>(x)] * 255.0, expected[static_cast<size_t>(x)] * 255.0, row.tolerance)
            << "row " << y << " column " << x;
        // A blurred step must never dip: each pixel is at least as bright as the one to its left.
        if (x > 0) {
          EXPECT_GE(got[static_cast<size_t>(x)], got[static_cast<size_t>(x) - 1]) << "monotone at " << x;
        }
      }
      // Column 20 lies in the black half; blurring must keep its alpha at 255.
      EXPECT_EQ(pixels[static_cast<size_t>(y) * kLensWidth + 20][3], 255) << "alpha stays opaque";
    }
  }
}

TEST(DepthOfFieldRenderLayer, UniformLayerKeepsItsMeanBrightnessForAnyPassCount) {
  const double farDepth = 2500.0;
  // Any kernel whose weights sum to one leaves a uniform colour unchanged. Float texels keep 8-bit
  // rounding from hiding a small drift.
  const float colour[4] = {0.4f, 0.7f, 0.2f, 1.0f};
  for (const double radius : {1.5, 5.5, 19.5}) {
    SCOPED_TRACE(radius);
    LensScene scene(kLensWidth, 1002);
    const float blur = BlurAmountFor(radius, EyeDistanceOf(farDepth));
    auto camera = LensCamera(blur);
    auto list = FacingLayer(EyeDistanceOf(farDepth));
    // Radii of 1.5, 5.5 and 19.5 px give 1, 3 and 10 passes, so the single-pass, multi-pass and
    // capped paths all run.
    const int expectedPasses = radius < 2.0 ? 1 : radius < 6.0 ? 3 : 10;
    EXPECT_EQ(scene.lens->BlurPassCount({list}, *camera), expectedPasses);
    std::vector<float> texels;
    for (int i = 0; i < kLensWidth * kLensHeight; ++i) texels.insert(texels.end(), colour, colour + 4);
    auto texture = FloatTexture(texels, kLensWidth, kLensHeight);
    auto layer = CanvasOfTexture(texture, kLensWidth, kLensHeight);
    scene.lens->RenderLayer(*scene.renderer, *scene.surface, 2, *scene.renderer->GetResourcePool(), nullptr, nullptr,
                            layer, nullptr, list, list->HalfPlanes(), camera);
    ExpectLensResting(scene, layer, texture->name);
    const std::vector<float> out = ReadFloatTexture(texture->name, kLensWidth, kLensHeight);
    for (int channel = 0; channel < 4; ++channel) {
      double sum = 0.0;
      double worst = 0.0;
      for (int i = 0; i < kLensWidth * kLensHeight; ++i) {
        const double v = out[static_cast<size_t>(i) * 4 + channel];
        sum += v;
        worst = std::max(worst, std::fabs(v - colour[channel]));
      }
      EXPECT_NEAR(sum / (kLensWidth * kLensHeight), colour[channel], 1e-4) << "channel " << channel;
      EXPECT_LT(worst, 1e-3) << "every pixel: the weights sum to one, also at the edges";
    }
  }
}

TEST(DepthOfFieldRenderLayer, LayerBeyondTheMaximumSizeNeverEnlargesTheBackCanvasPastIt) {
  LensScene scene(16);
  // The surface starts 16 pixels wide and may grow to at most 32 × 32, while the layer is 64 × 16.
  scene.renderer->Settings().maxWidth = 32;
  scene.renderer->Settings().maxHeight = 32;
  const double farDepth = 2500.0;
  auto camera = LensCamera(BlurAmountFor(3.0, EyeDistanceOf(farDepth)));
  auto texture = pendrel::test::MakeTextureRGBA8(LensStepPixels(), kLensWidth, kLensHeight);
  auto layer = CanvasOfTexture(texture, kLensWidth, kLensHeight);
  auto list = FacingLayer(EyeDistanceOf(farDepth));
  // The second call must not grow the back texture past the cap either.
  for (int call = 0; call < 2; ++call) {
    scene.lens->RenderLayer(*scene.renderer, *scene.surface, 2, *scene.renderer->GetResourcePool(), nullptr, nullptr,
                            layer, nullptr, list, list->HalfPlanes(), camera);
    // The back canvas's texture may change as it grows, so its name is not checked.
    ExpectLensResting(scene, layer, texture->name, false);
    const auto& back = *scene.surface->BackCanvas();
    EXPECT_EQ(back.texture->width, 32) << "capped, and grown from 16";
    EXPECT_EQ(back.texture->height, 16);
    // The canvas still reports the layer's width of 64 while its texture stays at 32.
    EXPECT_EQ(back.Width(), static_cast<uint32_t>(kLensWidth));
  }
  // The capped blur still blurred the step.
  const std::vector<double> row = LensRedRow(pendrel::test::ReadTextureRGBA8(texture->name, kLensWidth, kLensHeight), 8);
  // Columns 31 and 32 left the pure values, so the step was blurred; the far ends stay exactly 0
  // and 1.
  EXPECT_GT(row[31], 10.0 / 255.0);
  EXPECT_LT(row[32], 245.0 / 255.0);
  EXPECT_DOUBLE_EQ(row[0], 0.0);
  EXPECT_DOUBLE_EQ(row[63], 1.0);
}

// Columns alternating two black and two white.
std::vector<RGBA8> StripePixels() {
  std::vector<RGBA8> pixels;
  for (int y = 0; y < kLensHeight; ++y)
    for (int x = 0; x < kLensWidth; ++x) {
      // (x / 2) % 2 changes every two columns: columns 0 and 1 are black, 2 and 3 white, and so
      // on.
      const uint8_t v = (x / 2) % 2 == 0 ? 0 : 255;
      pixels.push_back({v, v, v, 255});
    }
  return pixels;
}

TEST(DepthOfFieldRenderModel, FarHalfIsBlurredAndInFocusPixelsBeyondTheDilationStay) {
  LensScene scene;
  // The left half sits at the zero-radius depth. The right half sits at 4000 mm, where this blur
  // amount gives 10 px.
  const double farDistance = EyeDistanceOf(4000.0);
  auto camera = LensCamera(BlurAmountFor(10.0, farDistance));
  std::vector<float> depths;
  for (int y = 0; y < kLensHeight; ++y)
    for (int x = 0; x < kLensWidth; ++x)
      depths.push_back(LensWindowDepth(x < kLensWidth / 2 ? EyeDistanceOf(ZeroRadiusDepth()) : farDistance));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  auto depthTexture = std::make_shared<zytl::gl::ZyTexture>(GL_DEPTH_COMPONENT32F, kLensWidth, kLensHeight,
                                                            GL_DEPTH_COMPONENT, GL_FLOAT, kLensWidth * 4,
                                                            depths.data(), GL_NEAREST);
  // Puts back the 2D binding read before the depth texture was made, as FloatTexture does.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  auto depthCanvas = CanvasOfTexture(depthTexture, kLensWidth, kLensHeight);
  auto texture = pendrel::test::MakeTextureRGBA8(StripePixels(), kLensWidth, kLensHeight);
  auto layer = CanvasOfTexture(texture, kLensWidth, kLensHeight);
  scene.lens->RenderModel(*scene.renderer, *scene.surface, 2, *scene.renderer->GetResourcePool(), layer, depthCanvas,
                          camera);
  ExpectLensResting(scene, layer, texture->name);
  const std::vector<RGBA8> out = pendrel::test::ReadTextureRGBA8(texture->name, kLensWidth, kLensHeight);
  const std::vector<RGBA8> before = StripePixels();
  // One pass per direction: the radius is at most one blur step, and the
  // dilation carries it that far into the sharp half.
  const int reach = static_cast<int>(kLensStep);
  // Columns left of 32 − reach − 1 lie beyond the dilation and must match the stripes within 1
  // level. Columns from 33 on must turn grey, strictly between 20 and 235. The band in between is
  // not checked.
  for (int y = 0; y < kLensHeight; ++y) {
    for (int x = 0; x < kLensWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kLensWidth + x;
      if (x < kLensWidth / 2 - reach - 1) {
        EXPECT_NEAR(out[i][0], before[i][0], 1) << x << "," << y;
      } else if (x >= kLensWidth / 2 + 1) {
        EXPECT_GT(out[i][0], 20) << x << "," << y;
        EXPECT_LT(out[i][0], 235) << x << "," << y;
      }
    }
  }
}

}  // namespace
