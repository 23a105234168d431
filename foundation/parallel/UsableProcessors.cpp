#include "foundation/parallel/UsableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace zytl {

namespace {

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

long long ReadNumber(const std::string& path, long long fallback) {
  const std::string text = ReadLine(path);
  if (text.empty()) return fallback;
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

// The tightest of two limits, 0 meaning none.
unsigned Tighter(unsigned a, unsigned b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// The quota of the process's cgroup and of those above it, which limit it
// too. Inside a cgroup namespace the listed path may not exist under the
// mount: the mount's own files are then the process's.
unsigned CgroupLimit() {
  std::ifstream cgroups("/proc/self/cgroup");
  unsigned limit = 0;
  std::string line;
  while (std::getline(cgroups, line)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (controllers.empty()) {  // v2
      for (;;) {
        limit = Tighter(limit, CpuMaxLimit(ReadLine("/sys/fs/cgroup" + path + "/cpu.max")));
        if (path.empty() || path == "/") break;
        path.erase(path.rfind('/'));
      }
      continue;
    }
    std::stringstream names(controllers);
    std::string name;
    bool cpu = false;
    while (std::getline(names, name, ',')) cpu = cpu || name == "cpu";
    if (!cpu) continue;
    for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
      for (;;) {
        const std::string dir = std::string(mount) + path;
        limit = Tighter(limit, CfsQuotaLimit(ReadNumber(dir + "/cpu.cfs_quota_us", -1),
                                             ReadNumber(dir + "/cpu.cfs_period_us", 0)));
        if (path.empty() || path == "/") break;
        path.erase(path.rfind('/'));
      }
      path = line.substr(second + 1);
    }
  }
  return limit;
}

}  // namespace

unsigned CpuMaxLimit(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  try {
    return CfsQuotaLimit(std::stoll(quota), period);
  } catch (const std::exception&) {
    return 0;
  }
}

unsigned CfsQuotaLimit(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<unsigned>(std::max(1LL, (quota + period - 1) / period));
}

unsigned UsableProcessors() {
  // Read once: a process does not move between cgroups while it runs.
  static const unsigned quota = CgroupLimit();
  unsigned cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return std::max(1u, Tighter(cpus, quota));
}

}  // namespace zytl
