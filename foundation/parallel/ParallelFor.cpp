#include "foundation/parallel/ParallelFor.h"

#include <algorithm>
#include <exception>
#include <future>
#include <thread>
#include <vector>

namespace zytl {

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void ParallelFor(uint64_t n, RangeCallback callback) { ParallelFor(n, std::move(callback), HardwareThreads()); }

void ParallelFor(uint64_t n, RangeCallback callback, unsigned hardwareThreads) {
  // Taken by value and gone before we return, whatever the chunks did.
  RangeCallback body = std::move(callback);
  uint64_t h = std::max(1u, hardwareThreads);
  uint64_t chunks = std::min<uint64_t>(h, std::max<uint64_t>(1, n / 16));
  uint64_t length = n / chunks;

  std::vector<std::exception_ptr> failures(chunks);
  std::vector<std::pair<uint64_t, std::future<void>>> tasks;
  tasks.reserve(chunks - 1);
  uint64_t begin = 0;
  for (uint64_t c = 0; c + 1 < chunks; ++c) {
    uint64_t end = begin + length;
    try {
      tasks.emplace_back(c, std::async(std::launch::async, [&body, begin, end] { body(begin, end); }));
    } catch (...) {
      // No thread to spare: run the chunk here instead.
      try {
        body(begin, end);
      } catch (...) {
        failures[c] = std::current_exception();
      }
    }
    begin = end;
  }

  try {
    body(begin, n);
  } catch (...) {
    failures[chunks - 1] = std::current_exception();
  }
  for (auto& [chunk, task] : tasks) {
    try {
      task.get();
    } catch (...) {
      failures[chunk] = std::current_exception();
    }
  }
  for (auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace zytl
