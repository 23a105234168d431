#pragma once
// High-resolution monotonic clock as a counter/frequency pair, and the id of
// the calling thread.
#include <cstdint>

namespace kavo::platform {

// Monotonic ticks (nanoseconds since an arbitrary start) and ticks per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();  // always 1'000'000'000

// Kernel id of the calling thread, unique among live threads of the system.
uint32_t CurrentThreadId();

}  // namespace kavo::platform
