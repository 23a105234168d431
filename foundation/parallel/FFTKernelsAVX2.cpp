// AVX2 kernels: two complex values per vector. Compiled for AVX2 and FMA
// function by function and chosen at run time, so the library still runs on
// processors without them.
#include <immintrin.h>

#include "foundation/parallel/FFTKernels.h"

#define PENDREL_AVX2 __attribute__((target("avx2,fma")))

namespace zytl::matl::dsp::fft_helper::kernels {

namespace {

// x * w for two complex values, w given by its duplicated real and
// imaginary parts.
PENDREL_AVX2 inline __m256d MulSplit(__m256d x, __m256d wr, __m256d wi) {
  const __m256d swapped = _mm256_permute_pd(x, 0x5);
  return _mm256_fmaddsub_pd(x, wr, _mm256_mul_pd(swapped, wi));
}

// x * w for w read from an interleaved table at w: the real parts come from
// w, the imaginary parts from one double further on.
PENDREL_AVX2 inline __m256d MulTable(__m256d x, const double* w) {
  return MulSplit(x, _mm256_movedup_pd(_mm256_loadu_pd(w)), _mm256_movedup_pd(_mm256_loadu_pd(w + 1)));
}

PENDREL_AVX2 inline __m256d MulVector(__m256d x, __m256d w) {
  return MulSplit(x, _mm256_movedup_pd(w), _mm256_permute_pd(w, 0xF));
}

// -i v for two complex values: (im, -re).
PENDREL_AVX2 inline __m256d MinusI(__m256d v) {
  return _mm256_xor_pd(_mm256_permute_pd(v, 0x5), _mm256_set_pd(-0.0, 0.0, -0.0, 0.0));
}

PENDREL_AVX2 inline void Butterfly(double* p0, double* p1, double* p2, double* p3, __m256d a0, __m256d a1,
                                   __m256d a2, __m256d a3) {
  const __m256d s02 = _mm256_add_pd(a0, a2);
  const __m256d d02 = _mm256_sub_pd(a0, a2);
  const __m256d s13 = _mm256_add_pd(a1, a3);
  const __m256d m13 = MinusI(_mm256_sub_pd(a1, a3));
  _mm256_storeu_pd(p0, _mm256_add_pd(s02, s13));
  _mm256_storeu_pd(p2, _mm256_sub_pd(s02, s13));
  _mm256_storeu_pd(p1, _mm256_add_pd(d02, m13));
  _mm256_storeu_pd(p3, _mm256_sub_pd(d02, m13));
}

PENDREL_AVX2 inline void CombineBlock(double* d, uint64_t q, const double* w1, const double* w2, const double* w3,
                                      uint64_t k0, uint64_t k1) {
  double* q0 = d;
  double* q1 = d + 2 * q;
  double* q2 = d + 4 * q;
  double* q3 = d + 6 * q;
  for (uint64_t k = k0; k < k1; k += 2) {
    const uint64_t i = 2 * k;
    const __m256d a0 = _mm256_loadu_pd(q0 + i);
    const __m256d a2 = MulTable(_mm256_loadu_pd(q1 + i), w2 + i);
    const __m256d a1 = MulTable(_mm256_loadu_pd(q2 + i), w1 + i);
    const __m256d a3 = MulTable(_mm256_loadu_pd(q3 + i), w3 + i);
    Butterfly(q0 + i, q1 + i, q2 + i, q3 + i, a0, a1, a2, a3);
  }
}

PENDREL_AVX2 void Combine(double* d, uint64_t q, uint64_t blocks, const double* w1, const double* w2, const double* w3,
             uint64_t k0, uint64_t k1) {
  for (uint64_t b = 0; b < blocks; ++b, d += 8 * q) CombineBlock(d, q, w1, w2, w3, k0, k1);
}

PENDREL_AVX2 void CombineLarge(double* d, uint64_t q, const double* fine, const double* coarse, uint64_t k0,
                               uint64_t k1) {
  double* q0 = d;
  double* q1 = d + 2 * q;
  double* q2 = d + 4 * q;
  double* q3 = d + 6 * q;
  for (uint64_t k = k0; k < k1; k += 2) {
    // k is even, so k and k + 1 share their coarse entry.
    const __m256d c = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(coarse + 2 * (k / kFine)));
    const __m256d w1 = MulVector(_mm256_loadu_pd(fine + 2 * (k % kFine)), c);
    const __m256d w2 = MulVector(w1, w1);
    const __m256d w3 = MulVector(w1, w2);
    const uint64_t i = 2 * k;
    const __m256d a0 = _mm256_loadu_pd(q0 + i);
    const __m256d a2 = MulVector(_mm256_loadu_pd(q1 + i), w2);
    const __m256d a1 = MulVector(_mm256_loadu_pd(q2 + i), w1);
    const __m256d a3 = MulVector(_mm256_loadu_pd(q3 + i), w3);
    Butterfly(q0 + i, q1 + i, q2 + i, q3 + i, a0, a1, a2, a3);
  }
}

// [a | b] -> [a + b | a - b] for the two complex values of a vector.
PENDREL_AVX2 inline __m256d SumDifference(__m256d v) {
  const __m256d swapped = _mm256_permute2f128_pd(v, v, 0x01);
  return _mm256_blend_pd(_mm256_add_pd(v, swapped), _mm256_sub_pd(swapped, v), 0xC);
}

PENDREL_AVX2 void First2(double* d, uint64_t count) {
  for (uint64_t g = 0; g < count; ++g, d += 4) _mm256_storeu_pd(d, SumDifference(_mm256_loadu_pd(d)));
}

PENDREL_AVX2 void First4(double* d, uint64_t count) {
  const __m256d upperSign = _mm256_set_pd(-0.0, 0.0, 0.0, 0.0);
  for (uint64_t g = 0; g < count; ++g, d += 8) {
    // The group holds x0, x2, x1, x3: [s02 | d02] and [s13 | d13].
    const __m256d x = SumDifference(_mm256_loadu_pd(d));
    const __m256d y = SumDifference(_mm256_loadu_pd(d + 4));
    // [s13 | -i d13]
    const __m256d z = _mm256_xor_pd(_mm256_permute_pd(y, 0x6), upperSign);
    _mm256_storeu_pd(d, _mm256_add_pd(x, z));      // X0, X1
    _mm256_storeu_pd(d + 4, _mm256_sub_pd(x, z));  // X2, X3
  }
}

}  // namespace

const Kernels* AVX2Kernels() {
  static const Kernels kernels{Combine, CombineLarge, First2, First4};
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported ? &kernels : nullptr;
}

}  // namespace zytl::matl::dsp::fft_helper::kernels
