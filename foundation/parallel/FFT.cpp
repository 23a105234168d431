#include "foundation/parallel/FFT.h"

#include <stdexcept>
#include <utility>

#include "foundation/parallel/ParallelFor.h"

namespace zytl::matl::dsp::fft_helper {
namespace {

uint32_t Reverse32(uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

}  // namespace

unsigned IntLog2(uint64_t n) {
  unsigned digits = 1;
  while (n > 1) {
    n /= 2;
    ++digits;
  }
  return digits;
}

bool RunFFTLevel(double* data, uint64_t size, int budget) {
  switch (size) {
#define ZY_CASE(n)                              \
  case n:                                       \
    DanielsonLanczos::Transform##n(data, budget); \
    return true;
    ZY_CASE(2)
    ZY_CASE(4)
    ZY_CASE(8)
    ZY_CASE(16)
    ZY_CASE(32)
    ZY_CASE(64)
    ZY_CASE(128)
    ZY_CASE(256)
    ZY_CASE(512)
    ZY_CASE(1024)
    ZY_CASE(2048)
    ZY_CASE(4096)
    ZY_CASE(8192)
    ZY_CASE(16384)
    ZY_CASE(32768)
    ZY_CASE(65536)
    ZY_CASE(131072)
    ZY_CASE(262144)
    ZY_CASE(524288)
    ZY_CASE(1048576)
    ZY_CASE(2097152)
    ZY_CASE(4194304)
    ZY_CASE(8388608)
    ZY_CASE(16777216)
#undef ZY_CASE
    default:
      return false;
  }
}

uint64_t FFTLevelDispatch(double* data, uint64_t size, int budget) {
  if (size <= 1) return 0;
  uint64_t level = 2;
  while (level < size && level < 32768) level *= 2;
  RunFFTLevel(data, level, budget);
  return level;
}

void BitReverse::BitReverseRange(uint64_t begin, uint64_t end) const {
  unsigned bits = digits - 1;
  if (bits == 0) return;
  for (uint64_t i = begin; i < end; ++i) {
    uint64_t r = Reverse32(static_cast<uint32_t>(i)) >> (32 - bits);
    if (i < r && r < size) {
      std::swap(data[2 * i], data[2 * r]);
      std::swap(data[2 * i + 1], data[2 * r + 1]);
    }
  }
}

void ForwardFFT(double* data, uint64_t n, int budget) {
  if (n == 1) return;
  if (n < 2 || n > kMaxFFTSize || (n & (n - 1)) != 0) throw std::invalid_argument("FFT size must be a power of two");
  BitReverse step{data, IntLog2(n), n};
  if (n < kMinTaskLevel || budget <= 1) {
    step.BitReverseRange(0, n);
  } else {
    ParallelFor(n, [step](uint64_t begin, uint64_t end) { step.BitReverseRange(begin, end); });
  }
  RunFFTLevel(data, n, budget);
}

}  // namespace zytl::matl::dsp::fft_helper
