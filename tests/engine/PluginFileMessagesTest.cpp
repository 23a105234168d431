// The plug-in's global data word, the one-time render set-up and the
// one-time property query.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace {

using kavo::pendrel::PluginFile;
using kavo::pendrel::enginetest::Probe;

// Drives a plug-in loaded through the Probe helper and checks, from the calls it records, how
// PluginFile sends its messages. It covers which data word each message carries, which host-record
// fields are set for each call, and that render set-up and the property query each run once, even
// when two threads race. It also checks that a failure of either is reported and never retried.
// Hooks installed with SetHooks run inside the plug-in's entry point with a user pointer, the host
// record and the message, and may replace the result. The last tests cover the current UI node and
// the control records the creators register.
TEST(PluginFileMessages, PluginDataIsKeptOnlyFromTheLoadMessage) {
  // This variant writes another pointer into the data word in every message but 0.
  Probe probe("late_plugin_data");
  // Declared outside the scope so the unload message, sent when the file is destroyed at the
  // closing brace, can be compared with the same pointer.
  void* fromLoad = nullptr;
  {
    auto file = probe.Load();
    // Only the load message has gone out after Load returns.
    ASSERT_EQ(probe.Log().callCount, 1);
    file->InitializeShaders();
    ASSERT_EQ(probe.LastCall().message, KAVO_MSG_RENDER_SETUP);
    // Whatever the render set-up call receives is taken as the load's value; the later checks show
    // that the variant's writes in later messages are not carried over.
    fromLoad = probe.LastCall().pluginData;
    EXPECT_NE(fromLoad, nullptr);
    file->Properties();
    ASSERT_EQ(probe.LastCall().message, KAVO_MSG_QUERY_PROPERTIES);
    EXPECT_EQ(probe.LastCall().pluginData, fromLoad);
  }
  // Leaving the scope destroys the PluginFile, which sends the unload message last, still carrying
  // the data word the load stored.
  ASSERT_EQ(probe.LastCall().message, KAVO_MSG_PLUGIN_UNLOAD);
  EXPECT_EQ(probe.LastCall().pluginData, fromLoad);
}

TEST(PluginFileMessages, EveryCallGetsAFreshHostRecordWithItsMessage) {
  Probe probe("testplugin");
  // Counters the hook reaches through its user pointer and the test reads after the file is gone.
  struct Seen {
    std::atomic<int> mismatches{0};
    std::atomic<int> calls{0};
  } seen;
  probe.SetHooks(
      nullptr,
      [](void* user, KavoHost* h, tagKavoAPI*, int message, int result) {
        auto* s = static_cast<Seen*>(user);
        ++s->calls;
        // A host record reused from an earlier call would carry a stale message or frame and count
        // here as a mismatch.
        if (h->message != message || h->frame != -1) ++s->mismatches;
        // inRender must be true for the render set-up message and false for every other message.
        if ((message == KAVO_MSG_RENDER_SETUP) != h->inRender) ++s->mismatches;
        return result;
      },
      &seen);
  {
    // The four calls counted below come from the load, the render set-up, the property query that
    // UI() needs, and the unload at the closing brace.
    auto file = probe.Load();
    file->InitializeShaders();
    file->UI();
  }
  EXPECT_EQ(seen.calls.load(), 4);  // 0, 8, 2, 1
  EXPECT_EQ(seen.mismatches.load(), 0);
}

TEST(PluginFileMessages, TwoThreadsSetUpShadersOnce) {
  Probe probe("testplugin");
  // Lets the hook hold the first thread inside the set-up until the second thread has started.
  struct Race {
    std::atomic<bool> secondStarted{false};
  } race;
  probe.SetHooks(
      nullptr,
      [](void* user, KavoHost*, tagKavoAPI*, int message, int result) {
        auto* r = static_cast<Race*>(user);
        if (message == KAVO_MSG_RENDER_SETUP) {
          // Stay inside the set-up until the other thread is on its way in.
          while (!r->secondStarted.load()) std::this_thread::yield();
          // The extra yields give the second thread time to enter InitializeShaders before the
          // first call returns.
          for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        }
        return result;
      },
      &race);
  auto file = probe.Load();
  bool first = false;
  bool second = false;
  std::thread a([&] { first = file->InitializeShaders(); });
  std::thread b([&] {
    race.secondStarted = true;
    second = file->InitializeShaders();
  });
  a.join();
  b.join();
  // Both callers get the set-up's success, the second having waited for the first rather than
  // sending the message again.
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(probe.CallCountOf(KAVO_MSG_RENDER_SETUP), 1);
  // A later call returns the stored result without asking the plug-in again.
  EXPECT_TRUE(file->InitializeShaders());
  EXPECT_EQ(probe.CallCountOf(KAVO_MSG_RENDER_SETUP), 1);
}

