#pragma once
// The CPUs this process may use: worker-thread counts follow them rather
// than the machine's, so that a process pinned to a few cores (a render
// farm) or limited by a container's CPU quota starts no more threads than
// it can run.
#include <string>

namespace zytl {

// The CPUs of the calling thread's affinity mask (which the threads it
// starts inherit), lowered to a cgroup CPU quota where one is set: cgroup
// v2 "cpu.max" or v1 "cpu.cfs_quota_us" over "cpu.cfs_period_us", rounded
// up. At least 1.
unsigned UsableProcessors();

// The CPUs a cgroup v2 "cpu.max" text ("QUOTA PERIOD" or "max PERIOD")
// allows, rounded up; 0 when it sets no limit or cannot be read.
unsigned CpuMaxLimit(const std::string& text);

// The same for cgroup v1's quota and period in microseconds (quota -1: none).
unsigned CfsQuotaLimit(long long quota, long long period);

}  // namespace zytl
