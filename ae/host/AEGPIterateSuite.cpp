#include "ae/host/AEGPIterateSuite.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kavo::pendrel {
namespace {

std::atomic<int> iterateThreadsForTesting{-1};

int IterateReportedThreads() {
  const int forced = iterateThreadsForTesting.load();
  return forced >= 0 ? forced : static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

void SetIterateThreadCountForTesting(int count) { iterateThreadsForTesting.store(count); }

A_Err AEGP_GetNumThreads(A_long* count) {
  if (count == nullptr) return A_Err_PARAMETER;
  *count = IterateReportedThreads();
  return A_Err_NONE;
}

A_Err AEGP_IterateGeneric(A_long iterations, void* refcon, AEGPIterateFunction function) {
  if (function == nullptr) return A_Err_PARAMETER;
  if (iterations < 1) return A_Err_NONE;
  // A platform that cannot tell its thread count still runs the work.
  const int threads = std::max(1, std::min<int>(IterateReportedThreads(), iterations));
  std::atomic<A_long> next{0};
  const auto work = [&](A_long threadIndex) {
    for (A_long i = next.fetch_add(1); i < iterations; i = next.fetch_add(1)) function(refcon, threadIndex, i, iterations);
  };
  std::vector<std::thread> workers;
  try {
    workers.reserve(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) workers.emplace_back(work, t);
  } catch (...) {
    // Fewer threads than asked: those running take every index.
  }
  for (std::thread& w : workers) w.join();
  // Not one thread could be started: the work runs here.
  if (workers.empty()) work(0);
  return A_Err_NONE;
}

}  // namespace kavo::pendrel
