// The model renderer's entry over a box standing on a slab: ambient
// occlusion per light group and quality, motion-blur accumulation, the
// other models' depth of render pass 2, the stored depth prefill, the light
// pass and the resting state after every abort.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "siblings/project/layers/LayerKind.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"

namespace {

using namespace pendrel::test::modelpass;
using pendrel::test::RGBA8;

// Adds red, green and blue and ignores alpha, so a white pixel gives 765.
int PassSum(const RGBA8& p) { return p[0] + p[1] + p[2]; }

// Largest channel difference over pixels at least `margin` away from every
// change of coverage in `reference`.
int LargestDifferenceAwayFromEdges(const std::vector<RGBA8>& a, const std::vector<RGBA8>& b, int margin) {
  int largest = 0;
  // The loops stay `margin` pixels inside the border, so every neighbour the window reads lies
  // within the image.
  for (int y = margin; y < kPassSide - margin; ++y) {
    for (int x = margin; x < kPassSide - margin; ++x) {
      bool edge = false;
      // A pixel counts as near an edge if any pixel in its (2·margin+1)-square window differs from
      // it in alpha, or by more than 60 in RGB sum. A margin of 2 checks a 5×5 window.
      for (int dy = -margin; dy <= margin && !edge; ++dy)
        for (int dx = -margin; dx <= margin && !edge; ++dx)
          edge = PixelAt(a, x + dx, y + dy)[3] != PixelAt(a, x, y)[3] ||
                 std::abs(PassSum(PixelAt(a, x + dx, y + dy)) - PassSum(PixelAt(a, x, y))) > 60;
      if (edge) continue;
      // All four channels are compared, including alpha.
      for (int c = 0; c < 4; ++c)
        largest = std::max(largest, std::abs(PixelAt(a, x, y)[c] - PixelAt(b, x, y)[c]));
    }
  }
  return largest;
}

// Beside the box on the slab; the middle of the box's front face.
constexpr int kBesideX = 20;
constexpr int kMiddle = 32;

TEST(Model3DRenderPasses, OcclusionDarkensTheSlabBesideTheBoxAndOnlyTheLastLightGroupComputesIt) {
  // This fixture setup runs no occlusion, as the zero count checks. The default setup below runs
  // it exactly once per render.
  BoxOnSlab plain(1000, false);
  const auto unoccluded = plain.Render(2, plain.Inputs());
  EXPECT_EQ(plain.models->AmbientOcclusionRuns(), 0);

  BoxOnSlab scene;
  const auto occluded = scene.Render(2, scene.Inputs());
  EXPECT_EQ(scene.models->AmbientOcclusionRuns(), 1);
  ASSERT_EQ(PixelAt(occluded, kBesideX, kMiddle)[3], 255);
  // The slab beside the box must be at least 30 lower in RGB sum with occlusion than without it.
  EXPECT_LT(PassSum(PixelAt(occluded, kBesideX, kMiddle)) + 30, PassSum(PixelAt(unoccluded, kBesideX, kMiddle)))
      << "the slab beside the box is darker with occlusion";
  EXPECT_NEAR(PassSum(PixelAt(occluded, kMiddle, kMiddle)), PassSum(PixelAt(unoccluded, kMiddle, kMiddle)), 30)
      << "the box's open front face is not";

  // Two light groups: the first draws without occlusion and drops the map,
  // the last computes it.
  scene.Render(2, scene.Inputs(2, 0, 0));
  // Rendering the first of two light groups leaves the run count at 1 and leaves no occlusion
  // canvas behind.
  EXPECT_EQ(scene.models->AmbientOcclusionRuns(), 1);
  EXPECT_FALSE(scene.models->AmbientOcclusionCanvas());
  // Rendering the last group runs occlusion again, so the count reaches 2, and the canvas is kept
  // afterwards.
  scene.Render(2, scene.Inputs(2, 1, 1));
  EXPECT_EQ(scene.models->AmbientOcclusionRuns(), 2);
  EXPECT_TRUE(scene.models->AmbientOcclusionCanvas());
}

TEST(Model3DRenderPasses, QualityThreeMatchesQualityTwoAwayFromEdgesWithOrWithoutHalfFloatMultisampling) {
  BoxOnSlab scene;
  const auto two = scene.Render(2, scene.Inputs());
  auto partlyCovered = [](const std::vector<RGBA8>& pixels) {
    int count = 0;
    for (const RGBA8& p : pixels) count += p[3] > 0 && p[3] < 255 ? 1 : 0;
    return count;
  };
  // Quality 2 leaves no partly covered pixels, because its alpha is only ever 0 or 255.
  EXPECT_EQ(partlyCovered(two), 0);
  // The test expects the renderer to report half-float multisampling. Each branch below then
  // forces the flag one way or the other.
  EXPECT_TRUE(scene.renderer->SupportsHalfFloatMultisample()) << "probed: llvmpipe multisamples half floats";
  for (bool halfFloat : {true, false}) {
    SCOPED_TRACE(halfFloat ? "half-float multisampling" : "no half-float multisampling");
    scene.renderer->SetSupportsHalfFloatMultisample(halfFloat);
    const int64_t runs = scene.models->AmbientOcclusionRuns();
    const auto three = scene.Render(3, scene.Inputs());
    // Each quality-3 render adds exactly one occlusion run, whichever target format it uses.
    EXPECT_EQ(scene.models->AmbientOcclusionRuns(), runs + 1);
    // Pixels at least 2 away from any coverage or colour edge may differ by at most 8 in any
    // channel.
    EXPECT_LE(LargestDifferenceAwayFromEdges(two, three, 2), 8);
    // More than 10 pixels with partial alpha show that quality 3 multisamples the model's edges.
    EXPECT_GT(partlyCovered(three), 10) << "the model's edges are still drawn multisampled";
  }
}

TEST(Model3DRenderPasses, AStaticModelBlurredOverFourSamplesEqualsOneSampleOnAHalfFloatTarget) {
  BoxOnSlab scene(1001, false);
  scene.renderer->Settings().motionBlurAllowed = true;
  lumo::Model3DRenderInputs one = scene.Inputs();
  const auto single = scene.Render(2, one);
  lumo::Model3DRenderInputs four = scene.Inputs();
  four.sampleCount = 4;
  // All four samples use the same camera, so the model does not move between them. Accumulating
  // four identical images should match one sample within rounding.
  for (int s = 0; s < 4; ++s) four.cameraSamples.push_back(lumo::MotionBlurCameraSample::Create(scene.camera, s));
  const auto blurred = scene.Render(2, four);
  int largest = 0;
  for (size_t i = 0; i < single.size(); ++i)
    for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(single[i][c] - blurred[i][c]));
  // A tolerance of 1 per channel allows for rounding in the accumulation.
  EXPECT_LE(largest, 1);
  EXPECT_EQ(PixelAt(blurred, kMiddle, kMiddle)[3], 255);
  // The corner pixel, outside the model, stays fully transparent after accumulation.
  EXPECT_EQ(PixelAt(blurred, 2, 2)[3], 0);
}

