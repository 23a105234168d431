/*
 * Makes a headless context that shares objects with the main test context on a worker thread, runs
 * the body there, and rethrows anything it threw after the join.
 */
#include "tests/support/SharedContextThread.h"

#include <exception>
#include <thread>

#include "tests/support/GLTestEnvironment.h"

namespace pendrel::test {

void RunOnSharedContextThread(const std::function<void()>& body) {
  // The share partner need not be current here, only alive.
  auto share = MainGLContext().context;
  std::exception_ptr failure;
  std::thread worker([&] {
    kavo::platform::GLContextHandles mine;
    try {
      mine = kavo::platform::CreateAndMakeCurrentHeadless(share);
      body();
    } catch (...) {
      failure = std::current_exception();
    }
    // This runs after the catch, so the context is released even when creation or the body failed;
    // mine.context stays empty if creation threw.
    kavo::platform::ReleaseGLContext();
    if (mine.context) kavo::platform::DestroyGLContext(mine.context);
  });
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace pendrel::test
