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

uint32_t CurrentThreadId() {
  // A system call each time would cost more than the trace record it tags.
  thread_local const uint32_t id = static_cast<uint32_t>(gettid());
  return id;
}

}  // namespace kavo::platform
