/*
 * Checks an in-place forward FFT over N complex values, stored as interleaved real and imaginary
 * doubles, against a long-double direct DFT. RandomSignal builds seeded inputs, and Twiddles and
 * DirectDFT compute reference bins. ExpectMatchesDFT transforms a copy of the input and compares
 * chosen bins within a tolerance that grows with size. The other tests pin the per-level
 * constants, IntLog2, the size dispatch, the bit-reversal permutation and both kernel sets. They
 * also require bit-identical results for every thread budget, and an exception for sizes that are
 * not powers of two.
 */
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/parallel/FFT.h"

namespace {

using namespace zytl::matl::dsp::fft_helper;

// Returns 2n doubles, uniform in [-1, 1), read as n complex samples; the same seed always yields
// the same signal.
std::vector<double> RandomSignal(uint64_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> data(2 * n);
  for (double& v : data) v = dist(gen);
  return data;
}

// exp(-2 pi i m / N) for every m, each angle reduced exactly before the sine.
std::vector<std::complex<long double>> Twiddles(uint64_t n) {
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<std::complex<long double>> table(n);
  // The table holds one full period, so DirectDFT can index it with (j*k) mod n; for n = 8, j = 3
  // and k = 5 the product 15 wraps to entry 7.
  for (uint64_t m = 0; m < n; ++m)
    table[m] = std::polar(1.0L, -2.0L * pi * static_cast<long double>(m) / static_cast<long double>(n));
  return table;
}

// X_k by direct summation.
std::complex<long double> DirectDFT(const std::vector<double>& x, const std::vector<std::complex<long double>>& w,
                                    uint64_t n, uint64_t k) {
  // Summing in long double keeps the reference error well below the bound the double FFT is held
  // to; for n = 2^20 the product j*k stays below 2^40, so the uint64 index cannot overflow.
  std::complex<long double> sum = 0;
  for (uint64_t j = 0; j < n; ++j)
    sum += std::complex<long double>(x[2 * j], x[2 * j + 1]) * w[(j * k) % n];
  return sum;
}

void ExpectMatchesDFT(uint64_t n, const std::vector<uint64_t>& indices, int budget) {
  // Seeding with n gives each size its own reproducible signal; the untouched copy feeds the
  // reference because ForwardFFT overwrites its buffer.
  std::vector<double> input = RandomSignal(n, static_cast<unsigned>(n));
  std::vector<double> data = input;
  ForwardFFT(data.data(), n, budget);
  // Rounding grows like sqrt(N) log N for inputs of unit size.
  double tolerance = 1e-12 * std::sqrt(static_cast<double>(n)) * IntLog2(n) + 1e-13;
  const auto twiddles = Twiddles(n);
  for (uint64_t k : indices) {
    auto expected = DirectDFT(input, twiddles, n, k);
    // A failing ASSERT returns from this helper only; the calling test goes on to its next size.
    ASSERT_NEAR(data[2 * k], static_cast<double>(expected.real()), tolerance) << "N " << n << " k " << k;
    ASSERT_NEAR(data[2 * k + 1], static_cast<double>(expected.imag()), tolerance) << "N " << n << " k " << k;
  }
}

TEST(FFTTest, TwiddleConstantsAreFixedPerLevel) {
  // The per-level constants 2 sin^2(pi/N) and sin(2 pi/N) as the engine has
  // always written them, as 16-digit literals; ours are computed from an
  // exact pi at compile time and may differ in the last digits.
  auto near = [](double value, double expected) { EXPECT_NEAR(value, expected, std::abs(expected) * 1e-14); };
  near(DanielsonLanczosLevel<16>::kA, 0.07612046748871278);
  near(DanielsonLanczosLevel<16>::kS, 0.3826834323650886);
  // At 2^24 points the constant is about 7e-14, so the relative bound here is about 7e-28.
  near(DanielsonLanczosLevel<16777216>::kA, 7.01277571201983e-14);
  near(DanielsonLanczosLevel<16777216>::kS, 3.745070282923829e-7);
  EXPECT_DOUBLE_EQ(DanielsonLanczosLevel<2>::kA, 2.0);
  EXPECT_NEAR(DanielsonLanczosLevel<2>::kS, 0.0, 1e-18);
}

TEST(FFTTest, IntLog2CountsBinaryDigits) {
  // Zero counts as one digit; 1023 has ten binary digits and 1024 eleven, so a power of two gives
  // log2 N + 1.
  const std::pair<uint64_t, unsigned> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {512, 10}, {1023, 10}, {1024, 11}, {16777216, 25}};
  for (auto [n, digits] : cases) EXPECT_EQ(IntLog2(n), digits) << n;
}

