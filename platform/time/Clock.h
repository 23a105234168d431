#pragma once
// High-resolution monotonic clock as a counter/frequency pair, and the id of
// the calling thread.
#include <cstdint>

namespace kavo::platform {

// Monotonic ticks (nanoseconds since an arbitrary start) and ticks per second:
// the one clock of the engine's timers, traces and caches.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();  // always 1'000'000'000

// Kernel id of the calling thread, unique among live threads of the system;
// fetched once per thread. The one thread id of the engine (traces, pools,
// OpenCL queues).
uint32_t CurrentThreadId();

}  // namespace kavo::platform
