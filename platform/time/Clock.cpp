#include "platform/time/Clock.h"

#include <time.h>
#include <unistd.h>

namespace kavo::platform {

int64_t PerformanceCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t PerformanceFrequency() { return 1'000'000'000; }

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }

}  // namespace kavo::platform
