#pragma once
// The timing of a benchmark against its baseline: both run once untimed,
// then once each per iteration, alternating which goes first; the ratio of
// the summed times is recorded under `name` beside `goal` (Verdict.h), with
// each side's mean time and the ratio as counters.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "bench/Verdict.h"

namespace pendrel::bench {

template <typename Ours, typename Direct>
double AlternatedRatio(benchmark::State& state, Ours ours, Direct direct, const std::string& name, double goal) {
  ours();  // first use of each path outside the timing
  direct();
  using Clock = std::chrono::steady_clock;
  double oursTime = 0.0;
  double directTime = 0.0;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    for (int k = 0; k < 2; ++k) {
      const bool doOurs = (k == 0) == oursFirst;
      const auto start = Clock::now();
      if (doOurs)
        ours();
      else
        direct();
      (doOurs ? oursTime : directTime) += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = oursTime / n * 1e6;
  state.counters["direct_us"] = directTime / n * 1e6;
  const double ratio = directTime > 0.0 ? oursTime / directTime : 0.0;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = goal;
  Record(name, ratio, goal);
  return ratio;
}

// Sides timed as AlternatedRatio times two: each once untimed, then once
// each per iteration, the first of them turning; the summed seconds of
// each side.
template <typename... Sides>
std::array<double, sizeof...(Sides)> RotatedTimes(benchmark::State& state, Sides... sides) {
  constexpr size_t kCount = sizeof...(Sides);
  const std::array<std::function<void()>, kCount> run{std::function<void()>(sides)...};
  for (const auto& side : run) side();
  using Clock = std::chrono::steady_clock;
  std::array<double, kCount> times{};
  size_t turn = 0;
  for (auto _ : state) {
    turn = (turn + 1) % kCount;
    for (size_t k = 0; k < kCount; ++k) {
      const size_t side = (turn + k) % kCount;
      const auto start = Clock::now();
      run[side]();
      times[side] += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  return times;
}

}  // namespace pendrel::bench
