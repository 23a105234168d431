// A plug-in rendered on two threads (or a multithread-suite worker beside
// its render thread) reads its string and custom parameters at once. Each
// thread's text must stay as it got it until that thread reads the same
// parameter again, whatever the other threads read meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ofx/params/Parameter.h"
#include "tests/ofx/support/ParameterSuite.h"
#include "tests/ofx/support/ScriptedHost.h"

namespace P = kavo::pendrel::OFX::Properties;
using kavo::pendrel::ofxtest::HostParameterSuite;
using kavo::pendrel::ofxtest::ParamHandleOf;
using kavo::pendrel::ofxtest::ScriptedHost;

namespace {

// Texts of very different lengths, so that a buffer shared between threads
// would be reallocated under a reader.
std::string KeyText(const char* kind, int key) {
  std::string text = std::string(kind) + " " + std::to_string(key) + " \xC3\xA9";
  if (key % 2 == 1) text.append(300, static_cast<char>('a' + key));
  return text;
}

TEST(ConcurrentTextReads, EachThreadKeepsTheTextItRead) {
  ScriptedHost host;
  host.Define(host.plugin, kOfxParamTypeString, "Title");
  host.Define(host.plugin, kOfxParamTypeCustom, "State");
  host.BeginContext();
  host.AddHostParameters(P::ContextFilter);
  host.Instantiate();
  const OfxParameterSuiteV1 suite = HostParameterSuite();
  const OfxParamHandle title = ParamHandleOf(host.Get(host.Instance(), "Title"));
  const OfxParamHandle state = ParamHandleOf(host.Get(host.Instance(), "State"));
  constexpr int kKeys = 4;
  for (int key = 0; key < kKeys; ++key) {
    ASSERT_EQ(suite.paramSetValueAtTime(title, 10.0 * key, KeyText("title", key).c_str()), kOfxStatOK);
    ASSERT_EQ(suite.paramSetValueAtTime(state, 10.0 * key, KeyText("state", key).c_str()), kOfxStatOK);
  }

  constexpr int kThreads = 4;
  constexpr int kReads = 4000;
  std::atomic<int> wrong{0};
  std::atomic<int> failed{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kReads; ++i) {
        // Threads walk the keys in different orders, so they read different
        // texts of the same parameter at the same moment.
        const int titleKey = (i + t) % kKeys;
        const int stateKey = (i * 3 + t) % kKeys;
        char* titleText = nullptr;
        char* stateText = nullptr;
        if (suite.paramGetValueAtTime(title, 10.0 * titleKey, &titleText) != kOfxStatOK) ++failed;
        if (suite.paramGetValueAtTime(state, 10.0 * stateKey, &stateText) != kOfxStatOK) ++failed;
        if (titleText == nullptr || stateText == nullptr) continue;
        // The title read first is still intact after the state read.
        if (KeyText("title", titleKey) != titleText) ++wrong;
        if (KeyText("state", stateKey) != stateText) ++wrong;
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);

  // A thread's text stays valid until that same thread reads again.
  char* mine = nullptr;
  ASSERT_EQ(suite.paramGetValueAtTime(title, 10.0, &mine), kOfxStatOK);
  std::thread other([&] {
    char* theirs = nullptr;
    for (int key = 0; key < kKeys; ++key) suite.paramGetValueAtTime(title, 10.0 * key, &theirs);
  });
  other.join();
  EXPECT_EQ(std::string(mine), KeyText("title", 1));
}

}  // namespace
