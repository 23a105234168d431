#pragma once
// The timing of a benchmark against its baseline: both run once untimed,
// then once each per iteration, alternating which goes first; the ratio of
// the summed times is recorded under `name` beside `goal` (Verdict.h), with
// each side's mean time and the ratio as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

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
// each per iteration, the first of them turning; each side's seconds per
// iteration.
template <typename... Sides>
std::array<std::vector<double>, sizeof...(Sides)> RotatedSamples(benchmark::State& state, Sides... sides) {
  constexpr size_t kCount = sizeof...(Sides);
  const std::array<std::function<void()>, kCount> run{std::function<void()>(sides)...};
  for (const auto& side : run) side();
  using Clock = std::chrono::steady_clock;
  std::array<std::vector<double>, kCount> samples;
  size_t turn = 0;
  for (auto _ : state) {
    turn = (turn + 1) % kCount;
    for (size_t k = 0; k < kCount; ++k) {
      const size_t side = (turn + k) % kCount;
      const auto start = Clock::now();
      run[side]();
      samples[side].push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  return samples;
}

// The summed seconds of each side of RotatedSamples.
template <typename... Sides>
std::array<double, sizeof...(Sides)> RotatedTimes(benchmark::State& state, Sides... sides) {
  const auto samples = RotatedSamples(state, sides...);
  std::array<double, sizeof...(Sides)> times{};
  for (size_t i = 0; i < samples.size(); ++i)
    for (double t : samples[i]) times[i] += t;
  return times;
}

// The median over iterations of side a's time over side b's in the same
// iteration: a load that comes and goes during the run moves it less than
// the ratio of summed times.
inline double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0.0) ratios.push_back(a[i] / b[i]);
  if (ratios.empty()) return 0.0;
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  return *middle;
}

}  // namespace pendrel::bench