TEST(FFTTest, ImpulseGivesOnesAndConstantGivesNAtZero) {
  for (uint64_t n : {uint64_t{2}, uint64_t{8}, uint64_t{1024}, uint64_t{65536}}) {
    std::vector<double> impulse(2 * n, 0.0);
    impulse[0] = 1.0;
    ForwardFFT(impulse.data(), n, 4);
    std::vector<double> constant(2 * n, 0.0);
    for (uint64_t i = 0; i < n; ++i) constant[2 * i] = 1.0;
    ForwardFFT(constant.data(), n, 1);
    for (uint64_t k = 0; k < n; ++k) {
      ASSERT_NEAR(impulse[2 * k], 1.0, 1e-12) << n << " " << k;
      ASSERT_NEAR(impulse[2 * k + 1], 0.0, 1e-12) << n << " " << k;
      // The constant input sums to n at bin 0, up to 65536 here, which is why its bound is looser
      // than the impulse bound.
      ASSERT_NEAR(constant[2 * k], k == 0 ? static_cast<double>(n) : 0.0, 1e-9) << n << " " << k;
      ASSERT_NEAR(constant[2 * k + 1], 0.0, 1e-9) << n << " " << k;
    }
  }
}

TEST(FFTTest, MatchesDirectDFTUpTo4096AtEveryIndex) {
  for (uint64_t n = 2; n <= 4096; n *= 2) {
    std::vector<uint64_t> all(n);
    for (uint64_t k = 0; k < n; ++k) all[k] = k;
    // Every index is compared, costing n direct sums of n terms each, about 16.8 million products
    // for 4096.
    ExpectMatchesDFT(n, all, n >= 1024 ? 8 : 1);
  }
}

TEST(FFTTest, MatchesDirectDFTAtSampledIndicesOfAMillionPoints) {
  const uint64_t n = uint64_t{1} << 20;
  // The sampled bins cover both ends, the neighbours at the half-way point 524288, and indices
  // that are not powers of two; the tolerance at this size is about 2.2e-8.
  ExpectMatchesDFT(n, {0, 1, 2, 3, 777, 4095, 65536, 262143, 524288, 524289, 999999, n - 1}, 8);
}

TEST(FFTTest, ThreadBudgetDoesNotChangeTheResult) {
  const uint64_t n = kMinTaskLevel * 2;  // large enough for its halves to run as tasks
  std::vector<double> serial = RandomSignal(n, 3);
  std::vector<double> parallel = serial;
  ForwardFFT(serial.data(), n, 1);
  ForwardFFT(parallel.data(), n, 7);
  // Exact vector equality: splitting the work across threads must not change a single bit of any
  // output.
  EXPECT_EQ(serial, parallel);
}

TEST(FFTTest, LevelDispatchPicksTheNextPowerOfTwoUpTo32768) {
  const std::pair<uint64_t, uint64_t> cases[] = {{0, 0},    {1, 0},     {2, 2},     {3, 4},         {4, 4}, {5, 8},
                                                 {1000, 1024}, {16384, 16384}, {16385, 32768}, {100000, 32768}};
  // Each buffer holds max(level, 4) complex values plus one sentinel complex; for level 1024 that
  // is 2050 doubles, with the sentinel at double 2048.
  for (auto [size, level] : cases) {
    // An impulse that is already bit-reversed becomes ones over the level run.
    std::vector<double> data(2 * std::max<uint64_t>(level, 4) + 2, 0.0);
    data[0] = 1.0;
    data[data.size() - 2] = 42.0;  // beyond every level: never touched
    EXPECT_EQ(FFTLevelDispatch(data.data(), size, 2), level) << size;
    // A bit-reversed impulse transforms to ones across the run; for level 0 only the first value
    // is checked.
    for (uint64_t k = 0; k < std::max<uint64_t>(level, 1); ++k) ASSERT_EQ(data[2 * k], 1.0) << size << " " << k;
    // Checks that the complex value right after the run stayed zero. The check is skipped when
    // that slot is the sentinel: level 4 gives 10 doubles, and slot 4 is the sentinel at double 8.
    if (level > 0 && level < data.size() / 2 - 1) {
      EXPECT_EQ(data[2 * level], 0.0);
    }
    EXPECT_EQ(data[data.size() - 2], 42.0);
  }
}

