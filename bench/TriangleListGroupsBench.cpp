// The per-frame subdivision decision of a pass's lists on 8 worker threads
// (tbb::global_control), one group after another, against the plain loop
// over the same lists on the calling thread. Seeded layer quads facing a
// 1920x1080 camera, every third one large enough to need splitting. Runs
// go parallel, sequential, sequential, parallel, ...: half the parallel runs
// start right after a parallel one, while the workers still look for work,
// half after a sequential run, by when they sleep and each run must first
// wake them. Each half has its ratio (summed parallel time / summed time of
// the sequential runs of the same pairs):
//   one group of 2,000 lists: after a parallel run <= 0.3; after a
//     sequential run <= 1.0 (waking the workers never makes the parallel
//     path a loss)
//   100 groups of 20 lists: no goal (the cost of a group's start shows)
// Beside them, without a goal, the ratio over all runs. The program exits
// with 1 when a ratio misses its goal.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/Verdict.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewInfo.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/geometry/TriangleListProcessing.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"

namespace {

using namespace kavo::lumo::lib;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 8;

std::shared_ptr<ViewInfo> MakeView() {
  const float fov = 0.8f;
  auto frustum = PerspectiveViewFrustum::ConstructWithEye({960, 540, 540.0f / std::tan(fov / 2)}, 0, 0, 0, Vector3(),
                                                          1.0f, 20000.0f, fov, 1920.0f / 1080.0f);
  auto camera = Camera::Construct(1920, 1080, 1.0f, frustum);
  return std::make_shared<ViewInfo>(1920, 1080, 1.0f, camera, camera);
}

TriangleListGroups MakeGroups(size_t groupCount, size_t listsPerGroup) {
  std::mt19937 rng(2000);
  std::uniform_real_distribution<float> shift(-700.0f, 700.0f), depth(-2500.0f, 0.0f), spin(-0.6f, 0.6f);
  const auto mode = TextureEnvMode::Create(1);
  TriangleListGroups groups(groupCount);
  size_t n = 0;
  for (auto& group : groups) {
    for (size_t i = 0; i < listsPerGroup; ++i, ++n) {
      const bool large = n % 3 == 0;
      const int32_t w = large ? 1600 : 120, h = large ? 900 : 80;
      Matrix4 placement;
      placement.Translate(960.0f + shift(rng), 540.0f + shift(rng) * 0.5f, depth(rng));
      placement.RotateY(spin(rng));
      placement.Translate(-0.5f * static_cast<float>(w), -0.5f * static_cast<float>(h), 0.0f);
      group.push_back(CreatePolygonTriangleList(nullptr, 1, static_cast<int32_t>(n), Point2{0, 0}, Point2{1, 1}, w, h,
                                                Matrix4(), placement, {}, 0.0f, mode, TriangleListCallerData{},
                                                nullptr, zytl::ZyID(), L"quad", L"", nullptr, TriangleListType_3D,
                                                TriangleListOptionBytes{}, zytl::ZyID(), 0, 0, 0, 0, nullptr));
    }
  }
  return groups;
}

void Sequential(const ViewInfo& view, const TriangleListGroups& groups) {
  for (const auto& group : groups)
    for (const auto& list : group) ComputeSubdivisionFlagsTask(*list, true, view);
}

// Goals 0: none.
void Run(benchmark::State& state, size_t groupCount, size_t listsPerGroup, double awakeGoal, double asleepGoal) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, kThreads);
  const auto view = MakeView();
  const TriangleListGroups groups = MakeGroups(groupCount, listsPerGroup);
  Sequential(*view, groups);
  size_t split = 0, total = 0;
  for (const auto& group : groups)
    for (const auto& list : group) split += list->Geometry().NeedsSubdivision(), ++total;

  // Summed seconds, parallel and sequential, of the pairs whose parallel run
  // follows a parallel run [0] or a sequential one [1].
  double parallelSeconds[2] = {0, 0}, sequentialSeconds[2] = {0, 0};
  // The set-up ended with a sequential run: the first pair starts with one.
  bool parallelFirst = true;
  for (auto _ : state) {
    parallelFirst = !parallelFirst;
    double pair[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const bool parallel = (k == 0) == parallelFirst;
      const auto start = Clock::now();
      if (parallel)
        benchmark::DoNotOptimize(ForEachTriangleListGroupParallel(nullptr, true, view, groups));
      else
        Sequential(*view, groups);
      pair[parallel ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const int half = parallelFirst ? 0 : 1;
    parallelSeconds[half] += pair[0];
    sequentialSeconds[half] += pair[1];
  }
  state.counters["lists"] = static_cast<double>(total);
  state.counters["split_share"] = total ? static_cast<double>(split) / static_cast<double>(total) : 0;
  state.counters["threads"] = kThreads;
  auto ratio = [](double p, double s) { return s > 0 ? p / s : 0.0; };
  const double awake = ratio(parallelSeconds[0], sequentialSeconds[0]);
  const double asleep = ratio(parallelSeconds[1], sequentialSeconds[1]);
  const double all = ratio(parallelSeconds[0] + parallelSeconds[1], sequentialSeconds[0] + sequentialSeconds[1]);
  state.counters["ratio"] = all;
  state.counters["ratio_awake"] = awake;
  state.counters["ratio_asleep"] = asleep;
  const std::string name = std::to_string(groupCount) + (groupCount == 1 ? " group of " : " groups of ") +
                           std::to_string(listsPerGroup) + " lists";
  pendrel::bench::Record(name + ", after a parallel run", awake, awakeGoal);
  pendrel::bench::Record(name + ", after a sequential run", asleep, asleepGoal);
  pendrel::bench::Record(name + ", all runs", all);
}

void BM_OneGroupOf2000VersusSequential(benchmark::State& state) { Run(state, 1, 2000, 0.3, 1.0); }
BENCHMARK(BM_OneGroupOf2000VersusSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_100GroupsOf20VersusSequential(benchmark::State& state) { Run(state, 100, 20, 0, 0); }
BENCHMARK(BM_100GroupsOf20VersusSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::string title = "Subdivision flags on " + std::to_string(kThreads) +
                            " threads against one thread (ratio of summed times of alternated runs)";
  return pendrel::bench::RunAndJudge(argc, argv, title.c_str());
}