TEST(PluginFileMessages, AFailedShaderSetUpIsReportedAndNotRetried) {
  // The hook reads the mode through its user pointer: it either answers 7 or throws, and the
  // expected output line shows which.
  const struct {
    const char* what;
    int mode;  // 0: answers 0, 1: throws
    const char* line;
  } cases[] = {{"error code", 0, "Plugin Shader Initialization Error: RenderSetup returned error 7\n"},
               {"exception", 1, "Plugin Shader Initialization Error: Plugin exception: no GPU\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Probe probe("testplugin");
    int mode = c.mode;
    probe.SetHooks(
        nullptr,
        [](void* user, KavoHost*, tagKavoAPI*, int message, int result) -> int {
          if (message != KAVO_MSG_RENDER_SETUP) return result;
          if (*static_cast<int*>(user) == 1) throw std::runtime_error("no GPU");
          return 7;
        },
        &mode);
    auto file = probe.Load();
    ::testing::internal::CaptureStdout();
    // The failure is printed to standard output with the error code or the exception's text, and
    // false is returned.
    EXPECT_FALSE(file->InitializeShaders());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    // The second call returns the stored failure, and the count of one shows the plug-in was not
    // asked again.
    EXPECT_FALSE(file->InitializeShaders());
    EXPECT_EQ(probe.CallCountOf(KAVO_MSG_RENDER_SETUP), 1);
  }
}

TEST(PluginFileMessages, PropertiesAreQueriedOnceAndAFailureIsNotRetried) {
  Probe probe("testplugin");
  probe.SetHooks(
      nullptr,
      [](void*, KavoHost*, tagKavoAPI*, int message, int result) {
        // Only the property query fails, with -3; every other message keeps the plug-in's own
        // result.
        return message == KAVO_MSG_QUERY_PROPERTIES ? -3 : result;
      },
      nullptr);
  auto file = probe.Load();
  try {
    file->Properties();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    // The plug-in's error code is carried in the exception's text.
    EXPECT_STREQ(e.what(), "QueryProperties returned error -3");
  }
  // After the failed query, neither UI nor GlobalPluginProperties throws; the failure is
  // remembered and the count below shows the query is not sent again.
  EXPECT_NO_THROW(file->UI());
  EXPECT_NO_THROW(file->GlobalPluginProperties());
  EXPECT_EQ(probe.CallCountOf(KAVO_MSG_QUERY_PROPERTIES), 1);
  // A UI root exists even though the query failed, and the current node starts as that root.
  EXPECT_NE(file->UI(), nullptr);
  EXPECT_EQ(file->CurrentUINode(), file->UI());
}

TEST(PluginFileMessages, ASecondThreadWaitsForTheTreeBeingBuilt) {
  Probe probe("testplugin");
  struct Build {
    std::atomic<bool> secondStarted{false};
    std::atomic<bool> finished{false};
    std::atomic<int> reentered{0};
    PluginFile* file = nullptr;
  } build;
  probe.SetHooks(
      nullptr,
      [](void* user, KavoHost* h, tagKavoAPI*, int message, int result) {
        auto* b = static_cast<Build*>(user);
        // A call to UI() made on the building thread returns a root at once instead of waiting on
        // itself, and reentered counts it.
        if (message == KAVO_MSG_QUERY_PROPERTIES) {
          // The plug-in's own callbacks reach the tree while it is built.
          if (h->pluginFile->UI()) ++b->reentered;
          while (!b->secondStarted.load()) std::this_thread::yield();
          for (int i = 0; i < 1000; ++i) std::this_thread::yield();
          // Set last, so the other thread can tell whether its UI() call returned before or after
          // the build ended.
          b->finished = true;
        }
        return result;
      },
      &build);
  auto file = probe.Load();
  bool finishedWhenSecondReturned = false;
  std::thread a([&] { file->Properties(); });
  std::thread second([&] {
    build.secondStarted = true;
    file->UI();
    // True here shows that UI() on this thread blocked until the query on thread a had finished.
    finishedWhenSecondReturned = build.finished.load();
  });
  a.join();
  second.join();
  EXPECT_TRUE(finishedWhenSecondReturned);
  EXPECT_EQ(build.reentered.load(), 1);
  EXPECT_EQ(probe.CallCountOf(KAVO_MSG_QUERY_PROPERTIES), 1);
}

TEST(PluginFileMessages, SetCurrentUINodeReplacesTheNodeTheCreatorsUse) {
  Probe probe("testplugin");
  auto file = probe.Load();
  const auto root = file->UI();
  // Null is accepted, and CurrentUINode reports back exactly what was set.
  file->SetCurrentUINode(nullptr);
  EXPECT_EQ(file->CurrentUINode(), nullptr);
  file->SetCurrentUINode(root);
  EXPECT_EQ(file->CurrentUINode(), root);
}

TEST(PluginFileMessages, ControlRecordsKeepWhatTheCreatorsRegister) {
  Probe probe("testplugin");
  auto file = probe.Load();
  file->RegisterScaleBasedProperty("radius");
  file->RegisterScaleBasedProperty("radius");
  // Registration keeps duplicates and their order.
  EXPECT_EQ(file->ScaleBasedProperties(), (std::vector<std::string>{"radius", "radius"}));
  EXPECT_TRUE(file->IsScaleBasedProperty("radius"));
  // Lookup compares exactly, so case and a trailing space both matter.
  EXPECT_FALSE(file->IsScaleBasedProperty("Radius"));
  EXPECT_FALSE(file->IsScaleBasedProperty("radius "));

  // Static storage keeps the registered pointer valid for the file's lifetime; the list hands back
  // const char* entries.
  static const char kPicker[] = "parent";
  file->RegisterParentingChainLayerPicker(kPicker);
  ASSERT_EQ(file->ParentingChainLayerPickers().size(), 1u);
  EXPECT_STREQ(file->ParentingChainLayerPickers()[0], kPicker);

  // The attachment starts empty, and passing null clears it back to an empty string.
  EXPECT_EQ(file->GetControlLayerAttachement(), "");
  file->AttacheCustomViewerControlToLayerPicker("target");
  EXPECT_EQ(file->GetControlLayerAttachement(), "target");
  file->AttacheCustomViewerControlToLayerPicker(nullptr);
  EXPECT_EQ(file->GetControlLayerAttachement(), "");
}

}  // namespace