TEST(Model3DRenderPasses, OnlyViewModeSevenWithSeveralSamplesDrawsOnePassPerSample) {
  // Occlusion runs once for the entry and once more in every sample pass.
  struct Case {
    int32_t samples;
    int32_t viewMode;
    bool allowed;
    int64_t runs;
  };
  BoxOnSlab scene;
  // Only the first case meets all three conditions: 4 samples, view mode 7, blur allowed. It gives
  // 1 + 4 = 5 runs, while each case missing one condition gives 1.
  for (const Case& c : {Case{4, 7, true, 5}, Case{1, 7, true, 1}, Case{4, 0, true, 1}, Case{4, 7, false, 1}}) {
    SCOPED_TRACE(std::to_string(c.samples) + " samples, view mode " + std::to_string(c.viewMode));
    scene.renderer->Settings().viewMode = c.viewMode;
    scene.renderer->Settings().motionBlurAllowed = c.allowed;
    lumo::Model3DRenderInputs in = scene.Inputs();
    in.sampleCount = c.samples;
    // One camera sample is added per requested sample, so the count and the list always agree.
    for (int s = 0; s < c.samples; ++s) in.cameraSamples.push_back(lumo::MotionBlurCameraSample::Create(scene.camera, s));
    const int64_t before = scene.models->AmbientOcclusionRuns();
    const auto pixels = scene.Render(2, in);
    EXPECT_EQ(scene.models->AmbientOcclusionRuns() - before, c.runs);
    EXPECT_EQ(PixelAt(pixels, kMiddle, kMiddle)[3], 255);
  }
}