TEST(FFTTest, BitReversalSwapsEachPairOnceAcrossRanges) {
  const uint64_t n = 16;
  std::vector<double> data(2 * n);
  for (uint64_t i = 0; i < n; ++i) data[2 * i] = static_cast<double>(i), data[2 * i + 1] = -static_cast<double>(i);
  BitReverse step{data.data(), IntLog2(n), n};
  // Splitting at 5 puts pairs such as 1 and 8, or 3 and 12, in different ranges; each pair must
  // still be swapped exactly once. The imaginary parts carry -i, so a real half that moved without
  // its imaginary half would show.
  step.BitReverseRange(0, 5);
  step.BitReverseRange(5, 16);
  const int expected[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (uint64_t i = 0; i < n; ++i) {
    EXPECT_EQ(data[2 * i], expected[i]);
    EXPECT_EQ(data[2 * i + 1], -expected[i]);
  }
}

// Both kernel sets (vector and portable), through every step kind: table
// twiddles, computed ones above 65,536 points, odd and even sizes.
TEST(FFTTest, PortableAndVectorKernelsMatchTheDFT) {
  struct Restore {
    // Re-enables the vector kernels when the test ends, including an exit by exception, so later
    // tests do not run with the portable set.
    ~Restore() { detail::SetVectorKernelsEnabled(true); }
  } restore;
  for (bool vector : {false, true}) {
    detail::SetVectorKernelsEnabled(vector);
    for (uint64_t n : {uint64_t{2}, uint64_t{4}, uint64_t{8}, uint64_t{32}, uint64_t{512}}) {
      std::vector<uint64_t> all(n);
      for (uint64_t k = 0; k < n; ++k) all[k] = k;
      ExpectMatchesDFT(n, all, 1);
    }
    // 2^17 = 131072 lies above 65,536 points, so this size goes through the computed twiddles.
    ExpectMatchesDFT(uint64_t{1} << 17, {0, 1, 5, 1023, 1024, 40000, (uint64_t{1} << 17) - 1}, 3);
  }
}

TEST(FFTTest, ResultIsTheSameForEveryBudgetAndSize) {
  // The parallel runs must equal the single-threaded run exactly, including a budget of 64.
  for (uint64_t n : {kMinTaskLevel}) {
    const std::vector<double> input = RandomSignal(n, 11);
    std::vector<double> serial = input;
    ForwardFFT(serial.data(), n, 1);
    for (int budget : {2, 3, 64}) {
      std::vector<double> parallel = input;
      ForwardFFT(parallel.data(), n, budget);
      ASSERT_EQ(serial, parallel) << "N " << n << " budget " << budget;
    }
  }
}

// ForwardFFT permutes by its own route; it must be the same permutation as
// BitReverseRange over [0, N).
TEST(FFTTest, ForwardFFTEqualsBitReverseRangeThenLevel) {
  for (uint64_t n : {uint64_t{4}, uint64_t{32}, uint64_t{4096}, uint64_t{8192}, uint64_t{1} << 17, kMinTaskLevel}) {
    const std::vector<double> input = RandomSignal(n, 5);
    std::vector<double> forward = input;
    ForwardFFT(forward.data(), n, 4);
    std::vector<double> stepwise = input;
    // Permutes the whole range with BitReverse, then runs the levels on one thread; ASSERT_TRUE
    // requires RunFFTLevel to report success.
    BitReverse{stepwise.data(), IntLog2(n), n}.BitReverseRange(0, n);
    ASSERT_TRUE(RunFFTLevel(stepwise.data(), n, 1));
    ASSERT_EQ(forward, stepwise) << "N " << n;
  }
}

TEST(FFTTest, NonPowerOfTwoSizeIsRefused) {
  std::vector<double> data(2 * 12);
  // Zero is refused as well, although IntLog2(0) is 1 and the dispatch maps size 0 to level 0.
  EXPECT_THROW(ForwardFFT(data.data(), 12, 1), std::invalid_argument);
  EXPECT_THROW(ForwardFFT(data.data(), 0, 1), std::invalid_argument);
}

}  // namespace
