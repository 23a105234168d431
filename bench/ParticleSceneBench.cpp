// The scene build of a particle layer: SceneBuilder::BuildEffect3DLayer of
// an unrolled layer whose effect yields 10,000 sprite particles in four
// emitters (no GL, no draw), against making the same 10,000 lists directly:
// a texture mode, the particle's matrix and CreatePolygonTriangleList over
// one sprite material, each list put into a fresh primitive tree as the
// unrolled build does. Runs alternate which side goes first.
//   goal: ratio <= 1.3 (shared materials and buffers add no per-particle
//   allocation; the effect's own copies of its records count against us)
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/Verdict.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ParticleMaterials.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/scene/SceneBuilder.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/plugins/Scripted3DEffect.h"
#include "siblings/project/testing/ProjectBuilder.h"

namespace {

using namespace kavo::lumo::lib;
namespace project = kavo::project;

constexpr int kEmitters = 4;
constexpr int kPerEmitter = 2500;

std::vector<project::ParticleData> MakeRecords() {
  std::mt19937 rng(93);
  std::uniform_real_distribution<float> at(-800.0f, 800.0f), depth(-1500.0f, 300.0f), turn(-3.1f, 3.1f),
      size(0.5f, 2.0f), tone(0.2f, 1.0f);
  std::vector<project::ParticleData> records;
  records.reserve(kEmitters * kPerEmitter);
  for (int g = 1; g <= kEmitters; ++g)
    for (int i = 1; i <= kPerEmitter; ++i) {
      project::ParticleData r;
      r.group = g;
      r.ordinal = i;
      r.groupCount = kEmitters;
      r.position = {at(rng), at(rng) * 0.5f, depth(rng)};
      r.rotation = turn(rng);
      r.scale = size(rng);
      r.color = project::KavoColor(tone(rng), tone(rng), tone(rng), 1.0f);
      r.firstShading = 40.0f;
      records.push_back(r);
    }
  return records;
}

void BM_ParticleLayerBuild(benchmark::State& state) {
  project::testing::ProjectBuilder builder;
  auto composition = builder.Composition(L"Main", 1920, 1080, 25.0, 100);
  auto layer = builder.Add(composition, project::Effect3DLayer::Create(L"particles", 0, 100));
  project::CreateLayerMaterialProperties(*layer->Properties());
  layer->SetDimensionMode(project::DimensionUnrolled);
  auto effect = std::make_shared<project::Scripted3DEffect>();
  const std::vector<project::ParticleData> records = MakeRecords();
  effect->SetRecords(0, records);
  layer->SetEffect(effect);
  auto renderer = kavo::lumo::CreateLumoRenderer();
  // Dependency records would pile up over the runs.
  renderer->SetCanvasCache(nullptr);

  DrawOrderCounter counter = 0;
  ParticleOrderBuffer order;
  uint32_t capacity = 0;
  LayerBuildArguments args;
  args.composition = composition;
  args.prefix = L"0";
  args.renderer = renderer.get();
  args.layer = layer;
  args.frameRate = 25.0;
  args.project = builder.Get();
  args.counter = &counter;
  args.particleOrder = &order;
  args.particleOrderCapacity = &capacity;
  size_t built = 0;
  auto ours = [&] {
    counter = 0;
    args.tree = std::make_shared<PrimitiveTree>();
    SceneBuilder::BuildEffect3DLayer(args);
    built = static_cast<size_t>(counter);
    benchmark::DoNotOptimize(args.tree.get());
  };

  // The same lists made by hand.
  const auto sprite = CreateDefaultParticleMaterial(32, 32, 1.0, 0, 1, {});
  const auto properties = std::make_shared<MaterialProperties>(
      MaterialProperties::ReadEffect3DLayer(*layer, false, 0));
  const LayerMatrix world =
      layer->WorldTransformationAtTime(0, *builder.Get(), true, true, zytl::ZyID(), true);
  const std::wstring name = L"0" + layer->ID().ToWString();
  auto direct = [&] {
    auto tree = std::make_shared<PrimitiveTree>();
    LayerMatrixList samples(1);
    int32_t id = 0;
    for (const project::ParticleData& r : records) {
      auto mode = std::make_shared<TextureEnvMode>();
      TextureEnvMode::Construct(*mode, r.textureMode, r.color, r.textureValue);
      samples[0] = world * project::ParticleTransformation(r);
      auto list = CreatePolygonTriangleList(renderer.get(), 1, ++id, Point2{0, 0}, Point2{1, 1}, 32, 32, LayerMatrix(),
                                            samples[0], samples, r.passFloat, mode, TriangleListCallerData{}, sprite,
                                            layer->ID(), L"0", name, properties, TriangleListType_3D,
                                            TriangleListOptionBytes{}, zytl::ZyID(), 0, 0, 0, 0, nullptr);
      tree->AddTriangleList(list, 0);
    }
    benchmark::DoNotOptimize(tree.get());
  };

  pendrel::bench::AlternatedRatio(state, ours, direct, "10,000 particles in 4 emitters, unrolled", 1.3);
  state.counters["particles"] = static_cast<double>(built ? built - 1 : 0);
}
BENCHMARK(BM_ParticleLayerBuild)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(argc, argv, "Particle layer scene build against direct list creation");
}
