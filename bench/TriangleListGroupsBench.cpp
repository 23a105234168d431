// The per-frame subdivision decision of a pass's lists on 8 worker threads
// (tbb::global_control), one group after another, against the plain loop
// over the same lists on the calling thread. Seeded layer quads facing a
// 1920x1080 camera, every third one large enough to need splitting. Runs
// alternate; the ratio is printed beside its goal.
//   one group of 2,000 lists: goal ratio <= 0.3
//   100 groups of 20 lists: no goal (the cost of a group's start shows)
// Runs go parallel, sequential, sequential, parallel, ...: half the parallel
// runs start right after a parallel one, while the workers still look for
// work, half after a sequential run, by when they sleep. Beside the ratio,
// without a goal, the median ratio of single pairs of each half shows what
// waking the workers costs.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewInfo.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/geometry/TriangleListProcessing.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"

namespace {

using namespace kavo::lumo::lib;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 8;

struct Result {
  size_t groups, listsPerGroup;
  double ratio, goal;  // goal 0: none
  double awake, asleep;  // median pair ratios by what ran before the parallel run
};
// The last (longest) run of each case; the library calls a case several
// times while it settles the iteration count.
std::map<std::pair<size_t, size_t>, Result> g_results;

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

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

void Sequential(const ViewInfo& view, const TriangleListGroups& groups) {
  for (const auto& group : groups)
    for (const auto& list : group) ComputeSubdivisionFlagsTask(*list, true, view);
}

void Run(benchmark::State& state, size_t groupCount, size_t listsPerGroup, double goal) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, kThreads);
  const auto view = MakeView();
  const TriangleListGroups groups = MakeGroups(groupCount, listsPerGroup);
  Sequential(*view, groups);
  size_t split = 0, total = 0;
  for (const auto& group : groups)
    for (const auto& list : group) split += list->Geometry().NeedsSubdivision(), ++total;

  double parallelSeconds = 0, sequentialSeconds = 0;
  bool parallelFirst = false;
  std::vector<double> afterParallel, afterSequential;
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
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      (parallel ? parallelSeconds : sequentialSeconds) += seconds;
      pair[parallel ? 0 : 1] = seconds;
    }
    if (pair[1] > 0) (parallelFirst ? afterParallel : afterSequential).push_back(pair[0] / pair[1]);
  }
  state.counters["lists"] = static_cast<double>(total);
  state.counters["split_share"] = total ? static_cast<double>(split) / static_cast<double>(total) : 0;
  state.counters["threads"] = kThreads;
  const double ratio = sequentialSeconds > 0 ? parallelSeconds / sequentialSeconds : 0;
  state.counters["ratio"] = ratio;
  if (goal > 0) state.counters["goal_ratio_max"] = goal;
  g_results[{groupCount, listsPerGroup}] = {groupCount, listsPerGroup, ratio, goal, Median(afterParallel),
                                            Median(afterSequential)};
}

void BM_OneGroupOf2000VersusSequential(benchmark::State& state) { Run(state, 1, 2000, 0.3); }
BENCHMARK(BM_OneGroupOf2000VersusSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_100GroupsOf20VersusSequential(benchmark::State& state) { Run(state, 100, 20, 0); }
BENCHMARK(BM_100GroupsOf20VersusSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool met = true;
  std::printf("\nSubdivision flags on %d threads against one thread (ratio of summed times of alternated runs)\n",
              kThreads);
  for (const auto& entry : g_results) {
    const Result& r = entry.second;
    const bool ok = r.goal <= 0 || r.ratio <= r.goal;
    met = met && ok;
    if (r.goal > 0)
      std::printf("  %3zu group(s) of %4zu lists   ratio %.3f  <= %.2f  %s\n", r.groups, r.listsPerGroup, r.ratio,
                  r.goal, ok ? "met" : "MISSED");
    else
      std::printf("  %3zu group(s) of %4zu lists   ratio %.3f  (no goal)\n", r.groups, r.listsPerGroup, r.ratio);
    std::printf("      pairs after a parallel run %.3f, after a sequential run %.3f  (medians, no goal)\n", r.awake,
                r.asleep);
  }
  return met ? 0 : 1;
}
