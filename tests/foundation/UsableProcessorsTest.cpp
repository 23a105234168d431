// The CPUs the process may use: its affinity mask, lowered by a cgroup
// quota; what worker-thread counts follow.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "foundation/parallel/ParallelFor.h"
#include "foundation/parallel/UsableProcessors.h"

namespace {

// The first `n` CPUs of the calling thread's mask; empty when it has fewer.
std::vector<int> FirstCpus(int n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE && static_cast<int>(cpus.size()) < n; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  if (static_cast<int>(cpus.size()) < n) cpus.clear();
  return cpus;
}

TEST(UsableProcessors, FollowTheAffinityMask) {
  for (int n : {1, 2}) {
    const std::vector<int> cpus = FirstCpus(n);
    if (cpus.empty()) continue;
    unsigned usable = 0, hardware = 0;
    // A thread of its own, pinned: the mask is the calling thread's, and
    // the test's other threads keep theirs.
    std::thread([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int c : cpus) CPU_SET(c, &set);
      ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
      usable = zytl::UsableProcessors();
      hardware = zytl::HardwareThreads();
    }).join();
    EXPECT_EQ(usable, static_cast<unsigned>(n));
    EXPECT_EQ(hardware, static_cast<unsigned>(n));
  }
  EXPECT_GE(zytl::UsableProcessors(), 1u);
  EXPECT_LE(zytl::UsableProcessors(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(UsableProcessors, CgroupQuotasRoundUp) {
  struct Case {
    const char* text;
    unsigned cpus;
  } cases[] = {
      {"max 100000", 0},     {"100000 100000", 1}, {"150000 100000", 2}, {"200000 100000\n", 2},
      {"50000 100000", 1},   {"400000 50000", 8},  {"", 0},              {"garbage", 0},
      {"-1 100000", 0},      {"100000 0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zytl::CpuMaxLimit(c.text), c.cpus) << '"' << c.text << '"';
  EXPECT_EQ(zytl::CfsQuotaLimit(-1, 100000), 0u);
  EXPECT_EQ(zytl::CfsQuotaLimit(250000, 100000), 3u);
  EXPECT_EQ(zytl::CfsQuotaLimit(100000, 100000), 1u);
}

}  // namespace
