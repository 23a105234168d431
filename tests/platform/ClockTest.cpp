/*
 * Checks that the performance counter counts nanoseconds on the CLOCK_MONOTONIC time base, and
 * that thread ids are stable within a thread and differ between threads. The two counter reads sit
 * between two clock_gettime calls, so each read must fall inside that window.
 */
#include "platform/time/Clock.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <thread>

using namespace kavo::platform;

namespace {

TEST(ClockTest, CounterIsMonotonicNanoseconds) {
  EXPECT_EQ(PerformanceFrequency(), 1'000'000'000);
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  const int64_t c0 = PerformanceCounter();
  const int64_t c1 = PerformanceCounter();
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &after);
  EXPECT_LE(c0, c1);
  // Same time base as CLOCK_MONOTONIC, in nanoseconds.
  EXPECT_GE(c0, int64_t{before.tv_sec} * 1'000'000'000 + before.tv_nsec);
  EXPECT_LE(c1, int64_t{after.tv_sec} * 1'000'000'000 + after.tv_nsec);
}

TEST(ClockTest, ThreadIdsDifferBetweenThreadsAndAreStableWithinOne) {
  const uint32_t mine = CurrentThreadId();
  EXPECT_EQ(mine, CurrentThreadId());
  EXPECT_EQ(mine, static_cast<uint32_t>(getpid()));  // the main thread's id is the process id
  uint32_t other = 0;
  // The thread is joined before `other` is read, so its write is visible here; the starting 0
  // catches a thread that never wrote.
  std::thread([&] { other = CurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

}  // namespace
