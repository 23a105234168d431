#include "foundation/parallel/FFT.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/parallel/FFTKernels.h"
#include "foundation/parallel/WorkerPool.h"

namespace zytl::matl::dsp::fft_helper {
namespace {

using kernels::Kernels;

// Transforms up to this size run step by step over the whole block (it stays
// in cache); larger ones split into quarters first.
constexpr uint64_t kIterativeMax = uint64_t{1} << 12;
// Parallel work is cut into pieces of at least this many butterflies.
constexpr uint64_t kMinPiece = uint64_t{1} << 11;

uint32_t Reverse32(uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

// The low `bits` bits of v reversed.
uint64_t ReverseBits(uint64_t v, unsigned bits) {
  return bits == 0 ? 0 : Reverse32(static_cast<uint32_t>(v)) >> (32 - bits);
}

unsigned Log2(uint64_t n) {
  unsigned bits = 0;
  while ((uint64_t{1} << bits) < n) ++bits;
  return bits;
}

std::atomic<bool> g_vectorKernels{true};

const Kernels& ActiveKernels() {
  const Kernels* avx2 = kernels::AVX2Kernels();
  return avx2 && g_vectorKernels.load(std::memory_order_relaxed) ? *avx2 : kernels::GenericKernels();
}

// e^(-2 pi i j / n), from an angle of at most pi/4 by symmetry, so every
// entry is as exact as the sine and cosine.
void Twiddle(uint64_t j, uint64_t n, double* out) {
  j %= n;
  const uint64_t quarter = n / 4;
  // e^(-2 pi i j / n) = (-i)^quadrant e^(-2 pi i r / n)
  uint64_t quadrant = 0;
  uint64_t r = j;
  if (quarter > 0) {
    quadrant = j / quarter;
    r = j % quarter;
  }
  double c;
  double s;
  if (quarter > 0 && 2 * r > quarter) {
    const double angle = static_cast<double>(2.0L * detail::kPi * static_cast<long double>(quarter - r) / n);
    c = std::sin(angle);
    s = std::cos(angle);
  } else {
    const double angle = static_cast<double>(2.0L * detail::kPi * static_cast<long double>(r) / n);
    c = std::cos(angle);
    s = std::sin(angle);
  }
  double re = c;
  double im = -s;
  for (uint64_t k = 0; k < quadrant; ++k) {  // times -i
    const double t = re;
    re = im;
    im = -t;
  }
  out[0] = re;
  out[1] = im;
}

// The twiddles of the radix-4 step of size L = 4q.
struct StepTable {
  std::vector<double> w1, w2, w3;     // steps up to kFullTableMax
  std::vector<double> fine, coarse;  // larger steps
};

std::unique_ptr<StepTable> MakeStepTable(uint64_t size) {
  auto table = std::make_unique<StepTable>();
  const uint64_t q = size / 4;
  // Two doubles of padding: vector kernels read one past an entry.
  auto fill = [size](std::vector<double>& v, uint64_t count, uint64_t stride) {
    v.assign(2 * count + 2, 0.0);
    for (uint64_t k = 0; k < count; ++k) Twiddle(k * stride, size, &v[2 * k]);
  };
  if (size <= kernels::kFullTableMax) {
    fill(table->w1, q, 1);
    fill(table->w2, q, 2);
    fill(table->w3, q, 3);
  } else {
    fill(table->fine, kernels::kFine, 1);
    fill(table->coarse, q / kernels::kFine, kernels::kFine);
  }
  return table;
}

const StepTable& TableFor(uint64_t size) {
  static std::once_flag made[64];
  static std::unique_ptr<StepTable> tables[64];
  const unsigned bits = Log2(size);
  std::call_once(made[bits], [&] { tables[bits] = MakeStepTable(size); });
  return *tables[bits];
}

// Butterflies k0..k1 of the radix-4 steps of size L of `blocks` blocks at d.
void Step(const Kernels& K, double* d, uint64_t size, uint64_t blocks, const StepTable& table, uint64_t k0,
          uint64_t k1) {
  const uint64_t q = size / 4;
  if (size <= kernels::kFullTableMax) {
    K.combine(d, q, blocks, table.w1.data(), table.w2.data(), table.w3.data(), k0, k1);
    return;
  }
  for (uint64_t b = 0; b < blocks; ++b, d += 2 * size) K.combineLarge(d, q, table.fine.data(), table.coarse.data(), k0, k1);
}

// The first steps leave blocks of 16 (even log2 n) or 8 (odd) transformed,
// in one pass; radix-4 steps follow. Returns the block size.
uint64_t FirstSteps(const Kernels& K, double* d, uint64_t n) {
  const bool even = Log2(n) % 2 == 0;
  if (n < 8 || (even && n < 16)) {
    if (even) K.first4(d, n / 4);
    else K.first2(d, n / 2);
    return even ? 4 : 2;
  }
  const uint64_t size = even ? 16 : 8;
  const StepTable& table = TableFor(size);
  (even ? K.first16 : K.first8)(d, n / size, table.w1.data(), table.w2.data(), table.w3.data());
  return size;
}

void Serial(const Kernels& K, double* d, uint64_t n) {
  if (n <= kIterativeMax) {
    for (uint64_t size = FirstSteps(K, d, n) * 4; size <= n; size *= 4) {
      Step(K, d, size, n / size, TableFor(size), 0, size / 4);
    }
    return;
  }
  const uint64_t q = n / 4;
  for (int j = 0; j < 4; ++j) Serial(K, d + 2 * j * q, q);
  Step(K, d, n, 1, TableFor(n), 0, q);
}

// The same steps as Serial, each spread over the threads: the quarters'
// quarters down to blocks of a size the cache holds, then every step above
// them cut into pieces of butterflies.
void Parallel(const Kernels& K, double* d, uint64_t n, unsigned threads) {
  uint64_t block = n;
  uint64_t blocks = 1;
  while (block / 4 >= kIterativeMax && blocks < 2 * threads) {
    block /= 4;
    blocks *= 4;
  }
  zytl::WorkerPool::ForEach(blocks, threads, [&](size_t b) { Serial(K, d + 2 * b * block, block); });
  for (uint64_t size = block * 4; size <= n; size *= 4) {
    const StepTable& table = TableFor(size);
    const uint64_t q = size / 4;
    const uint64_t steps = n / size;
    // Pieces per step: enough for every thread, powers of two so that the
    // bounds stay even.
    uint64_t pieces = 1;
    while (steps * pieces < 2 * threads && q / (pieces * 2) >= kMinPiece) pieces *= 2;
    zytl::WorkerPool::ForEach(steps * pieces, threads, [&](size_t item) {
      const uint64_t s = item / pieces;
      const uint64_t p = item % pieces;
      Step(K, d + 2 * s * size, size, 1, table, q / pieces * p, q / pieces * (p + 1));
    });
  }
}

// Whole complex values, moved as 16 bytes each.
inline void SwapValues(double* d, uint64_t i, uint64_t r) {
  double a[2];
  double b[2];
  std::memcpy(a, d + 2 * i, sizeof a);
  std::memcpy(b, d + 2 * r, sizeof b);
  std::memcpy(d + 2 * i, b, sizeof b);
  std::memcpy(d + 2 * r, a, sizeof a);
}

// Small permutations swap from a list made once per size.
constexpr unsigned kPairListMaxBits = 12;

const std::vector<uint32_t>& SwapPairs(unsigned bits) {
  static std::once_flag made[kPairListMaxBits + 1];
  static std::vector<uint32_t> pairs[kPairListMaxBits + 1];
  std::call_once(made[bits], [bits] {
    for (uint64_t i = 0; i < (uint64_t{1} << bits); ++i) {
      const uint64_t r = ReverseBits(i, bits);
      if (i < r) {
        pairs[bits].push_back(static_cast<uint32_t>(i));
        pairs[bits].push_back(static_cast<uint32_t>(r));
      }
    }
  });
  return pairs[bits];
}

// The bit-reversal permutation in tiles: with i = (a, b, c) in bits (t high,
// the middle, t low), tile b trades with tile rev(b) and touches only 2^t
// short runs on each side.
void BitReverseTiles(double* d, unsigned bits, uint64_t bBegin, uint64_t bEnd) {
  const unsigned t = std::min(4u, bits / 2);
  const unsigned middle = bits - 2 * t;
  const uint64_t side = uint64_t{1} << t;
  uint64_t reversed[16];
  for (uint64_t v = 0; v < side; ++v) reversed[v] = ReverseBits(v, t);
  for (uint64_t b = bBegin; b < bEnd; ++b) {
    const uint64_t rb = ReverseBits(b, middle);
    if (rb < b) continue;  // done with tile rb
    for (uint64_t a = 0; a < side; ++a) {
      const uint64_t iBase = (a << (bits - t)) | (b << t);
      const uint64_t rBase = (rb << t) | reversed[a];
      for (uint64_t c = 0; c < side; ++c) {
        const uint64_t i = iBase | c;
        const uint64_t r = (reversed[c] << (bits - t)) | rBase;
        if (b < rb || i < r) SwapValues(d, i, r);
      }
    }
  }
}

void BitReverseAll(double* d, uint64_t n, int budget) {
  const unsigned bits = Log2(n);
  if (bits < 2) return;
  if (bits <= kPairListMaxBits) {
    const std::vector<uint32_t>& pairs = SwapPairs(bits);
    for (size_t p = 0; p < pairs.size(); p += 2) SwapValues(d, pairs[p], pairs[p + 1]);
    return;
  }
  const uint64_t tiles = uint64_t{1} << (bits - 2 * std::min(4u, bits / 2));
  if (budget <= 1 || n < kMinTaskLevel) {
    BitReverseTiles(d, bits, 0, tiles);
    return;
  }
  const uint64_t pieces = std::min<uint64_t>(tiles, 64);
  zytl::WorkerPool::ForEach(pieces, static_cast<unsigned>(budget), [&](size_t p) {
    BitReverseTiles(d, bits, tiles / pieces * p, tiles / pieces * (p + 1));
  });
}

// Whether threads pay depends on the machine's load as much as on the size:
// on a busy machine waking workers and waiting for the slowest costs more
// than it saves. Each size keeps the recent time of both roads and takes the
// faster, trying the other again every kProbeEvery calls to follow the load.
// Both roads give the same result.
constexpr unsigned kProbeEvery = 32;

struct RoadTimes {
  std::atomic<double> serialNs{0.0};  // 0: not measured yet
  std::atomic<double> threadedNs{0.0};
  std::atomic<unsigned> calls{0};
};

// Picks the road for one call (lowering `budget` to 1 for the serial one)
// and records how long the call took.
class RoadChoice {
 public:
  RoadChoice(RoadTimes* table, uint64_t n, int& budget) {
    if (budget <= 1 || n < kMinTaskLevel) return;
    times_ = &table[Log2(n)];
    const double serial = times_->serialNs.load(std::memory_order_relaxed);
    const double threaded = times_->threadedNs.load(std::memory_order_relaxed);
    const unsigned call = times_->calls.fetch_add(1, std::memory_order_relaxed);
    if (threaded == 0.0) {
      threaded_ = true;
    } else if (serial == 0.0) {
      threaded_ = false;
    } else {
      threaded_ = threaded <= serial;
      if (call % kProbeEvery == 0) threaded_ = !threaded_;
    }
    if (!threaded_) budget = 1;
    start_ = std::chrono::steady_clock::now();
  }
  ~RoadChoice() {
    if (!times_) return;
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_).count();
    std::atomic<double>& slot = threaded_ ? times_->threadedNs : times_->serialNs;
    const double old = slot.load(std::memory_order_relaxed);
    slot.store(old == 0.0 ? ns : 0.75 * old + 0.25 * ns, std::memory_order_relaxed);
  }
  RoadChoice(const RoadChoice&) = delete;
  RoadChoice& operator=(const RoadChoice&) = delete;

 private:
  RoadTimes* times_ = nullptr;
  bool threaded_ = false;
  std::chrono::steady_clock::time_point start_;
};

// One table for whole transforms, one for levels called on their own.
RoadTimes g_transformRoads[25];
RoadTimes g_levelRoads[25];

}  // namespace

namespace detail {

void TransformLevel(double* data, uint64_t n, int budget) {
  if (n < 2) return;
  const Kernels& K = ActiveKernels();
  if (budget > 1 && n >= kMinTaskLevel)
    Parallel(K, data, n, static_cast<unsigned>(budget));
  else
    Serial(K, data, n);
}

bool SetVectorKernelsEnabled(bool enabled) { return g_vectorKernels.exchange(enabled); }

}  // namespace detail

unsigned IntLog2(uint64_t n) {
  unsigned digits = 1;
  while (n > 1) {
    n /= 2;
    ++digits;
  }
  return digits;
}

bool RunFFTLevel(double* data, uint64_t size, int budget) {
  if (size < 2 || size > kMaxFFTSize || (size & (size - 1)) != 0) return false;
  RoadChoice road(g_levelRoads, size, budget);
  detail::TransformLevel(data, size, budget);
  return true;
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
  RoadChoice road(g_transformRoads, n, budget);
  BitReverseAll(data, n, budget);
  detail::TransformLevel(data, n, budget);
}

}  // namespace zytl::matl::dsp::fft_helper
