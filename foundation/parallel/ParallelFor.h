#pragma once
// Splits [0, n) into chunks of at least 16 indices, one per hardware thread;
// the last chunk runs on the calling thread.
#include <cstdint>
#include <functional>

namespace zytl {

using RangeCallback = std::function<void(uint64_t begin, uint64_t end)>;

// Returns when every chunk has finished. When chunks throw, all are still
// joined and the first failure (in chunk order) is rethrown.
void ParallelFor(uint64_t n, RangeCallback callback);

// Same with a given thread count (0 counts as 1); lets callers and tests fix
// the chunking.
void ParallelFor(uint64_t n, RangeCallback callback, unsigned hardwareThreads);

// The hardware threads this process may use (UsableProcessors), at least 1.
unsigned HardwareThreads();

}  // namespace zytl
