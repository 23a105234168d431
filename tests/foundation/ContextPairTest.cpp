/*
 * Tests the GL context layer: single contexts, the host/own context pair, the manager that finds
 * pairs, and the scoped guards that switch between contexts. SetMakeCurrentFunction replaces the
 * make-current call process-wide. ContextTest swaps in a version that fails a set number of times,
 * and its TearDown removes the replacement and makes the main test context current again, so each
 * test starts on the host context. Other tests use a make-current that parks its caller and a
 * second thread that keeps an owned context current, to check behaviour across threads.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/ContextPair.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "foundation/context/ScopedRenderContext.h"
#include "tests/support/GLTestEnvironment.h"
#include "tests/support/Pixels.h"

using namespace kavo::pendrel::OFX;
using kavo::platform::CurrentGLContext;
using kavo::platform::GLContextHandles;
using pendrel::test::MainGLContext;

namespace {

// Atomic because the replacement make-current can run on any thread the tests start.
std::atomic<int> g_calls{0};
std::atomic<int> g_failuresLeft{0};

// Fails without touching GL for the first g_failuresLeft calls, then forwards to the real
// make-current; every call, failed or not, adds one to g_calls.
bool FailingMakeCurrent(const GLContextHandles& handles) {
  ++g_calls;
  if (g_failuresLeft > 0) {
    --g_failuresLeft;
    return false;
  }
  return kavo::platform::MakeGLContextCurrent(handles);
}

// Installs the failing make-current for one test and puts the main
// context back afterwards.
class ContextTest : public testing::Test {
 protected:
  void TearDown() override {
    SetMakeCurrentFunction(nullptr);
    kavo::platform::MakeGLContextCurrent(MainGLContext());
  }
  void InjectFailures(int failures) {
    // Both counters are reset before the hook goes in, so g_calls counts only the calls the test
    // provokes from here on.
    g_calls = 0;
    g_failuresLeft = failures;
    SetMakeCurrentFunction(&FailingMakeCurrent);
  }
};

GLint BoundFramebuffer() {
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  return bound;
}

void* CurrentContextHandle() { return CurrentGLContext().context; }

TEST_F(ContextTest, MakeCurrentWithoutAContextDoesNothing) {
  InjectFailures(0);
  // Neither a context with no handles at all nor one with a display but no context may reach the
  // make-current function, so g_calls stays 0 and the main context stays current.
  OpenGLContext empty(GLContextHandles{}, false, 7);
  empty.MakeCurrent();
  GLContextHandles noContext = MainGLContext();
  noContext.context = nullptr;
  OpenGLContext displayOnly(noContext, false, 7);
  displayOnly.MakeCurrent();
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);
  EXPECT_EQ(BoundFramebuffer(), 0);
}

TEST_F(ContextTest, MakeCurrentRetriesUpToTenTimes) {
  auto own = ShareContexts();
  ASSERT_NE(own->Framebuffer(), 0u);
  // Nine failures plus one success make ten calls, the limit; ten failures use up all ten attempts
  // and throw, leaving the main context current.
  const struct { int failures; bool succeeds; } cases[] = {{0, true}, {9, true}, {10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    // Each case starts from the main context, so a success shows up as a real switch to the own
    // context.
    kavo::platform::MakeGLContextCurrent(MainGLContext());
    InjectFailures(c.failures);
    if (c.succeeds) {
      EXPECT_NO_THROW(own->MakeCurrent());
      EXPECT_EQ(CurrentContextHandle(), own->Context());
      EXPECT_EQ(static_cast<GLuint>(BoundFramebuffer()), own->Framebuffer());
      EXPECT_EQ(g_calls, c.failures + 1);
    } else {
      try {
        own->MakeCurrent();
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to set current GL context (wglMakeCurrent failed).");
      }
      EXPECT_EQ(g_calls, 10);
      EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);
    }
  }
  kavo::platform::MakeGLContextCurrent(MainGLContext());
}

TEST_F(ContextTest, SharedContextSeesHostObjectsAndStartsInEngineState) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The clear colour is set on the host only, so an own clear alpha of 0 shows that the own
  // context keeps its own state.
  glClearColor(0.5f, 0.5f, 0.5f, 0.5f);

  auto own = ShareContexts();
  EXPECT_TRUE(own->Owned());
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);  // unchanged
  GLfloat hostClear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, hostClear);
  EXPECT_EQ(hostClear[0], 0.5f);

  own->MakeCurrent();
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_EQ(static_cast<GLuint>(BoundFramebuffer()), own->Framebuffer());
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  GLint source = 0, destination = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  glGetIntegerv(GL_BLEND_DST_RGB, &destination);
  EXPECT_EQ(source, GL_ONE);
  EXPECT_EQ(destination, GL_ONE);
  GLfloat ownClear[4] = {1, 1, 1, 1};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, ownClear);
  EXPECT_EQ(ownClear[3], 0.0f);
  kavo::platform::MakeGLContextCurrent(MainGLContext());
  // The texture and clear colour are undone on the main context, because TearDown only restores
  // which context is current.
  glDeleteTextures(1, &texture);
  glClearColor(0, 0, 0, 0);
}

TEST_F(ContextTest, ShareContextsWithoutACurrentContextThrows) {
  std::string message;
  // A new thread has no current GL context, so ShareContexts has nothing to share with there.
  std::thread worker([&] {
    try {
      ShareContexts();
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
  });
  worker.join();
  // message stays empty, and this fails, if ShareContexts did not throw.
  EXPECT_EQ(message, "Unable to Share GL Contexts");
}

TEST_F(ContextTest, PairForCurrentContextFindsThePairFromEitherContext) {
  auto manager = OpenGLContextManager::Instance();
  // With the main context current, the manager returns the pair whose host side is that context.
  auto pair = manager->PairForCurrentContext();
  auto* concrete = dynamic_cast<OpenGLContextPair*>(pair.get());
  ASSERT_NE(concrete, nullptr);
  EXPECT_FALSE(concrete->HostContext()->Owned());
  EXPECT_TRUE(pair->IsCurrent());
  EXPECT_TRUE(pair->IsHostCurrent());
  EXPECT_EQ(manager->CurrentContext(), concrete->HostContext());
  EXPECT_EQ(manager->ContextPair(), pair);

  pair->MakeOwnCurrent();
  // From the own side the same pair is found, and a count of 1 shows no second pair was made.
  EXPECT_EQ(manager->PairForCurrentContext(), pair);
  EXPECT_TRUE(pair->IsCurrent());
  EXPECT_FALSE(pair->IsHostCurrent());
  EXPECT_EQ(manager->CurrentContext(), concrete->OwnContext());
  EXPECT_EQ(manager->PairCount(), 1u);
  EXPECT_EQ(pair->RenderHelper(), manager->RenderHelper());
  pair->MakeHostCurrent();
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);
}

TEST_F(ContextTest, ScopedRenderContextSwitchesOnceAndAlwaysSwitchesBack) {
  auto manager = OpenGLContextManager::Instance();
  void* own = nullptr;
  try {
    ScopedRenderContext outer(manager);
    EXPECT_TRUE(outer.Switched());
    own = CurrentContextHandle();
    EXPECT_NE(own, MainGLContext().context);
    {
      // The own context is already current, so the inner guard switches nothing and reports the
      // outer guard's pair.
      ScopedRenderContext inner(manager);
      EXPECT_FALSE(inner.Switched());
      EXPECT_EQ(inner.Pair(), outer.Pair());
    }
    EXPECT_EQ(CurrentContextHandle(), own);  // the nested guard restored nothing
    // The throw checks that unwinding runs the outer guard's destructor, which brings back the
    // main context.
    throw std::runtime_error("plug-in failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);
}

// A caller that switched back to the host itself (and flushed there) is not
// switched again by the guard's end: each switch costs the driver a flush.
TEST_F(ContextTest, ScopedRenderContextLeftOnTheHostByItsCallerSwitchesNothingAtItsEnd) {
  auto manager = OpenGLContextManager::Instance();
  {
    ScopedRenderContext guard(manager);
    ASSERT_TRUE(guard.Switched());
    guard.Pair()->MakeHostCurrent();
    // Tells the guard its caller already returned to the host; failures are injected afterwards
    // only so that any make-current from the guard's end would show in g_calls.
    guard.HostMadeCurrent();
    InjectFailures(0);
  }
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);
}

TEST_F(ContextTest, ScopedContextSwitchRestoresTheCallersContext) {
  auto manager = OpenGLContextManager::Instance();
  std::weak_ptr<AbstractContextPair> alive = manager->PairForCurrentContext();
  try {
    // The guard makes the pair's own side current and, when it ends, makes current again what was
    // current before.
    ScopedContextSwitch guard(alive);
    EXPECT_FALSE(alive.lock()->IsHostCurrent());
    EXPECT_TRUE(alive.lock()->IsCurrent());
    throw std::runtime_error("ui call failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);

  std::weak_ptr<AbstractContextPair> expired;
  {
    auto gone = std::make_shared<OpenGLContextPair>(OpenGLContext::Current(), ShareContexts());
    expired = gone;
  }
  ASSERT_TRUE(expired.expired());
  {
    // An expired pair leaves nothing to switch to: no context is current inside the scope, and the
    // guard's end still brings back the main context.
    ScopedContextSwitch guard(expired);
    EXPECT_EQ(CurrentContextHandle(), nullptr);
  }
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);
}

TEST_F(ContextTest, ScopedContextSwitchSwallowsAFailedRestore) {
  auto manager = OpenGLContextManager::Instance();
  std::weak_ptr<AbstractContextPair> pair = manager->PairForCurrentContext();
  EXPECT_NO_THROW({
    ScopedContextSwitch guard(pair);
    InjectFailures(10);
  });
  EXPECT_EQ(g_calls, 10);
  SetMakeCurrentFunction(nullptr);
}

TEST_F(ContextTest, InstanceIsOneManagerWhileHeldAndANewOneAfter) {
  std::weak_ptr<OpenGLContextManager> first;
  {
    auto manager = OpenGLContextManager::Instance();
    first = manager;
    EXPECT_EQ(OpenGLContextManager::Instance(), manager);
  }
  // The manager lives only while a caller holds it; once the last pointer goes, the next Instance
  // call creates a new one.
  EXPECT_TRUE(first.expired());

  // Threads that ask at the same moment all get the same manager.
  constexpr int kThreads = 8;
  std::vector<std::shared_ptr<OpenGLContextManager>> seen(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      seen[static_cast<size_t>(i)] = OpenGLContextManager::Instance();
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& manager : seen) EXPECT_EQ(manager, seen[0]);
}

// A make-current that holds the process-wide make-current lock (it runs
// inside OpenGLContext::MakeCurrent) until told to let go.
void* const kHeldContext = reinterpret_cast<void*>(0x1);
// g_holding tells the test that the holder is parked; setting g_letGo lets HoldingMakeCurrent
// return.
std::atomic<bool> g_holding{false};
std::atomic<bool> g_letGo{false};

bool HoldingMakeCurrent(const GLContextHandles& handles) {
  // Contexts other than kHeldContext go to the real make-current; the sentinel never reaches GL
  // and only parks its caller until g_letGo.
  if (handles.context != kHeldContext) return kavo::platform::MakeGLContextCurrent(handles);
  g_holding = true;
  while (!g_letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

TEST_F(ContextTest, OwnedContextDeletesItsFramebufferUnderTheMakeCurrentLock) {
  auto own = ShareContexts();
  const GLuint framebuffer = own->Framebuffer();
  ASSERT_TRUE(glIsFramebuffer(framebuffer));  // Mesa shares framebuffer names

  g_holding = false;
  g_letGo = false;
  SetMakeCurrentFunction(&HoldingMakeCurrent);
  std::thread holder([] {
    GLContextHandles held = MainGLContext();
    held.context = kHeldContext;
    // A throwaway context with the sentinel handle keeps this thread inside MakeCurrent until it
    // is let go.
    OpenGLContext(held, false, 0).MakeCurrent();
  });
  while (!g_holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    // While the holder is parked, this destruction must wait for its own make-current.
    own.reset();  // not current anywhere: made current here to delete the framebuffer
    destroyed = true;
  });
  // Gives the destroyer 200 ms in which it would finish if it were not held back.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(destroyed) << "made its context current while another make-current was under way";
  g_letGo = true;
  holder.join();
  destroyer.join();
  EXPECT_TRUE(destroyed);
  // Once the holder lets go, the destroyer's make-current goes through and the framebuffer is
  // really deleted.
  EXPECT_FALSE(glIsFramebuffer(framebuffer));
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);
}

TEST_F(ContextTest, OwnedContextCurrentOnAnotherThreadKeepsWorkingThereAndIsLogged) {
  auto own = ShareContexts();
  const GLContextHandles handles = own->Handles();
  const GLuint framebuffer = own->Framebuffer();
  std::atomic<int> step{0};
  std::atomic<bool> stillCurrent{false};
  pendrel::test::RGBA8 drawn{};
  std::thread user([&] {
    // Made current on this thread before the owner is destroyed; step 1 tells the main thread so.
    const bool current = kavo::platform::MakeGLContextCurrent(handles);
    step = 1;
    while (step < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // If the make-current failed, nothing is drawn, stillCurrent stays false and the checks below
    // fail.
    if (!current) return;
    // The owner has let go of the context meanwhile; this thread's work goes on.
    stillCurrent = CurrentGLContext().context == handles.context;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 4, 4);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawn = pendrel::test::ReadPixelRGBA8(1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);  // the owner could not
    glDeleteTextures(1, &texture);
    // Releases the context so it is not left current on a thread that is ending.
    kavo::platform::ReleaseGLContext();
  });
  while (step < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  testing::internal::CaptureStdout();
  // Destroying the owner while its context is current elsewhere must log that to stdout and leave
  // the main context current here.
  own.reset();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("still current on another thread"), std::string::npos) << log;
  EXPECT_EQ(CurrentContextHandle(), MainGLContext().context);

  // Only now does the user thread draw, after the owner has let go; the 4x4 texture cleared to
  // green must read back as (0, 255, 0, 255).
  step = 2;
  user.join();
  EXPECT_TRUE(stillCurrent);
  EXPECT_EQ(drawn, (pendrel::test::RGBA8{0, 255, 0, 255}));
}

}  // namespace