TEST(Model3DRenderPasses, RenderPassTwoFillsTheDepthOfTheSceneModelsWithColourWritesOff) {
  BoxOnSlab scene(1000, false);
  // Another model layer: a box in front of the slab's left part.
  auto front = project::Model3DAsset::Create(L"Front", {project::MakeModel3DBoxBatch(-20, 0, 20, 16, 40, 16, 0)},
                                             {project::Model3DMaterial::Create()});
  front->SetRootTransformNode(std::make_shared<project::Model3DTransformNode>(front->RootGroup()->ID()));
  project::Model3DTestScene other = project::MakeModel3DTestScene();
  other.project->Assets().Add(front);
  other.layer->AddModel(front);
  pendrel::test::PolygonArgs args;
  args.type = lumo::TriangleListType_Model3D;
  // The other layer's prepared groups become the material of a Model3D triangle list. Adding that
  // list to the scene primitives lets the model pass find another model to draw depth for.
  args.material = std::make_shared<GroupedModelMaterial>(lumo::PrepareModel3DLayer(
      lumo::RenderPass_Normal, 0, 0, other.project, other.layer, L"Other", {}, lumo::TextureEnvMode::Create(0),
      scene.material, lumo::Matrix4(), {lumo::Matrix4()}, {}));
  scene.renderer->ScenePrimitives().push_back(pendrel::test::MakePolygonList(args));
  scene.renderer->Settings().renderPass = lumo::RenderPass_CubeFace;

  const auto flat = scene.Render(2, scene.Inputs());
  EXPECT_EQ(PixelAt(flat, 14, kMiddle)[3], 255) << "a flat model layer draws no other model's depth";
  // Switching the scene's own layer to unrolled makes the pass draw the other model's depth before
  // its own.
  scene.scene.layer->SetDimensionMode(project::DimensionUnrolled);
  const auto unrolled = scene.Render(2, scene.Inputs());
  // At x = 14 the other model's depth hides the slab and writes no colour, so the pixel is fully
  // transparent black. Pixels outside it stay drawn.
  EXPECT_EQ(PixelAt(unrolled, 14, kMiddle), (RGBA8{0, 0, 0, 0})) << "hidden by the other model, which shows no colour";
  EXPECT_EQ(PixelAt(unrolled, 45, kMiddle)[3], 255);
  EXPECT_EQ(PixelAt(unrolled, kMiddle, kMiddle)[3], 255);
}

TEST(Model3DRenderPasses, AStoredDepthNearerThanTheModelHidesItThroughEitherCopyPath) {
  struct Case {
    int32_t quality;
    bool textureCopies;
    const char* name;
  };
  // The stored depth is constant: 0.1 lies in front of the model and 1.0 lies at the far end.
  const std::vector<float> near = pendrel::test::depth::Constant(kPassSide, kPassSide, 0.1f);
  const std::vector<float> far = pendrel::test::depth::Constant(kPassSide, kPassSide, 1.0f);
  for (const Case& c : {Case{2, false, "quality 2"}, Case{3, true, "quality 3, texture copy"},
                        Case{3, false, "quality 3, render buffer copy"}}) {
    SCOPED_TRACE(c.name);
    BoxOnSlab scene(1000, false);
    scene.renderer->SetSupportsDepthTextureToRenderBufferCopy(c.textureCopies);
    const zytl::ZyID depthLayer = project::NewObjectID();
    // The model list's depth layer; the stored map under the group's root
    // name and that layer's ID.
    scene.list = lumo::CreatePolygonTriangleList(
        nullptr, 1, 7, {0, 0}, {1, 1}, kPassSide, kPassSide, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f,
        lumo::TextureEnvMode::Create(0), lumo::TriangleListCallerData{}, nullptr, depthLayer, L"Models", L"second",
        nullptr, lumo::TriangleListType_Model3D, lumo::TriangleListOptionBytes{}, depthLayer, 0, 0, 0, 0, nullptr);
    lumo::DepthMapCache cache;
    // The cache item is keyed by the list. Its depth layer and root name are what the model pass
    // uses to find the stored map.
    auto item = cache.GetOrCreateItem(scene.list);
    for (const auto* depths : {&near, &far}) {
      // Each path reads one of the two: the other stays empty.
      auto texture = c.quality == 2 || c.textureCopies
                         ? pendrel::test::depth::DepthTextureOf(*depths, kPassSide, kPassSide)
                         : nullptr;
      auto buffer = c.quality == 3 && !c.textureCopies
                        ? pendrel::test::depth::DepthRenderBufferOf(*depths, kPassSide, kPassSide)
                        : nullptr;
      // Refilling the same item for the second pass replaces the near depth with the far one.
      cache.FillItem(item, buffer, texture);
      lumo::Model3DRenderInputs in = scene.Inputs();
      in.depthMaps = &cache;
      const auto pixels = scene.Render(c.quality, in);
      // With the stored depth at 0.1 the middle of the box is hidden. At 1.0 it is drawn.
      if (depths == &near)
        EXPECT_EQ(PixelAt(pixels, kMiddle, kMiddle)[3], 0) << "the stored depth lies in front";
      else
        EXPECT_EQ(PixelAt(pixels, kMiddle, kMiddle)[3], 255) << "the stored depth lies behind";
    }
  }
}

