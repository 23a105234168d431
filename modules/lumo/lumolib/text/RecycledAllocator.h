#pragma once
// An allocator that keeps freed blocks per thread for the next request of
// the same size class. Shaping makes and drops a run's glyph and cluster
// vectors by the hundred per layout; the general heap costs more per block
// than filling it. A block may be freed on any thread: it joins that
// thread's blocks, or the heap once the thread is ending.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace kavo::lumo::lib {

namespace recycled {

// Classes of 2^k bytes from 2^kLowestClass; larger requests go to the heap.
constexpr unsigned kLowestClass = 8;
constexpr unsigned kClassCount = 8;  // up to 32 KiB
// Blocks kept per class: up to 32, and up to 64 KiB of a class, so that a
// thread keeps a few hundred KiB at most.
constexpr unsigned kKeptPerClass = 32;
constexpr unsigned KeptOf(unsigned c) {
  const size_t fit = (size_t{64} << 10) >> (c + kLowestClass);
  return fit < kKeptPerClass ? static_cast<unsigned>(fit) : kKeptPerClass;
}

struct Pool {
  void* blocks[kClassCount][kKeptPerClass];
  unsigned kept[kClassCount];
  // Set once the thread's closer exists, and once it has emptied the pool.
  bool armed;
  bool closed;
};

// Trivially destructible, so that it may be read after the closer below has
// run.
inline thread_local Pool pool{};

// Empties the pool when its thread ends.
struct PoolCloser {
  PoolCloser() = default;
  PoolCloser(const PoolCloser&) = delete;
  PoolCloser& operator=(const PoolCloser&) = delete;
  ~PoolCloser() {
    pool.closed = true;
    for (unsigned c = 0; c < kClassCount; ++c)
      while (pool.kept[c] > 0) ::operator delete(pool.blocks[c][--pool.kept[c]]);
  }
};

inline void ArmCloser(Pool& p) {
  thread_local PoolCloser closer;
  (void)closer;
  p.armed = true;
}

// The class of a request of `bytes`, or kClassCount for the heap.
inline unsigned ClassOf(size_t bytes) {
  if (bytes > (size_t{1} << (kLowestClass + kClassCount - 1))) return kClassCount;
  if (bytes <= (size_t{1} << kLowestClass)) return 0;
  const auto bits = static_cast<unsigned>(std::numeric_limits<size_t>::digits - __builtin_clzl(bytes - 1));
  return bits - kLowestClass;
}

// Under AddressSanitizer every block goes back to the heap, so a read of a
// freed run still shows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

// A block of at least `bytes`: the thread's last one of that class given
// back, else a new one.
inline void* TakeBlock(size_t bytes) {
  const unsigned c = ClassOf(bytes);
  if (c == kClassCount) return ::operator new(bytes);
  Pool& p = pool;
  if (p.kept[c] > 0) return p.blocks[c][--p.kept[c]];
  return ::operator new(size_t{1} << (c + kLowestClass));
}

// Gives back a block taken for `bytes`, on any thread.
inline void GiveBlock(void* block, size_t bytes) {
  const unsigned c = ClassOf(bytes);
  Pool& p = pool;
  if (c == kClassCount || p.closed || p.kept[c] >= KeptOf(c)) {
    ::operator delete(block);
    return;
  }
  // A thread may only ever give back blocks that others took.
  if (!p.armed) ArmCloser(p);
  p.blocks[c][p.kept[c]++] = block;
}

inline void* Take(size_t bytes) { return kRecycle ? TakeBlock(bytes) : ::operator new(bytes); }
inline void Give(void* block, size_t bytes) {
  if (kRecycle)
    GiveBlock(block, bytes);
  else
    ::operator delete(block);
}

}  // namespace recycled

template <typename T>
struct RecycledAllocator {
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "blocks come from plain operator new");

  RecycledAllocator() noexcept = default;
  template <typename U>
  RecycledAllocator(const RecycledAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(recycled::Take(n * sizeof(T)));
  }
  void deallocate(T* block, size_t n) noexcept { recycled::Give(block, n * sizeof(T)); }

  template <typename U>
  friend bool operator==(const RecycledAllocator&, const RecycledAllocator<U>&) noexcept {
    return true;
  }
  template <typename U>
  friend bool operator!=(const RecycledAllocator&, const RecycledAllocator<U>&) noexcept {
    return false;
  }
};

}  // namespace kavo::lumo::lib
