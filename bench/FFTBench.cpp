// The radix-2 FFT against FFTW on the same sizes, in one run. Ours works in
// place on interleaved doubles; FFTW runs out of place (double, and single
// precision for reference) with plans measured beforehand.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "foundation/parallel/FFT.h"
#include "foundation/parallel/ParallelFor.h"

#if defined(PENDREL_HAVE_FFTW)
#include <fftw3.h>
#endif

namespace {

using namespace zytl::matl::dsp::fft_helper;

std::vector<double> Signal(size_t n) {
  std::mt19937 gen(42);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> data(2 * n);
  for (double& v : data) v = dist(gen);
  return data;
}

void SetItems(benchmark::State& state, int64_t n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["N"] = static_cast<double>(n);
}

// Single thread: bit reversal and levels on the calling thread.
void BM_Pendrel_FFT_1Thread(benchmark::State& state) {
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  const std::vector<double> input = Signal(n);
  std::vector<double> work(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), input.data(), input.size() * sizeof(double));
    state.ResumeTiming();
    BitReverse{work.data(), IntLog2(n), n}.BitReverseRange(0, n);
    RunFFTLevel(work.data(), n, 1);
    benchmark::DoNotOptimize(work.data());
  }
  SetItems(state, static_cast<int64_t>(n));
}

// All hardware threads, as the audio spectrum runs it.
void BM_Pendrel_FFT_AllThreads(benchmark::State& state) {
  const uint64_t n = static_cast<uint64_t>(state.range(0));
  const std::vector<double> input = Signal(n);
  std::vector<double> work(input.size());
  const int budget = static_cast<int>(zytl::HardwareThreads());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), input.data(), input.size() * sizeof(double));
    state.ResumeTiming();
    ForwardFFT(work.data(), n, budget);
    benchmark::DoNotOptimize(work.data());
  }
  SetItems(state, static_cast<int64_t>(n));
}

#if defined(PENDREL_HAVE_FFTW_DOUBLE)
void BM_FFTW_Double(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto* in = fftw_alloc_complex(n);
  auto* out = fftw_alloc_complex(n);
  fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  const std::vector<double> input = Signal(static_cast<size_t>(n));
  std::memcpy(in, input.data(), input.size() * sizeof(double));
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
  SetItems(state, n);
}
#endif

#if defined(PENDREL_HAVE_FFTW)
void BM_FFTW_Float(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto* in = fftwf_alloc_complex(n);
  auto* out = fftwf_alloc_complex(n);
  fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  const std::vector<double> input = Signal(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) in[i][0] = static_cast<float>(input[2 * i]), in[i][1] = static_cast<float>(input[2 * i + 1]);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  SetItems(state, n);
}
#endif

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n = 1024; n <= 1048576; n *= 4) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Pendrel_FFT_1Thread)->Apply(Sizes);
BENCHMARK(BM_Pendrel_FFT_AllThreads)->Apply(Sizes)->UseRealTime();
#if defined(PENDREL_HAVE_FFTW_DOUBLE)
BENCHMARK(BM_FFTW_Double)->Apply(Sizes);
#endif
#if defined(PENDREL_HAVE_FFTW)
BENCHMARK(BM_FFTW_Float)->Apply(Sizes);
#endif

BENCHMARK_MAIN();
