// Portable kernels: plain loops over interleaved values.
#include "foundation/parallel/FFTKernels.h"

namespace zytl::matl::dsp::fft_helper::kernels {

namespace {

struct C {
  double re, im;
};

inline C Load(const double* p) { return {p[0], p[1]}; }
inline void Store(double* p, C v) {
  p[0] = v.re;
  p[1] = v.im;
}
inline C Mul(C a, double wr, double wi) { return {a.re * wr - a.im * wi, a.re * wi + a.im * wr}; }

// The radix-4 butterfly of a0, a1 (odd-quarter 1), a2 and a3, already
// multiplied by their twiddles, into p0..p3.
inline void Butterfly(double* p0, double* p1, double* p2, double* p3, C a0, C a1, C a2, C a3) {
  // Even pair (a0, a2) and odd pair (a1, a3) give X0 = s02 + s13, X2 = s02 - s13, X1 = d02 - i d13
  // and X3 = d02 + i d13.
  const C s02{a0.re + a2.re, a0.im + a2.im};
  const C d02{a0.re - a2.re, a0.im - a2.im};
  const C s13{a1.re + a3.re, a1.im + a3.im};
  const C d13{a1.re - a3.re, a1.im - a3.im};
  Store(p0, {s02.re + s13.re, s02.im + s13.im});
  Store(p2, {s02.re - s13.re, s02.im - s13.im});
  // -i d13 = (d13.im, -d13.re)
  Store(p1, {d02.re + d13.im, d02.im - d13.re});
  Store(p3, {d02.re - d13.im, d02.im + d13.re});
}

void CombineBlock(double* d, uint64_t q, const double* w1, const double* w2, const double* w3, uint64_t k0,
                  uint64_t k1) {
  double* q0 = d;
  double* q1 = d + 2 * q;
  double* q2 = d + 4 * q;
  double* q3 = d + 6 * q;
  for (uint64_t k = k0; k < k1; ++k) {
    const uint64_t i = 2 * k;
    const C a0 = Load(q0 + i);
    // Bit-reversed data puts the inputs 4m+2 in the second quarter and 4m+1 in the third, so q1
    // takes w^2k and q2 takes w^k.
    const C a2 = Mul(Load(q1 + i), w2[i], w2[i + 1]);
    const C a1 = Mul(Load(q2 + i), w1[i], w1[i + 1]);
    const C a3 = Mul(Load(q3 + i), w3[i], w3[i + 1]);
    Butterfly(q0 + i, q1 + i, q2 + i, q3 + i, a0, a1, a2, a3);
  }
}

void Combine(double* d, uint64_t q, uint64_t blocks, const double* w1, const double* w2, const double* w3,
             uint64_t k0, uint64_t k1) {
  // Each block is one step of size 4q, which is 8q doubles, so d moves on by that much per block.
  for (uint64_t b = 0; b < blocks; ++b, d += 8 * q) CombineBlock(d, q, w1, w2, w3, k0, k1);
}

void CombineLarge(double* d, uint64_t q, const double* fine, const double* coarse, uint64_t k0, uint64_t k1) {
  double* q0 = d;
  double* q1 = d + 2 * q;
  double* q2 = d + 4 * q;
  double* q3 = d + 6 * q;
  for (uint64_t k = k0; k < k1; ++k) {
    // w^k is fine[k % kFine] times coarse[k / kFine]; for k = 2050 that is fine entry 2 times
    // coarse entry 2, w^2 * w^2048. Squaring then gives w^2k and w^3k.
    const uint64_t f = 2 * (k % kFine);
    const uint64_t c = 2 * (k / kFine);
    const C w1 = Mul(C{fine[f], fine[f + 1]}, coarse[c], coarse[c + 1]);
    const C w2 = Mul(w1, w1.re, w1.im);
    const C w3 = Mul(w1, w2.re, w2.im);
    const uint64_t i = 2 * k;
    const C a0 = Load(q0 + i);
    const C a2 = Mul(Load(q1 + i), w2.re, w2.im);
    const C a1 = Mul(Load(q2 + i), w1.re, w1.im);
    const C a3 = Mul(Load(q3 + i), w3.re, w3.im);
    Butterfly(q0 + i, q1 + i, q2 + i, q3 + i, a0, a1, a2, a3);
  }
}

void First2(double* d, uint64_t count) {
  for (uint64_t g = 0; g < count; ++g, d += 4) {
    const C a = Load(d);
    const C b = Load(d + 2);
    Store(d, {a.re + b.re, a.im + b.im});
    Store(d + 2, {a.re - b.re, a.im - b.im});
  }
}

// Bit-reversed groups of four hold x0, x2, x1, x3, so slot d+4 is passed as a1 and slot d+2 as a2.
void First4(double* d, uint64_t count) {
  for (uint64_t g = 0; g < count; ++g, d += 8)
    Butterfly(d, d + 2, d + 4, d + 6, Load(d), Load(d + 4), Load(d + 2), Load(d + 6));
}

// The radix-2 pass covers 4 * count pairs, then a step with q = 2 combines each block of 8 for k =
// 0 and 1.
void First8(double* d, uint64_t count, const double* w1, const double* w2, const double* w3) {
  First2(d, 4 * count);
  Combine(d, 2, count, w1, w2, w3, 0, 2);
}

// Same as First8 with radix-4 groups and q = 4, so k runs from 0 to 3 in each block of 16.
void First16(double* d, uint64_t count, const double* w1, const double* w2, const double* w3) {
  First4(d, 4 * count);
  Combine(d, 4, count, w1, w2, w3, 0, 4);
}

}  // namespace

const Kernels& GenericKernels() {
  // Entries follow the field order of Kernels: combine, combineLarge, first2, first4, first8,
  // first16.
  static const Kernels kernels{Combine, CombineLarge, First2, First4, First8, First16};
  return kernels;
}

}  // namespace zytl::matl::dsp::fft_helper::kernels