TEST(Model3DRenderPasses, TheLightPassTouchesOnlyTheModelsVisiblePixels) {
  BoxOnSlab scene(1000, false);
  scene.material->receiveShadows = true;
  scene.material->illuminated = true;
  const auto light = PassLight();
  // A shadow map that holds nothing: the pass runs, its shadow leaves the
  // colour as it is.
  std::vector<RGBA8> texels(static_cast<size_t>(kPassSide) * kPassSide, RGBA8{0, 0, 0, 0});
  auto alpha = pendrel::test::MakeTextureRGBA8(texels, kPassSide, kPassSide);
  lumo::ShadowPlane plane{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  auto map = std::make_shared<lumo::AlphaShadowMap>(L"map", nullptr, plane, scene.camera, alpha, nullptr, 0, 0,
                                                    scene.renderer->GetResourcePool());
  // The inputs carry two lights and select the range first..last. The shadow map is keyed by the
  // first light's ID string.
  auto inputs = [&](int first, int last) {
    lumo::Model3DRenderInputs in = scene.Inputs(0);
    in.lights.Add(light);
    in.lights.Add(PassLight());
    in.firstLight = first;
    in.lastLight = last;
    // Only the first light has a shadow map.
    in.shadowMaps[light->id.ToWString()] = {map};
    in.flagA = 1;
    in.flagB = 1;
    return in;
  };
  scene.renderer->Settings().lighting = false;
  // Not the last light range: added on. The last: multiplied in.
  struct Case {
    int first;
    int last;
    bool added;
  };
  // A range ending at 0 is not the last light, since the last index is 1, so it adds. The range
  // 0..1 ends on the last light and multiplies.
  for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}}) {
    SCOPED_TRACE(c.added ? "additive" : "multiplicative");
    scene.renderer->Settings().shadows = true;
    const auto withPass = scene.Render(2, inputs(c.first, c.last));
    scene.renderer->Settings().shadows = false;
    const auto withoutPass = scene.Render(2, inputs(c.first, c.last));
    int changed = 0;
    for (int y = 0; y < kPassSide; y += 3) {
      for (int x = 0; x < kPassSide; x += 3) {
        const RGBA8 a = PixelAt(withPass, x, y);
        const RGBA8 b = PixelAt(withoutPass, x, y);
        // Wherever nothing is drawn without the pass, the pass must leave the pixel exactly as it
        // was, so it touches only the model's pixels.
        if (b[3] == 0) {
          EXPECT_EQ(a, b) << "nothing drawn outside the model at " << x << "," << y;
          continue;
        }
        changed += a != b ? 1 : 0;
        for (int ch = 0; ch < 3; ++ch) {
          // Additive ranges may only raise each RGB channel, and the last range may only lower it.
          if (c.added)
            EXPECT_GE(a[ch], b[ch]) << "added, never taken away, at " << x << "," << y;
          else
            EXPECT_LE(a[ch], b[ch]) << "multiplied, never added, at " << x << "," << y;
        }
      }
    }
    // Only the additive case must change at least one sampled pixel. A multiplicative pass with an
    // empty shadow may leave every pixel unchanged.
    if (c.added) {
      EXPECT_GT(changed, 0);
    }
  }
}

TEST(Model3DRenderPasses, AnAbortAtAnyCheckLeavesTheRestingState) {
  for (int32_t quality : {2, 3}) {
    BoxOnSlab scene;
    scene.renderer->Settings().motionBlurAllowed = true;
    lumo::Model3DRenderInputs in = scene.Inputs();
    in.sampleCount = 2;
    for (int s = 0; s < 2; ++s) in.cameraSamples.push_back(lumo::MotionBlurCameraSample::Create(scene.camera, s));
    // Each round aborts at the next check. The loop ends once a render makes no more checks than
    // abortAt, or after check 40.
    for (int abortAt = 0;; ++abortAt) {
      SCOPED_TRACE("quality " + std::to_string(quality) + ", abort at check " + std::to_string(abortAt));
      // Resetting the call counter makes abortFrom count from the start of this render.
      scene.renderer->calls = 0;
      scene.renderer->abortFrom = abortAt;
      int32_t result = -1;
      scene.Render(quality, in, &result);
      // The abort point was reached only if the renderer made more checks than abortAt.
      const bool reached = scene.renderer->calls > abortAt;
      // Result 0 means the render finished and 2 means it was aborted. No other result may appear.
      EXPECT_TRUE(result == 0 || result == 2) << result;
      if (!reached) {
        // If the abort point was never reached, the render ran to completion.
        EXPECT_EQ(result, 0);
      }
      if (!reached || abortAt > 40) break;
    }
  }
}

}  // namespace

