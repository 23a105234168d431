#pragma once
// Radix-2 forward FFT on interleaved complex doubles (re, im, re, im, ...),
// in place, unnormalised: X_k = sum_n x_n e^(-2 pi i n k / N).
// One level per power of two from 2 to 2^24. A level works on data already
// in bit-reversed order; it combines quarters (two radix-2 steps at a time)
// with twiddles read from a table made once per size, and from
// kMinTaskLevel points on may share the work with the process's persistent
// workers while the thread budget is above 1 and, as measured on recent
// calls of that size, threads make it faster. The result does not depend on
// the budget.
#include <cstdint>

namespace zytl::matl::dsp::fft_helper {

inline constexpr uint64_t kMaxFFTSize = uint64_t{1} << 24;
// Smaller transforms run on the calling thread whatever the budget: below
// this size the rounds of waking workers and waiting for the slowest cost
// more than they save on a busy machine.
inline constexpr uint64_t kMinTaskLevel = uint64_t{1} << 19;

namespace detail {

inline constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Taylor series; the arguments used here lie in (0, pi].
constexpr long double Sine(long double x) {
  long double term = x;
  long double sum = x;
  for (int k = 1; k < 40; ++k) {
    term *= -x * x / static_cast<long double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// Transforms the n complex values at data (a power of two from 2 to 2^24,
// bit-reversed) with up to `budget` threads.
void TransformLevel(double* data, uint64_t n, int budget);

// The transform picks vector kernels when the processor has them; tests
// switch them off to check the portable kernels too. Returns the previous
// setting.
bool SetVectorKernelsEnabled(bool enabled);

}  // namespace detail

template <uint64_t N>
struct DanielsonLanczosLevel {
  static_assert(N >= 2 && (N & (N - 1)) == 0 && N <= kMaxFFTSize, "level sizes are powers of two up to 2^24");
  // The level's rotation step, e^(-2 pi i / N) = 1 - (kA + i kS): w advances
  // by w' = w - (kA w + i kS w). The transform reads exact twiddles from a
  // table instead of stepping them.
  static constexpr double kA = static_cast<double>(2.0L * detail::Sine(detail::kPi / N) * detail::Sine(detail::kPi / N));
  static constexpr double kS = static_cast<double>(detail::Sine(2.0L * detail::kPi / N));

  // The 2N doubles at data must already be in bit-reversed order.
  static void Transform(double* data, int budget) { detail::TransformLevel(data, N, budget); }
};

#define ZY_FFT_LEVEL(n) \
  static void Transform##n(double* data, int budget) { DanielsonLanczosLevel<n>::Transform(data, budget); }

struct DanielsonLanczos {
  ZY_FFT_LEVEL(2)
  ZY_FFT_LEVEL(4)
  ZY_FFT_LEVEL(8)
  ZY_FFT_LEVEL(16)
  ZY_FFT_LEVEL(32)
  ZY_FFT_LEVEL(64)
  ZY_FFT_LEVEL(128)
  ZY_FFT_LEVEL(256)
  ZY_FFT_LEVEL(512)
  ZY_FFT_LEVEL(1024)
  ZY_FFT_LEVEL(2048)
  ZY_FFT_LEVEL(4096)
  ZY_FFT_LEVEL(8192)
  ZY_FFT_LEVEL(16384)
  ZY_FFT_LEVEL(32768)
  ZY_FFT_LEVEL(65536)
  ZY_FFT_LEVEL(131072)
  ZY_FFT_LEVEL(262144)
  ZY_FFT_LEVEL(524288)
  ZY_FFT_LEVEL(1048576)
  ZY_FFT_LEVEL(2097152)
  ZY_FFT_LEVEL(4194304)
  ZY_FFT_LEVEL(8388608)
  ZY_FFT_LEVEL(16777216)
};

#undef ZY_FFT_LEVEL

// Runs the level for sizes up to 32768: nothing for 0 and 1, level 2^k for
// sizes from 2^(k-1) + 1 to 2^k, level 32768 for every size above 16384.
// Returns the level run (0 for none).
uint64_t FFTLevelDispatch(double* data, uint64_t size, int budget);

// Runs the level of a power of two from 2 to 2^24; false (nothing done) for
// any other size.
bool RunFFTLevel(double* data, uint64_t size, int budget);

// Number of binary digits of n; 1 for n <= 1 (IntLog2(512) = 10).
unsigned IntLog2(uint64_t n);

// The bit-reversal permutation of N complex values, run in ranges so that
// ParallelFor can split it.
struct BitReverse {
  double* data;
  unsigned digits;  // IntLog2(N)
  uint64_t size;    // N

  // For each i in [begin, end): swaps values i and r (i with its low log2 N
  // bits reversed) when i < r < N.
  void BitReverseRange(uint64_t begin, uint64_t end) const;
};

// Bit reversal, then the level of size n (a power of two up to 2^24), both
// over up to `budget` threads from kMinTaskLevel points on. Throws
// std::invalid_argument for any other size.
void ForwardFFT(double* data, uint64_t n, int budget);

}  // namespace zytl::matl::dsp::fft_helper
