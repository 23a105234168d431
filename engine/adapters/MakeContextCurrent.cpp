/*
 * Makes the renderer's GL context current with retries. The make-current and sleep functions are
 * held in atomics, so either can be swapped while other threads call in. Every try is followed by
 * a growing pause, and it throws only after all tries fail.
 */
#include "engine/adapters/MakeContextCurrent.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace kavo::pendrel {

namespace {

void SleepMilliseconds(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::atomic<RendererMakeCurrentFunction> g_makeCurrent{&kavo::platform::MakeGLContextCurrent};
std::atomic<RendererSleepFunction> g_sleep{&SleepMilliseconds};

// If every try fails, the pauses total 1 + 2 + ... + 30 = 465 ms.
constexpr int kTries = 30;

}  // namespace

RendererMakeCurrentFunction SetRendererMakeCurrentFunction(RendererMakeCurrentFunction function) {
  return g_makeCurrent.exchange(function ? function : &kavo::platform::MakeGLContextCurrent);
}

RendererSleepFunction SetRendererSleepFunction(RendererSleepFunction function) {
  return g_sleep.exchange(function ? function : &SleepMilliseconds);
}

void MakeContextCurrent(const kavo::lumo::lib::RendererGLContext& record) {
  // Either handle missing means there is no context to adopt, so the thread is left with none.
  if (!record.deviceContext || !record.glContext) {
    kavo::platform::ReleaseGLContext();
    return;
  }
  kavo::platform::GLContextHandles handles;
  handles.display = record.deviceContext;
  handles.context = record.glContext;
  for (int tries = 1; tries <= kTries; ++tries) {
    const bool done = g_makeCurrent.load()(handles);
    // The pause follows every try: a driver that just let the context go
    // elsewhere gets time to settle.
    g_sleep.load()(tries);
    if (done) return;
  }
  // The error code is read after the last try, so it reports that try's failure.
  throw std::runtime_error("Unable to set current GL context (" +
                           std::to_string(kavo::platform::LastGLContextError()) + ")");
}

}  // namespace kavo::pendrel
