#pragma once
// The split planes' parallel loops: body(begin, end) over chunks of [0, n)
// of at most `grain` indices, on oneTBB's workers.
//
// oneTBB is not built with ThreadSanitizer, which then cannot see its task
// hand-over and reports noise from inside every task; the ThreadSanitizer
// build runs the same chunks on plain threads instead, so that a race
// between two chunks, or between a chunk and the caller, is reported.
#include <cstddef>

#include "foundation/parallel/UsableProcessors.h"

#if defined(__SANITIZE_THREAD__)
#define PENDREL_CHUNKS_ON_THREADS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PENDREL_CHUNKS_ON_THREADS 1
#endif
#endif

#ifdef PENDREL_CHUNKS_ON_THREADS
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#else
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>
#endif

namespace kavo::lumo::lib {

template <typename Body>
void ForEachChunk(size_t n, size_t grain, const Body& body) {
  if (n == 0) return;
  if (grain == 0) grain = 1;
#ifndef PENDREL_CHUNKS_ON_THREADS
  // A fresh context: a cancelled outer parallel algorithm must not cut the
  // loop short.
  tbb::task_group_context context;
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, n, grain),
      [&](const tbb::blocked_range<size_t>& range) { body(range.begin(), range.end()); }, tbb::auto_partitioner(),
      context);
#else
  // A range is halved while it holds more than `grain` indices, as oneTBB's
  // blocked_range splits.
  std::vector<std::pair<size_t, size_t>> chunks;
  std::vector<std::pair<size_t, size_t>> pending{{0, n}};
  while (!pending.empty()) {
    const auto range = pending.back();
    pending.pop_back();
    if (range.second - range.first > grain) {
      const size_t middle = range.first + (range.second - range.first) / 2;
      pending.push_back({middle, range.second});
      pending.push_back({range.first, middle});
    } else {
      chunks.push_back(range);
    }
  }
  std::atomic<size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  // Relaxed: the counter only hands out chunks. A stronger order would tie
  // each chunk to the one taken before it and hide the races between them.
  const auto take = [&] { return next.fetch_add(1, std::memory_order_relaxed); };
  // Every thread starts taking chunks once all have started, so that a
  // caller quicker than its helpers does not run every chunk itself.
  std::atomic<size_t> started{0}, expected{SIZE_MAX};
  const auto work = [&] {
    started.fetch_add(1, std::memory_order_relaxed);
    while (started.load(std::memory_order_relaxed) < expected.load(std::memory_order_relaxed))
      std::this_thread::yield();
    for (size_t c = take(); c < chunks.size(); c = take()) {
      try {
        body(chunks[c].first, chunks[c].second);
      } catch (...) {
        std::lock_guard<std::mutex> guard(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  // At least two threads whenever there are two chunks, even on one core.
  const size_t threads = std::min(chunks.size(), std::max<size_t>(2, zytl::UsableProcessors()));
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the caller does the rest
    }
  }
  expected.store(helpers.size() + 1, std::memory_order_relaxed);
  work();
  for (auto& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
#endif
}

}  // namespace kavo::lumo::lib
