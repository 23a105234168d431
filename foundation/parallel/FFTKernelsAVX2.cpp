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


// The radix-4 step of size 4 on a group held as [x0 x2] [x1 x3]:
// [X0 X1] into lo and [X2 X3] into hi. [s02 | d02] and [s13 | -i d13]
// give both.
PENDREL_AVX2 inline void Group4(__m256d v01, __m256d v23, __m256d& lo, __m256d& hi) {
  const __m256d upperSign = _mm256_set_pd(-0.0, 0.0, 0.0, 0.0);
  const __m256d x = SumDifference(v01);
  const __m256d z = _mm256_xor_pd(_mm256_permute_pd(SumDifference(v23), 0x6), upperSign);
  lo = _mm256_add_pd(x, z);
  hi = _mm256_sub_pd(x, z);
}

PENDREL_AVX2 void First4(double* d, uint64_t count) {
  for (uint64_t g = 0; g < count; ++g, d += 8) {
    __m256d lo, hi;
    Group4(_mm256_loadu_pd(d), _mm256_loadu_pd(d + 4), lo, hi);
    _mm256_storeu_pd(d, lo);
    _mm256_storeu_pd(d + 4, hi);
  }
}

struct Twiddles2 {
  __m256d r, i;
};

PENDREL_AVX2 inline Twiddles2 LoadTwiddles(const double* w) {
  return {_mm256_movedup_pd(_mm256_loadu_pd(w)), _mm256_movedup_pd(_mm256_loadu_pd(w + 1))};
}

PENDREL_AVX2 void First8(double* d, uint64_t count, const double* w1, const double* w2, const double* w3) {
  const Twiddles2 t1 = LoadTwiddles(w1), t2 = LoadTwiddles(w2), t3 = LoadTwiddles(w3);
  for (uint64_t g = 0; g < count; ++g, d += 16) {
    const __m256d a0 = SumDifference(_mm256_loadu_pd(d));
    const __m256d a2 = MulSplit(SumDifference(_mm256_loadu_pd(d + 4)), t2.r, t2.i);
    const __m256d a1 = MulSplit(SumDifference(_mm256_loadu_pd(d + 8)), t1.r, t1.i);
    const __m256d a3 = MulSplit(SumDifference(_mm256_loadu_pd(d + 12)), t3.r, t3.i);
    Butterfly(d, d + 4, d + 8, d + 12, a0, a1, a2, a3);
  }
}

PENDREL_AVX2 void First16(double* d, uint64_t count, const double* w1, const double* w2, const double* w3) {
  const Twiddles2 t1a = LoadTwiddles(w1), t2a = LoadTwiddles(w2), t3a = LoadTwiddles(w3);
  const Twiddles2 t1b = LoadTwiddles(w1 + 4), t2b = LoadTwiddles(w2 + 4), t3b = LoadTwiddles(w3 + 4);
  for (uint64_t g = 0; g < count; ++g, d += 32) {
    __m256d u[8];
    for (int s = 0; s < 4; ++s) Group4(_mm256_loadu_pd(d + 8 * s), _mm256_loadu_pd(d + 8 * s + 4), u[2 * s], u[2 * s + 1]);
    // Quarter j holds u[2j] (k = 0, 1) and u[2j + 1] (k = 2, 3).
    Butterfly(d, d + 8, d + 16, d + 24, u[0], MulSplit(u[4], t1a.r, t1a.i), MulSplit(u[2], t2a.r, t2a.i),
              MulSplit(u[6], t3a.r, t3a.i));
    Butterfly(d + 4, d + 12, d + 20, d + 28, u[1], MulSplit(u[5], t1b.r, t1b.i), MulSplit(u[3], t2b.r, t2b.i),
              MulSplit(u[7], t3b.r, t3b.i));
  }
}

}  // namespace

const Kernels* AVX2Kernels() {
  static const Kernels kernels{Combine, CombineLarge, First2, First4, First8, First16};
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported ? &kernels : nullptr;
}

}  // namespace zytl::matl::dsp::fft_helper::kernels

#undef PENDREL_AVX2