namespace {

using namespace pendrel::test::modelpass;

TEST(Model3DRenderPasses, TheDepthOfFieldCanvasTakesTheModelsFrontDepthOnEveryPath) {
  struct Case {
    int32_t quality;
    int32_t samples;
    const char* name;
  };
  for (const Case& c : {Case{2, 1, "quality 2"}, Case{2, 2, "quality 2, motion blur"}, Case{3, 1, "quality 3"}}) {
    SCOPED_TRACE(c.name);
    BoxOnSlab scene(1000, false);
    scene.renderer->Settings().motionBlurAllowed = true;
    // The canvas starts filled with depth 0.5 everywhere, so any value written by the render can
    // be told apart from the start value.
    auto depth = pendrel::test::depth::DepthTextureOf(pendrel::test::depth::Constant(kPassSide, kPassSide, 0.5f),
                                                      kPassSide, kPassSide);
    lumo::Model3DRenderInputs in = scene.Inputs();
    in.depthOfFieldCanvas = std::make_shared<lumo::Canvas>(depth);
    in.sampleCount = c.samples;
    for (int s = 0; s < c.samples; ++s)
      in.cameraSamples.push_back(lumo::MotionBlurCameraSample::Create(scene.camera, s));
    const auto pixels = scene.Render(c.quality, in);
    EXPECT_EQ(PixelAt(pixels, 32, 32)[3], 255);
    // Through the camera's own matrices: the box's front face at z = 10.
    const lumo::Matrix4 clip = scene.camera->ProjectionMatrix() * scene.camera->ViewMatrix();
    // These are the third and fourth rows applied to (·, ·, 10, 1). The z and w columns supply the
    // depth terms.
    const float z = clip(2, 2) * 10.0f + clip(2, 3);
    const float w = clip(3, 2) * 10.0f + clip(3, 3);
    const std::vector<float> depths = pendrel::test::depth::DepthOf(depth);
    // Normalized depth z/w in -1..1 maps to 0..1 as (z/w + 1)/2. The centre pixel must match this
    // within 2e-4.
    EXPECT_NEAR(depths[static_cast<size_t>(32 * kPassSide + 32)], (z / w + 1.0f) * 0.5f, 2e-4f);
    // The corner, outside the model, reads 1.0 rather than its starting 0.5. The canvas is
    // therefore set to the far value wherever the model is not drawn.
    EXPECT_EQ(depths[static_cast<size_t>(2 * kPassSide + 2)], 1.0f);
  }
}

TEST(Model3DRenderPasses, GroupsWithEqualEnvironmentSettingsShareOneMap) {
  BoxOnSlab scene(1000, false);
  scene.material->environmentMapType = lumo::EnvironmentMap_Layer;
  // A second instance of the model gives the layer two groups with equal environment settings.
  scene.scene.layer->AddModel(scene.model);
  auto groups = scene.Prepare(scene.scene.layer);
  ASSERT_EQ(groups.size(), 2u);
  // The third group copies the second but uses a canvas environment map, so its settings differ
  // from the other two.
  auto odd = std::make_shared<lumo::Model3DRenderGroup>(*groups[1]);
  odd->materialProperties = std::make_shared<lumo::MaterialProperties>(*scene.material);
  odd->materialProperties->environmentMapType = lumo::EnvironmentMap_Canvas;
  groups.push_back(odd);
  pendrel::test::PolygonArgs args;
  const auto list = pendrel::test::MakePolygonList(args);
  // Environment maps are made for the groups in order, and groups with equal settings reuse one
  // map.
  scene.models->PrepareEnvironmentMaps(0, *scene.renderer, 2, groups, scene.camera, nullptr, *list);
  ASSERT_TRUE(groups[0]->environmentMap);
  EXPECT_EQ(groups[1]->environmentMap, groups[0]->environmentMap) << "equal settings share";
  ASSERT_TRUE(groups[2]->environmentMap);
  EXPECT_NE(groups[2]->environmentMap, groups[0]->environmentMap);
  // The map made last, the third group's, becomes the renderer's current environment.
  EXPECT_EQ(scene.models->Environment(), groups[2]->environmentMap) << "the last made is the renderer's";
  // Preparing the maps must leave no pending GL error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
