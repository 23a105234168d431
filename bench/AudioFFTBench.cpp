// The audio spectrum a plug-in asks for, GetAudioFFT over 1000 ms at 48 kHz
// (48000 frames, N = 65536), against the same work done directly: the
// audio engine's mixer renders the same 48000 frames of the same layer, the
// two channels become complex doubles, and ForwardFFT transforms each on all
// hardware threads. Both run alternately in one process; the ratio of
// BM_AudioFFT_Ratio is host time / direct time (goal: at most 1.2), and the
// program exits with 1 when it misses the goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Verdict.h"
#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "foundation/parallel/FFT.h"
#include "foundation/parallel/ParallelFor.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaAudioStream.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/tesmer/Tesmer.h"
#include "tests/support/ToneSound.h"

namespace {

namespace project = kavo::project;
namespace fft = zytl::matl::dsp::fft_helper;

constexpr int kRate = 48000;
constexpr int kFrames = 48000;  // 1000 ms
constexpr uint64_t kN = 65536;
constexpr double kGoal = 1.2;

// An effect on a layer playing one minute of sound, as a plug-in's call sees it.
struct Scene {
  // A tone made here: the layer's sound without a file to decode.
  std::shared_ptr<tesmer::Tesmer> engine = tesmer::Tesmer::Create(std::make_shared<::pendrel::test::ToneSound>());
  std::shared_ptr<kavo::pendrel::PluginManager> manager;
  std::shared_ptr<project::Project> projectObject = std::make_shared<project::Project>(L"Bench");
  std::shared_ptr<project::AssetLayer> layer;
  std::shared_ptr<project::EffectInstance> instance;
  KavoHost host;
  std::string reference;
  std::vector<uint8_t> spectrum = std::vector<uint8_t>(8 * (kN / 2));  // four 16-bit values a bin
  std::vector<uint8_t> samples;
  std::vector<double> left = std::vector<double>(2 * kN);
  std::vector<double> right = std::vector<double>(2 * kN);
  int budget = static_cast<int>(zytl::HardwareThreads());

  Scene() {
    kavo::platform::CreateAndMakeCurrentHeadless();
    manager = kavo::pendrel::PluginManager::Create(engine, L"/nonexistent", L"", L"Pendrel bench", 2000, nullptr, 0,
                                                   kavo::pendrel::PluginManager::LogNothing, false, false, nullptr);
    manager->WaitOnPluginLoad();
    auto sound = project::MediaAsset::Create(L"Voice", nullptr,
                                             std::make_shared<project::MediaAudioStream>(kRate, int64_t{kRate} * 60));
    projectObject->Assets().Add(sound);
    auto composition =
        project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(640, 360, 25.0, 1500));
    projectObject->Assets().Add(composition);
    layer = project::AssetLayer::Create(L"Voice", sound, 0, 1500);
    composition->AddLayer(layer);
    instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect, zytl::ZyID(),
                                                         nullptr, manager.get(), layer->ID(), composition->ID());
    manager->SetCurrentUIProject(projectObject);
    host.manager = manager.get();
    host.instance = instance.get();
    reference = layer->ID().ToString();
  }

  void HostSpectrum() {
    if (kavo::pendrel::PluginHostAPI::GetAudioFFT(&host, reference.c_str(), 0, 1000, spectrum.data(),
                                                  static_cast<int>(spectrum.size())) != 0)
      throw std::runtime_error("GetAudioFFT failed");
    benchmark::DoNotOptimize(spectrum.data());
  }

  void DirectSpectrum() {
    if (engine->Mixer().GetSamples(*projectObject, layer, 0, kFrames, kRate, samples, instance->ID()) != kFrames)
      throw std::runtime_error("the mixer delivered too little");
    std::fill(left.begin(), left.end(), 0.0);
    std::fill(right.begin(), right.end(), 0.0);
    for (int n = 0; n < kFrames; ++n) {
      int16_t l, r;
      std::memcpy(&l, samples.data() + 4 * n, 2);
      std::memcpy(&r, samples.data() + 4 * n + 2, 2);
      left[2 * n] = l;
      right[2 * n] = r;
    }
    fft::ForwardFFT(left.data(), kN, budget);
    fft::ForwardFFT(right.data(), kN, budget);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
};

Scene& TheScene() {
  static Scene* scene = new Scene();  // lives until the process ends
  return *scene;
}

void BM_AudioFFT_Direct(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) scene.DirectSpectrum();
}
BENCHMARK(BM_AudioFFT_Direct)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AudioFFT_Host(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) scene.HostSpectrum();
}
BENCHMARK(BM_AudioFFT_Host)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both in each iteration, alternating which goes first, so that both see the
// same machine state.
void BM_AudioFFT_Ratio(benchmark::State& state) {
  Scene& scene = TheScene();
  using Clock = std::chrono::steady_clock;
  double host = 0.0;
  double direct = 0.0;
  bool hostFirst = false;
  for (auto _ : state) {
    hostFirst = !hostFirst;
    for (int k = 0; k < 2; ++k) {
      const bool doHost = (k == 0) == hostFirst;
      const auto start = Clock::now();
      if (doHost) scene.HostSpectrum();
      else scene.DirectSpectrum();
      (doHost ? host : direct) += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  const double ratio = direct > 0.0 ? host / direct : 0.0;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = kGoal;
  pendrel::bench::Record("GetAudioFFT / mixer + two ForwardFFT", ratio, kGoal);
  const double n = static_cast<double>(state.iterations());
  state.counters["host_us"] = host / n * 1e6;
  state.counters["direct_us"] = direct / n * 1e6;
}
BENCHMARK(BM_AudioFFT_Ratio)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(argc, argv, "Audio spectrum of 1000 ms at 48 kHz (ratio of summed times of alternated runs)");
}
