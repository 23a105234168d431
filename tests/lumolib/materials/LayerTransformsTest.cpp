/*
 * These tests check the layer transform functions: world matrices for plain layers, clip matrices
 * for model and effect layers, particle matrices across the shutter window, and the lookup of
 * source materials by blend mode. Each transform test builds a TransformsScene, adds layers
 * through the project builder and compares the results with the layers' own
 * WorldTransformationAtTime, multiplied by a base or a per-sample base. Motion blur sampling, when
 * on, yields one matrix per sample time (0, 10 and 20 ms here). When a per-sample base is missing,
 * the single base is used in its place.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/materials/LayerTransforms.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/SourceMaterialRegistry.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/ParticleData.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;
using lumo::LayerMatrix;
using lumo::LayerMatrixList;
using project::testing::ProjectBuilder;

// A LayerMatrix holding only a translation, used as a base and as an expected result.
LayerMatrix TransformsTranslation(float x, float y, float z) {
  LayerMatrix m;
  m.Translate(x, y, z);
  return m;
}

// Maps a point through m, to check where a matrix puts a given texel or offset.
project::Point3D TransformsApply(const LayerMatrix& m, float x, float y, float z) {
  return LayerMatrix::TransformPoint(m, project::Point3D(x, y, z));
}

// A 1920 x 1080 composition at 25 frames per second, and a renderer whose
// motion blur samples 0..20 ms as 0, 10 and 20.
struct TransformsScene {
  ProjectBuilder builder;
  std::shared_ptr<project::CompositionAsset> composition = builder.Composition(L"Main", 1920, 1080, 25.0, 500);
  std::shared_ptr<lumo::Renderer> renderer = kavo::lumo::CreateLumoRenderer();
  // Three samples over a 0..20 ms window is why every sampled list below has three entries.
  TransformsScene() {
    renderer->MotionBlur()->maxSamples = 3;
    renderer->MotionBlur()->enabled = true;
  }
  const project::Project& Project() const { return *builder.Get(); }
  // The layer's own world transformation at a time in ms, with the same fixed flags in every test.
  LayerMatrix World(const project::AbstractLayer& layer, int time) const {
    return layer.WorldTransformationAtTime(time, Project(), true, true, zytl::ZyID(), true);
  }
};

TEST(LayerTransformsTest, SampleMatricesOnlyWithMotionBlurExceptForModels) {
  TransformsScene s;
  auto image = s.builder.Add(s.composition, project::AssetLayer::Create(L"i", s.builder.Image(L"still", 64, 32), 0, 100));
  auto model = s.builder.Add(s.composition, project::Model3DLayer::Create(L"m", 0, 100));
  auto effect = s.builder.Add(s.composition, project::Effect3DLayer::Create(L"e", 0, 100));
  LayerMatrix baseOut, result;
  LayerMatrixList samples;
  // Without motion blur a plain layer gives no samples.
  lumo::ComputeLayerWorldMatrices(false, *s.composition, s.Project(), LayerMatrix(), {}, *image, 0, 0, 20,
                                  s.renderer.get(), baseOut, result, samples);
  EXPECT_TRUE(samples.empty());
  lumo::ComputeLayerWorldMatrices(true, *s.composition, s.Project(), LayerMatrix(), {}, *image, 0, 0, 20, nullptr,
                                  baseOut, result, samples);
  EXPECT_TRUE(samples.empty());  // no renderer, no samples
  lumo::ComputeLayerWorldMatrices(true, *s.composition, s.Project(), LayerMatrix(), {}, *image, 0, 0, 20,
                                  s.renderer.get(), baseOut, result, samples);
  EXPECT_EQ(samples.size(), 3u);
  samples.clear();
  // An effect layer without motion blur gives none either.
  lumo::ComputeClipLayerMatrices(false, 0, 0, 0, 20, s.renderer.get(), s.Project(), *effect, *s.composition,
                                 TransformsTranslation(1, 2, 3), {}, result, samples);
  EXPECT_TRUE(samples.empty());
  // A model gives three samples even without motion blur, and they are identity matrices, not the
  // base or the sample base.
  lumo::ComputeClipLayerMatrices(false, 0, 0, 0, 20, s.renderer.get(), s.Project(), *model, *s.composition,
                                 TransformsTranslation(1, 2, 3), {TransformsTranslation(4, 5, 6)}, result, samples);
  ASSERT_EQ(samples.size(), 3u);
  for (const LayerMatrix& m : samples) EXPECT_EQ(m, LayerMatrix());
}

TEST(LayerTransformsTest, FlatLayersOtherThanTextAreCentredInTheComposition) {
  TransformsScene s;
  auto image = s.builder.Add(s.composition, project::AssetLayer::Create(L"i", s.builder.Image(L"still", 64, 32), 0, 100));
  project::testing::Place(*image, project::Point3D(100.0f, 50.0f, 0.0f), 1.0, 0.0f);
  auto text = s.builder.Add(s.composition, project::TextLayer::Create(L"t", 0, 100, nullptr));
  project::testing::Place(*text, project::Point3D(100.0f, 50.0f, 0.0f), 1.0, 0.0f);
  // If the base were taken, every z would be -500; the expected centre has z = 0 and baseOut comes
  // back as the base unchanged.
  const LayerMatrix base = TransformsTranslation(0, 0, -500);  // flat layers never take it
  LayerMatrix baseOut, result;
  LayerMatrixList samples;
  lumo::ComputeLayerWorldMatrices(true, *s.composition, s.Project(), base, {}, *image, 0, 0, 20, s.renderer.get(),
                                  baseOut, result, samples);
  EXPECT_EQ(baseOut, base);
  // The picture's centre lands at the layer's position moved by (960, 540).
  const project::Point3D centre = TransformsApply(result, 32.0f, 16.0f, 0.0f);
  EXPECT_NEAR(centre.x, 1060.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 590.0f, 1e-3f);
  EXPECT_NEAR(centre.z, 0.0f, 1e-3f);
  ASSERT_EQ(samples.size(), 3u);
  // The layer does not move, so each of the three samples equals the result.
  for (const LayerMatrix& m : samples) EXPECT_EQ(m, result);
  LayerMatrix textResult;
  samples.clear();
  lumo::ComputeLayerWorldMatrices(false, *s.composition, s.Project(), base, {}, *text, 0, 0, 20, s.renderer.get(),
                                  baseOut, textResult, samples);
  // A text layer gets no centring: its result is just its own world transformation.
  EXPECT_EQ(textResult, s.World(*text, 0));
}

TEST(LayerTransformsTest, MissingPerSampleBasesFallBackToTheBase) {
  TransformsScene s;
  auto image = s.builder.Add(s.composition, project::AssetLayer::Create(L"i", s.builder.Image(L"still", 64, 32), 0, 100));
  // As a 3D plane the layer does take the base, unlike the flat layers above.
  image->SetDimensionMode(project::DimensionPlane3D);
  const LayerMatrix base = TransformsTranslation(0, 0, -500);
  const LayerMatrixList sampleBases{TransformsTranslation(7, 0, 0)};
  LayerMatrix baseOut, result;
  LayerMatrixList samples{TransformsTranslation(1, 1, 1)};  // appended to, not replaced
  lumo::ComputeLayerWorldMatrices(true, *s.composition, s.Project(), base, sampleBases, *image, 10, 0, 20,
                                  s.renderer.get(), baseOut, result, samples);
  // Time 10 is the render time, so the result uses the single base.
  EXPECT_EQ(result, base * s.World(*image, 10));
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[0], TransformsTranslation(1, 1, 1));
  // Only the 0 ms sample has a base of its own; the 10 and 20 ms samples fall back to base.
  EXPECT_EQ(samples[1], sampleBases[0] * s.World(*image, 0));
  EXPECT_EQ(samples[2], base * s.World(*image, 10));
  EXPECT_EQ(samples[3], base * s.World(*image, 20));

  // The clip layers fall back the same way; a model's samples never take
  // the clip transform, an effect layer's do.
  auto model = s.builder.Add(s.composition, project::Model3DLayer::Create(L"m", 0, 100));
  auto effect = s.builder.Add(s.composition, project::Effect3DLayer::Create(L"e", 0, 100));
  for (const auto& layer : {std::static_pointer_cast<project::AbstractLayer>(model),
                            std::static_pointer_cast<project::AbstractLayer>(effect)}) {
    SCOPED_TRACE(layer->Kind());
    LayerMatrix clipResult;
    LayerMatrixList clipSamples;
    lumo::ComputeClipLayerMatrices(true, 0, 10, 0, 20, s.renderer.get(), s.Project(), *layer, *s.composition, base,
                                   sampleBases, clipResult, clipSamples);
    // The clip transform is the world transformation with the fourth argument false.
    const LayerMatrix clip = layer->WorldTransformationAtTime(10, s.Project(), true, false, zytl::ZyID(), true);
    EXPECT_EQ(clipResult, base * clip);
    ASSERT_EQ(clipSamples.size(), 3u);
    const bool effectLayer = layer == effect;
    // A model's samples are the bases alone; an effect layer's are the bases times the clip
    // transform.
    EXPECT_EQ(clipSamples[0], effectLayer ? sampleBases[0] * clip : sampleBases[0]);
    EXPECT_EQ(clipSamples[2], effectLayer ? base * clip : base);
  }
}

TEST(LayerTransformsTest, FlatClipLayersFaceTheCameraFromTheirClipOrigin) {
  TransformsScene s;
  auto effect = project::Effect3DLayer::Create(L"e", 0, 100);
  effect->SetPlaneSize(1920, 1080);
  effect->SetDimensionMode(project::DimensionFlat);
  s.builder.Add(s.composition, effect);
  const LayerMatrix base = TransformsTranslation(0, 0, -100);
  LayerMatrix result;
  LayerMatrixList samples;
  lumo::ComputeClipLayerMatrices(false, 5, 0, 0, 20, s.renderer.get(), s.Project(), *effect, *s.composition, base, {},
                                 result, samples);
  // A flat 1920 x 1080 plane is moved by its half size, (960, 540), so its origin sits at the
  // composition centre.
  EXPECT_EQ(result, base * TransformsTranslation(960, 540, 0));
  // With a turned camera the content turns with it around the clip origin.
  auto camera = s.builder.Add(s.composition, project::CameraLayer::Create(L"c", 0, 100));
  // The camera turned by 30 degrees turns the content's x axis to (cos 30, sin 30) = (0.866, 0.5),
  // as checked below.
  project::testing::Place(*camera, project::Point3D(300.0f, 0.0f, 1000.0f), 1.0, 30.0f);  // degrees
  LayerMatrix turned;
  lumo::ComputeClipLayerMatrices(false, 5, 0, 0, 20, s.renderer.get(), s.Project(), *effect, *s.composition,
                                 LayerMatrix(), {}, turned, samples);
  const project::Point3D origin = TransformsApply(turned, 0.0f, 0.0f, 0.0f);
  const project::Point3D right = TransformsApply(turned, 1.0f, 0.0f, 0.0f);
  // The origin keeps its distance from the centre, which shows the camera's (300, 0, 1000)
  // position plays no part.
  EXPECT_NEAR(std::hypot(origin.x, origin.y), std::hypot(960.0f, 540.0f), 1e-2f);  // no camera translation
  EXPECT_NEAR(right.x - origin.x, std::sqrt(3.0f) / 2.0f, 1e-5f);
  EXPECT_NEAR(right.y - origin.y, 0.5f, 1e-5f);
}

TEST(LayerTransformsTest, ParticlesInterpolateAcrossTheShutterWindow) {
  TransformsScene s;
  project::ParticleData particle;
  particle.startPosition = project::Point3D(0.0f, 0.0f, 0.0f);
  particle.position = project::Point3D(10.0f, 0.0f, 0.0f);
  const LayerMatrix base = TransformsTranslation(0, 100, 0);
  const LayerMatrixList sampleBases{TransformsTranslation(0, 200, 0)};

  // A layer in no composition: every frame starts at 0 ms, so t1 = t0 and
  // the factor is 0: every sample shows the span's start.
  auto loose = project::AssetLayer::Create(L"loose", nullptr, 0, 100);
  // With t1 equal to t0 the factor is 0, so the particle sits at its start position (0, 0, 0). The
  // result is the base, and each sample is its own base or the fallback base.
  LayerMatrix result;
  // The list starts empty and is grown to one entry per motion blur sample.
  LayerMatrixList sampleResults;  // shorter than the samples: grown
  lumo::ComputeParticleMatrices(particle, base, sampleBases, true, *loose, s.Project(), 20, 0, 20, s.renderer.get(),
                                result, sampleResults);
  EXPECT_EQ(result, base);
  ASSERT_EQ(sampleResults.size(), 3u);
  EXPECT_EQ(sampleResults[0], sampleBases[0]);
  EXPECT_EQ(sampleResults[1], base);
  EXPECT_EQ(sampleResults[2], base);

  // 40 ms frames, shutter 0..40 ms: the span runs from frame -1 (-40 ms) to
  // frame 1 (40 ms); time 20 lies three quarters in.
  auto layer = s.builder.Add(s.composition, project::AssetLayer::Create(L"p", nullptr, 0, 100));
  sampleResults.clear();
  // The composition's 25 fps makes 40 ms frames. Time 20 is (20 + 40) / 80 = 0.75 into the -40..40
  // span, so x = 0.75 * 10 = 7.5, with y = 100 from the base.
  lumo::ComputeParticleMatrices(particle, base, sampleBases, true, *layer, s.Project(), 20, 0, 40, s.renderer.get(),
                                result, sampleResults);
  EXPECT_NEAR(result[12], 7.5f, 1e-5f);
  EXPECT_NEAR(result[13], 100.0f, 1e-5f);
  ASSERT_EQ(sampleResults.size(), 3u);  // 0, 20, 40
  // The 0 ms sample is (0 + 40) / 80 = 0.5 in, so x = 5, with y = 200 from its own sample base.
  // The 40 ms sample is at the span's end, so x = 10.
  EXPECT_NEAR(sampleResults[0][12], 5.0f, 1e-5f);
  EXPECT_NEAR(sampleResults[0][13], 200.0f, 1e-5f);
  EXPECT_NEAR(sampleResults[2][12], 10.0f, 1e-5f);

  // Without motion blur: the particle's own transformation, also as the
  // first sample result.
  sampleResults.clear();
  lumo::ComputeParticleMatrices(particle, base, {}, false, *layer, s.Project(), 20, 0, 40, s.renderer.get(), result,
                                sampleResults);
  // Without motion blur the particle's full position (10, 0, 0) is applied to the base.
  EXPECT_EQ(result, base * TransformsTranslation(10, 0, 0));
  ASSERT_EQ(sampleResults.size(), 1u);
  EXPECT_EQ(sampleResults[0], result);
}

// Three solids, two with blend mode 0 and one with 3, are added under a single key.
TEST(SourceMaterialRegistryTest, FindsTheLastMaterialOfABlendMode) {
  const auto solid = [](int32_t blendMode) {
    lumo::MaterialBaseArguments base;
    base.width = base.height = 4;
    base.blendMode = blendMode;
    return std::make_shared<lumo::SolidLayerMaterial>(base, project::KavoColor(), nullptr);
  };
  auto first = solid(0), screen = solid(3), second = solid(0);
  lumo::SourceMaterialRegistry registry;
  auto source = project::SolidAsset::Create(L"s", 4, 4, project::KavoColor());
  lumo::RegisterSourceMaterials(L"key", source, first, registry);
  lumo::SourceMaterialEntry& entry = registry.at(L"key");
  EXPECT_EQ(entry.source, source);
  lumo::AddSourceMaterial(entry, screen);
  lumo::AddSourceMaterial(entry, second);
  // For blend mode 0 the lookup gives the one added last, not the first.
  EXPECT_EQ(lumo::FindSourceMaterial(entry, 0), second);
  EXPECT_EQ(lumo::FindSourceMaterial(entry, 3), screen);
  // No material has blend mode 5, so the lookup comes back empty.
  EXPECT_FALSE(lumo::FindSourceMaterial(entry, 5));
  // Registering the key again starts its list afresh with the one material given.
  lumo::RegisterSourceMaterials(L"key", source, screen, registry);
  EXPECT_EQ(registry.at(L"key").materials.size(), 1u);
}

}  // namespace
