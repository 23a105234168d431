#pragma once
#include <functional>

namespace pendrel::test {

// Runs `body` on a new thread whose current context shares objects with the
// main test context; rethrows what the body threw. The context is released
// and destroyed before this returns.
void RunOnSharedContextThread(const std::function<void()>& body);

}  // namespace pendrel::test
