#include "siblings/project/assets/LargeStackThread.h"

#include <pthread.h>

#include <cstddef>
#include <exception>

namespace kavo::project {

// A POSIX thread joined with pthread_join, which ThreadSanitizer sees (a
// QThread's wait is not). Qt adopts it when maps are decoded with Qt on it,
// and frees what it keeps for it as the thread ends, before the join
// returns.
void RunWithLargeStack(const std::function<void()>& work) {
  constexpr size_t kStackBytes = size_t{256} << 20;
  struct Call {
    const std::function<void()>* work;
    std::exception_ptr failure;
  } call{&work, nullptr};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kStackBytes) == 0 &&
              pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                    auto* c = static_cast<Call*>(argument);
                    try {
                      (*c->work)();
                    } catch (...) {
                      c->failure = std::current_exception();
                    }
                    return nullptr;
                  },
                  &call) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    work();
    return;
  }
  pthread_join(thread, nullptr);
  if (call.failure) std::rethrow_exception(call.failure);
}

}  // namespace kavo::project
