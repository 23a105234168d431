#pragma once
// The FFT's inner loops, portable and (where the processor has them) AVX2
// with FMA. Private to the FFT.
//
// A radix-4 step of size L = 4q works on four consecutive quarters holding
// the transforms of the inputs 4m, 4m+2, 4m+1 and 4m+3 (the order
// bit-reversed data leaves them in). For each k it multiplies them by 1,
// w^2k, w^k and w^3k (w = e^(-2 pi i / L)) and writes X[k + jq] for j = 0..3.
// Twiddle arrays are interleaved complex values padded with two doubles, so
// that a vector load may start at an imaginary part.
#include <cstdint>

namespace zytl::matl::dsp::fft_helper::kernels {

// Size up to which a step reads all three twiddles from its table; larger
// steps build w^k from a fine and a coarse table (w^k = fine[k % kFine] *
// coarse[k / kFine]) and square it, keeping tables small.
inline constexpr uint64_t kFullTableMax = uint64_t{1} << 16;
inline constexpr uint64_t kFine = 1024;

struct Kernels {
  // Steps k in [k0, k1) (even bounds) of the radix-4 steps of size 4q of
  // `blocks` consecutive blocks at d.
  void (*combine)(double* d, uint64_t q, uint64_t blocks, const double* w1, const double* w2, const double* w3,
                  uint64_t k0, uint64_t k1);
  void (*combineLarge)(double* d, uint64_t q, const double* fine, const double* coarse, uint64_t k0, uint64_t k1);
  // The first step over `count` consecutive pairs (radix 2) or groups of
  // four (radix 4, no twiddles).
  void (*first2)(double* d, uint64_t count);
  void (*first4)(double* d, uint64_t count);
  // Those followed by the radix-4 step of size 8 or 16 (whose table is
  // given) over `count` consecutive blocks, in one pass.
  void (*first8)(double* d, uint64_t count, const double* w1, const double* w2, const double* w3);
  void (*first16)(double* d, uint64_t count, const double* w1, const double* w2, const double* w3);
};

const Kernels& GenericKernels();
// Null when the processor lacks AVX2 or FMA.
const Kernels* AVX2Kernels();

}  // namespace zytl::matl::dsp::fft_helper::kernels
