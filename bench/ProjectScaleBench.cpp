// Projects at scale: reading a project file and building its composition's
// scene, for a composition of 1,000 and of 16,000 layers (the time per
// layer at 16,000 against 1,000, goal <= 1.5: linear in the layers),
// building and drawing one frame of a 320 x 200 composition of 1,000 and of
// 16,000 layers each showing one 16 x 16 picture (16,000 against 16 x
// 1,000, goal <= 1.5: each layer is a run of its own, and what a frame does
// after every run must not walk the layer list), the same with 4,000 and
// 16,000 layers each showing a 4 x 4 picture of its own (16,000 against 4 x
// 4,000, goal <= 1.25: assets are found by identifier in constant time,
// however many the project holds), and drawing one frame of a
// "diamond" of 6 and of 12 levels, each composition showing the next
// through two layers, the second multiplied (12 levels against 6, goal <=
// 2.5: linear in the compositions is 2, whatever the 2^n paths through
// them). Both sizes run in the same iterations, the
// first of them turning; caches are emptied outside the timing, so that
// each frame is built and drawn anew. The ratio is the ratio of summed
// times.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/HeadlessContext.h"
#include "bench/Verdict.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/GeneratedImage.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/testing/ScaleProjects.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

constexpr int kFewLayers = 1000;
constexpr int kManyLayers = 16000;
constexpr int kSomeAssets = 4000;
constexpr int kShallowDiamond = 6;
constexpr int kDeepDiamond = 12;

lumo::Renderer& BenchRenderer() {
  static std::shared_ptr<lumo::Renderer> renderer = [] {
    pendrel::bench::EnsureContext();
    kavo::lumo::LumoRendererOptions options;
    auto made = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*made, options);
    return made;
  }();
  return *renderer;
}

// Nothing of an earlier frame is served again.
void EmptyCaches(lumo::Renderer& renderer) {
  if (renderer.GetCanvasCache()) renderer.GetCanvasCache()->Clear();
  if (renderer.FrameCache()) renderer.FrameCache()->Clear();
}

