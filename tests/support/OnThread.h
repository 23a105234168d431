#pragma once
// Runs body on a thread of its own and waits for it; what it throws is
// thrown again here.
#include <exception>
#include <functional>
#include <thread>

namespace pendrel::test {

inline void OnThread(const std::function<void()>& body) {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace pendrel::test
