// The FFT against FFTW, size by size from 1,024 to 2^20 points, in one
// process: each round runs ours on one thread, FFTW (double precision,
// out of place, one thread, plan measured beforehand) and ours with every
// hardware thread, one after the other; the medians of the rounds are
// compared. Ours works in place, so its input is copied back before each
// run (outside the timed part; FFTW's input gets the same copy). Before
// timing, both results are checked against each other.
// Goals: at most 2 x FFTW at 65,536 points, at most 3 x at every size, and
// the threaded transform of 2^20 points faster than the single-threaded one.
// One verdict line per goal follows the table; the program exits with 1 when
// a goal is missed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/Verdict.h"
#include "foundation/parallel/FFT.h"
#include "foundation/parallel/ParallelFor.h"

#if defined(PENDREL_HAVE_FFTW_DOUBLE)
#include <fftw3.h>
#endif

namespace {

using namespace zytl::matl::dsp::fft_helper;
using Clock = std::chrono::steady_clock;

std::vector<double> Signal(size_t n) {
  std::mt19937 gen(42);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> data(2 * n);
  for (double& v : data) v = dist(gen);
  return data;
}

double Median(std::vector<double> values) {
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  return values[middle];
}

template <typename F>
double TimeUs(F&& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(PENDREL_HAVE_FFTW_DOUBLE)
  (void)argc;
  (void)argv;
  std::printf("FFT: FFTW (libfftw3-dev) not found; no baseline to compare with\n");
  return 0;
#else
  // Seconds of measuring per size; "--quick" for a short run.
  double budgetSeconds = 1.0;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--quick") budgetSeconds = 0.2;
  const int threads = static_cast<int>(zytl::HardwareThreads());

  std::printf("FFT against FFTW (double, one thread each; medians of interleaved runs)\n");
  std::printf("  %9s %11s %11s %7s %13s %9s\n", "points", "ours", "FFTW", "ratio", "ours, threads", "threads/1");
  for (uint64_t n = 1024; n <= (uint64_t{1} << 20); n *= 2) {
    const std::vector<double> input = Signal(n);
    std::vector<double> ours(input.size());
    auto* in = fftw_alloc_complex(n);
    auto* out = fftw_alloc_complex(n);
    fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_MEASURE);

    auto runOurs = [&](int budget) {
      std::memcpy(ours.data(), input.data(), input.size() * sizeof(double));
      return TimeUs([&] { ForwardFFT(ours.data(), n, budget); });
    };
    auto runFFTW = [&] {
      std::memcpy(in, input.data(), input.size() * sizeof(double));
      return TimeUs([&] { fftw_execute(plan); });
    };

    // A fast wrong answer must not pass: both transforms agree first.
    runOurs(1);
    runFFTW();
    double worst = 0.0;
    for (uint64_t k = 0; k < n; ++k)
      worst = std::max({worst, std::abs(ours[2 * k] - out[k][0]), std::abs(ours[2 * k + 1] - out[k][1])});
    const double tolerance = 1e-12 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n));
    bool agree = worst <= tolerance;
    runOurs(threads);
    for (uint64_t k = 0; k < n && agree; ++k) agree = std::abs(ours[2 * k] - out[k][0]) <= tolerance;

    std::vector<double> single, fftw, parallel;
    const auto until = Clock::now() + std::chrono::duration<double>(budgetSeconds);
    for (int round = 0; round < 7 || Clock::now() < until; ++round) {
      single.push_back(runOurs(1));
      fftw.push_back(runFFTW());
      parallel.push_back(runOurs(threads));
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);

    const double oursUs = Median(single);
    const double fftwUs = Median(fftw);
    const double threadedUs = Median(parallel);
    const double ratio = oursUs / fftwUs;
    std::printf("  %9llu %8.1f us %8.1f us %7.2f %10.1f us %9.2f%s\n", static_cast<unsigned long long>(n), oursUs,
                fftwUs, ratio, threadedUs, threadedUs / oursUs, agree ? "" : "  (results differ from FFTW)");
    // A wrong result meets no goal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    pendrel::bench::Record("ours / FFTW at " + std::to_string(n), agree ? ratio : nan, n == 65536 ? 2.0 : 3.0);
    // Faster: below 1 by any margin.
    if (n == (uint64_t{1} << 20))
      pendrel::bench::Record("threads / one thread at " + std::to_string(n), agree ? threadedUs / oursUs : nan,
                             std::nextafter(1.0, 0.0));
  }
  std::printf("  threads: %d\n", threads);
  return pendrel::bench::PrintVerdicts("FFT goals") ? 0 : 1;
#endif
}
