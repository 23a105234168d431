// Memory over a long run and per layer read; memory, not time, so the
// figures hold under load too.
//  - Long run: one renderer with the default cache budget draws frame after
//    frame of a 1920x1080 composition (a nested composition, a picture, a
//    3D card, a backdrop), a composition material of its own for each, as
//    an application plays or exports it. The process's resident size after
//    1,000 frames against after 100 (the baseline: the same run once its
//    caches have filled), goal <= 1.2: memory levels off near the budget
//    instead of growing by a frame a frame.
//  - Layers read: the allocator's live bytes held by a project of 16,000
//    image layers of one solid, per layer, in KB (goal <= 8 KB: a layer
//    that holds only default values costs a few KB, for about 130 bytes of
//    file).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/HeadlessContext.h"
#include "bench/Verdict.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/testing/ScaleProjects.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

constexpr int kRunW = 1920;
constexpr int kRunH = 1080;
constexpr int kShortRun = 100;
constexpr int kLongRun = 1000;
constexpr int kReadLayers = 16000;

// Resident bytes of this process ("VmRSS").
double ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0.0;
      status >> kb;
      return kb * 1024.0;
    }
    std::getline(status, key);
  }
  return 0.0;
}

double LiveHeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

std::shared_ptr<project::AssetLayer> RunLayer(const std::shared_ptr<project::AbstractAsset>& asset, bool threeD,
                                              int frames) {
  auto layer = project::AssetLayer::Create(L"l", asset, 0, frames);
  project::CreateLayerMaterialProperties(*layer->Properties());
  layer->Set3D(threeD);
  return layer;
}

void BM_LongRunResident(benchmark::State& state) {
  pendrel::bench::EnsureContext();
  project::testing::ProjectBuilder builder;
  auto inner = builder.Composition(L"Inner", kRunW / 2, kRunH / 2, 25.0, kLongRun);
  builder.Add(inner, RunLayer(builder.Solid(L"red", kRunW / 4, kRunH / 4, project::KavoColor(1, 0, 0, 1)), false,
                              kLongRun));
  auto main = builder.Composition(L"Main", kRunW, kRunH, 25.0, kLongRun);
  builder.Add(main, RunLayer(inner, false, kLongRun));
  builder.Add(main, RunLayer(builder.Image(L"picture", 640, 480), false, kLongRun));
  builder.Add(main, RunLayer(builder.Solid(L"card", kRunW / 2, kRunH / 2, project::KavoColor(0, 1, 0, 1)), true,
                             kLongRun));
  builder.Add(main, RunLayer(builder.Solid(L"back", kRunW, kRunH, project::KavoColor(0, 0, 1, 1)), false, kLongRun));

  kavo::lumo::LumoRendererOptions options;  // the default budget
  options.surfaceWidth = kRunW;
  options.surfaceHeight = kRunH;
  auto renderer = kavo::lumo::CreateLumoRenderer(options);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  renderer->SetProject(builder.Get());

  double atShort = 0.0, atLong = 0.0;
  for (auto _ : state) {
    for (int frame = 0; frame < kLongRun; ++frame) {
      const int32_t time = main->Settings().FrameToTime(frame);
      auto material = std::make_shared<lumo::CompositionLayerMaterial>(
          project::NewObjectID(), main, builder.Get(), frame, time, time, frame, frame, kLongRun, 0, renderer.get(),
          nullptr, lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
      if (lumo::RenderCompositionMaterialAlone(material, *renderer, 2) != 0)
        throw std::runtime_error("frame " + std::to_string(frame) + " drew no picture");
      if (frame + 1 == kShortRun) atShort = ResidentBytes();
    }
    atLong = ResidentBytes();
  }
  int64_t used = 0, limit = 0;
  renderer->FrameCache()->Usage(used, limit);
  state.counters["rss_MB_at_100"] = atShort / 1e6;
  state.counters["rss_MB_at_1000"] = atLong / 1e6;
  state.counters["frame_cache_MB"] = static_cast<double>(used) / 1e6;
  state.counters["frame_cache_limit_MB"] = static_cast<double>(limit) / 1e6;
  pendrel::bench::Record("resident size: 1,000 / 100 frames at 1920x1080", atShort > 0.0 ? atLong / atShort : 0.0,
                         1.2);
}

void BM_LayerBytesRead(benchmark::State& state) {
  project::ProjectFileOptions options;
  options.checkFiles = false;
  const std::string text = project::testing::WideProjectText(kReadLayers);
  // What a process makes once (tables, caches) is not the layers' cost.
  project::ReadProjectFile(project::testing::WideProjectText(10), options);
  double perLayer = 0.0;
  for (auto _ : state) {
    malloc_trim(0);
    const double before = LiveHeapBytes();
    auto read = project::ReadProjectFile(text, options);
    const double held = LiveHeapBytes() - before;
    perLayer = held / kReadLayers;
    benchmark::DoNotOptimize(read);
  }
  state.counters["bytes_per_layer"] = perLayer;
  state.counters["file_bytes_per_layer"] = static_cast<double>(text.size()) / kReadLayers;
  pendrel::bench::Record("KB held per layer read, 16,000 layers (KB, not a ratio)", perLayer / 1024.0, 8.0);
}

BENCHMARK(BM_LongRunResident)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_LayerBytesRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return pendrel::bench::RunAndJudge(argc, argv, "LongRunMemory"); }