std::shared_ptr<lumo::CompositionLayerMaterial> BuildScene(
    lumo::Renderer& renderer, const std::shared_ptr<project::Project>& read,
    const std::shared_ptr<project::CompositionAsset>& composition) {
  renderer.SetProject(read);
  return std::make_shared<lumo::CompositionLayerMaterial>(
      project::NewObjectID(), composition, read, 0, 0, 0, 0, 0, composition->Settings().FrameCount(), 0, &renderer,
      nullptr, lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
}

std::shared_ptr<project::CompositionAsset> TopComposition(const project::Project& read) {
  for (const auto& asset : read.Assets().Assets())
    if (auto composition = std::dynamic_pointer_cast<project::CompositionAsset>(asset)) return composition;
  throw std::runtime_error("no composition");
}

std::shared_ptr<lumo::CompositionLayerMaterial> BuildScene(lumo::Renderer& renderer,
                                                           const std::shared_ptr<project::Project>& read) {
  return BuildScene(renderer, read, TopComposition(*read));
}

// Two sides timed in turn, each after its untimed preparation; the summed
// seconds of each.
std::pair<double, double> TurnedTimes(benchmark::State& state, const std::function<void()>& prepareA,
                                      const std::function<void()>& runA, const std::function<void()>& prepareB,
                                      const std::function<void()>& runB) {
  prepareA();
  runA();
  prepareB();
  runB();
  using Clock = std::chrono::steady_clock;
  double a = 0.0, b = 0.0;
  bool aFirst = false;
  for (auto _ : state) {
    aFirst = !aFirst;
    for (int k = 0; k < 2; ++k) {
      const bool doA = (k == 0) == aFirst;
      (doA ? prepareA : prepareB)();
      const auto start = Clock::now();
      (doA ? runA : runB)();
      (doA ? a : b) += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  return {a, b};
}

void BM_ReadAndBuildWide(benchmark::State& state) {
  lumo::Renderer& renderer = BenchRenderer();
  const std::string few = project::testing::WideProjectText(kFewLayers);
  const std::string many = project::testing::WideProjectText(kManyLayers);
  project::ProjectFileOptions options;
  options.checkFiles = false;
  std::shared_ptr<project::Project> keptProject;
  std::shared_ptr<lumo::CompositionLayerMaterial> kept;
  auto side = [&](const std::string& text) {
    return [&renderer, &options, &kept, &keptProject, &text] {
      keptProject = project::ReadProjectFile(text, options);
      kept = BuildScene(renderer, keptProject);
    };
  };
  // The last project is let go outside the timing: freeing it is not
  // reading.
  auto prepare = [&] {
    kept.reset();
    keptProject.reset();
    EmptyCaches(renderer);
  };
  const auto [fewTime, manyTime] = TurnedTimes(state, prepare, side(few), prepare, side(many));
  const double n = static_cast<double>(state.iterations());
  state.counters["few_us_per_layer"] = fewTime / n / kFewLayers * 1e6;
  state.counters["many_us_per_layer"] = manyTime / n / kManyLayers * 1e6;
  const double ratio = fewTime > 0.0 ? (manyTime / kManyLayers) / (fewTime / kFewLayers) : 0.0;
  pendrel::bench::Record("read + build, per layer: 16,000 / 1,000 layers", ratio, 1.5);
}

// A 320 x 200 composition of `layers` layers that keep their properties'
// defaults, each showing the same 16 x 16 picture.
std::pair<std::shared_ptr<project::Project>, std::shared_ptr<project::CompositionAsset>> PictureStack(int layers) {
  project::testing::ProjectBuilder builder;
  auto picture = std::make_shared<project::ImageAsset>(project::NewObjectID(), L"picture", 16, 16);
  picture->SetPixels(project::MakeGeneratedPixels(16, 16, [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 128, 255};
  }));
  builder.Get()->Assets().Add(picture);
  auto composition = builder.Composition(L"stack", 320, 200, 25.0, 10);
  for (int i = 0; i < layers; ++i) {
    auto layer = project::AssetLayer::Create(L"l" + std::to_wstring(i), picture, 0, 10);
    project::CreateLayerMaterialProperties(*layer->Properties());
    builder.Add(composition, layer);
  }
  return {builder.Get(), composition};
}

void BM_WideFrame(benchmark::State& state) {
  lumo::Renderer& renderer = BenchRenderer();
  const auto few = PictureStack(kFewLayers);
  const auto many = PictureStack(kManyLayers);
  auto side = [&](const std::pair<std::shared_ptr<project::Project>, std::shared_ptr<project::CompositionAsset>>&
                      stack) {
    return [&renderer, &stack] {
      const auto material = BuildScene(renderer, stack.first, stack.second);
      if (lumo::RenderCompositionMaterialAlone(material, renderer, 2) != 0)
        throw std::runtime_error("the stack drew no picture");
    };
  };
  auto prepare = [&] { EmptyCaches(renderer); };
  const auto [fewTime, manyTime] = TurnedTimes(state, prepare, side(few), prepare, side(many));
  const double n = static_cast<double>(state.iterations());
  state.counters["few_us_per_layer"] = fewTime / n / kFewLayers * 1e6;
  state.counters["many_us_per_layer"] = manyTime / n / kManyLayers * 1e6;
  const double ratio = fewTime > 0.0 ? (manyTime / kManyLayers) / (fewTime / kFewLayers) : 0.0;
  pendrel::bench::Record("frame of pictures, per layer: 16,000 / 1,000 layers", ratio, 1.5);
}

// A 320 x 200 composition of `layers` default layers, each showing a 4 x 4
// picture of its own; the composition listed after the pictures, as a
// project file lists them.
std::pair<std::shared_ptr<project::Project>, std::shared_ptr<project::CompositionAsset>> OwnPictures(int layers) {
  project::testing::ProjectBuilder builder;
  std::vector<std::shared_ptr<project::ImageAsset>> pictures;
  for (int i = 0; i < layers; ++i) {
    auto picture = std::make_shared<project::ImageAsset>(project::NewObjectID(), L"p" + std::to_wstring(i), 4, 4);
    picture->SetPixels(project::MakeGeneratedPixels(4, 4, [i](int x, int y) {
      return std::array<uint8_t, 4>{static_cast<uint8_t>(i), static_cast<uint8_t>(x * 64), static_cast<uint8_t>(y * 64),
                                    255};
    }));
    builder.Get()->Assets().Add(picture);
    pictures.push_back(std::move(picture));
  }
  auto composition = builder.Composition(L"own", 320, 200, 25.0, 10);
  for (int i = 0; i < layers; ++i) {
    auto layer = project::AssetLayer::Create(L"l" + std::to_wstring(i), pictures[i], 0, 10);
    project::CreateLayerMaterialProperties(*layer->Properties());
    builder.Add(composition, layer);
  }
  return {builder.Get(), composition};
}

void BM_OwnAssetsFrame(benchmark::State& state) {
  lumo::Renderer& renderer = BenchRenderer();
  const auto few = OwnPictures(kSomeAssets);
  const auto many = OwnPictures(kManyLayers);
  auto side = [&](const std::pair<std::shared_ptr<project::Project>, std::shared_ptr<project::CompositionAsset>>&
                      stack) {
    return [&renderer, &stack] {
      const auto material = BuildScene(renderer, stack.first, stack.second);
      if (lumo::RenderCompositionMaterialAlone(material, renderer, 2) != 0)
        throw std::runtime_error("the pictures drew nothing");
    };
  };
  auto prepare = [&] { EmptyCaches(renderer); };
  const auto [fewTime, manyTime] = TurnedTimes(state, prepare, side(few), prepare, side(many));
  const double n = static_cast<double>(state.iterations());
  state.counters["few_us_per_layer"] = fewTime / n / kSomeAssets * 1e6;
  state.counters["many_us_per_layer"] = manyTime / n / kManyLayers * 1e6;
  const double ratio = fewTime > 0.0 ? (manyTime / kManyLayers) / (fewTime / kSomeAssets) : 0.0;
  pendrel::bench::Record("frame of own pictures, per layer: 16,000 / 4,000 assets", ratio, 1.25);
}

void BM_DiamondFrame(benchmark::State& state) {
  lumo::Renderer& renderer = BenchRenderer();
  project::ProjectFileOptions options;
  options.checkFiles = false;
  const auto shallow = project::ReadProjectFile(project::testing::DiamondProjectText(kShallowDiamond), options);
  const auto deep = project::ReadProjectFile(project::testing::DiamondProjectText(kDeepDiamond), options);
  auto side = [&](const std::shared_ptr<project::Project>& read) {
    return [&renderer, read] {
      const auto material = BuildScene(renderer, read);
      if (lumo::RenderCompositionMaterialAlone(material, renderer, 2) != 0)
        throw std::runtime_error("the diamond drew no picture");
    };
  };
  auto prepare = [&] { EmptyCaches(renderer); };
  const auto [shallowTime, deepTime] = TurnedTimes(state, prepare, side(shallow), prepare, side(deep));
  const double n = static_cast<double>(state.iterations());
  state.counters["shallow_us"] = shallowTime / n * 1e6;
  state.counters["deep_us"] = deepTime / n * 1e6;
  pendrel::bench::Record("diamond frame: 12 / 6 levels", shallowTime > 0.0 ? deepTime / shallowTime : 0.0, 2.5);
}

BENCHMARK(BM_ReadAndBuildWide)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_WideFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OwnAssetsFrame)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DiamondFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) { return pendrel::bench::RunAndJudge(argc, argv, "ProjectScaleBench"); }
