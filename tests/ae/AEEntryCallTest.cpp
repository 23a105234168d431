// Entry calls of an After Effects-style plug-in file: the set-ups, the input
// record, global data, nesting on one thread, two threads, exceptions.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "AE_Effect.h"
#include "ae/plugin/AEPluginFile.h"
#include "sdk/kavo/KavoConstants.h"
#include "siblings/project/properties/PropertyManager.h"
#include "tests/ae/AERenderFixture.h"
#include "tests/ae/AETestSupport.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::pendrel::AEPluginFile;
using pendrel::test::AERenderFixture;
using pendrel::test::AETestPlugin;
using pendrel::test::CopyAETestPlugin;
using pendrel::test::ReadLines;
using pendrel::test::ScopedEnv;
using pendrel::test::TempDir;
using pendrel::test::WidePath;

using ProbeHook = void (*)(void*, PF_Cmd, PF_InData*);
using Hook = std::function<void(PF_Cmd, PF_InData*)>;

void CallHook(void* context, PF_Cmd cmd, PF_InData* in) { (*static_cast<Hook*>(context))(cmd, in); }

// A probe of its own (a copy, so its global state is this test's), logging
// to a file of its own.
class ProbeFixture {
 public:
  explicit ProbeFixture(const char* plugin = "probe")
      : log_(dir_.File("log")),
        logEnv_("PENDREL_AE_PROBE_LOG", log_.c_str()),
        path_(CopyAETestPlugin(plugin, dir_.File("probe.aex"))),
        file_(std::make_unique<AEPluginFile>(WidePath(path_), nullptr)) {}

  AEPluginFile& File() { return *file_; }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Log() const { return ReadLines(log_); }
  void Destroy() { file_.reset(); }
  // Runs `hook` on every command while the library is loaded.
  void SetHook(Hook hook) {
    hook_ = std::move(hook);
    void* handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto set = reinterpret_cast<void (*)(ProbeHook, void*)>(dlsym(handle, "ProbeSetHook"));
    ASSERT_NE(set, nullptr);
    set(hook_ ? &CallHook : nullptr, &hook_);
    dlclose(handle);
  }
  // One command by the callers' protocol, without an instance.
  PF_Err Send(PF_Cmd cmd, void* extra = nullptr) {
    PF_InData in;
    std::memset(&in, 0, sizeof in);
    file_->BuildInteractCallbacks(in);
    PF_OutData out;
    std::memset(&out, 0, sizeof out);
    in.global_data = file_->GlobalData();
    return file_->CallEntryPoint(cmd, &in, &out, nullptr, nullptr, extra);
  }

 private:
  TempDir dir_;
  std::string log_;
  ScopedEnv logEnv_;
  std::string path_;
  // Before the file: the set-down of the file's destruction may still call it.
  Hook hook_;
  std::unique_ptr<AEPluginFile> file_;
};

TEST(AEEntryCall, SetupsInOrderWithTheHostsValues) {
  ProbeFixture probe;
  testing::internal::CaptureStdout();
  const auto& properties = probe.File().Properties();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Plugin: net.pendrel.test.aeprobe\n");
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(probe.File().NumberOfParams(), 1) << "the input layer";
  probe.File().Properties();  // once only
  probe.File().UI();
  std::vector<std::string> log = probe.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "cmd=1 num_params=0 version=13.1 appl=46585443 serial=80000000 cpu=3 global=none output=null");
  // Parameter set-up counts the input layer; add_param refuses an index
  // past the next free one (516), copy refuses null worlds (513), the broker
  // serves the application suite.
  EXPECT_EQ(log[1],
            "cmd=4 num_params=1 version=13.1 appl=46585443 serial=80000000 cpu=3 global=ours add_param=516 "
            "acquire=00000000 suite=set copy=513 equal=10 output=null");

  EXPECT_EQ(probe.Send(PF_Cmd_ABOUT), PF_Err_NONE);
  probe.Destroy();
  log = probe.Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].rfind("cmd=0 num_params=1 ", 0), 0u) << log[2];
  // Set-down: the global data of the set-up, and no parameters.
  EXPECT_EQ(log[3].rfind("cmd=3 num_params=0 version=13.1 appl=46585443 serial=80000000 cpu=3 global=ours", 0), 0u)
      << log[3];
}

TEST(AEEntryCall, WithoutTheEntrySymbolEverythingAnswers512) {
  ProbeFixture probe("noentry");
  testing::internal::CaptureStdout();
  const auto& properties = probe.File().Properties();
  for (PF_Cmd cmd : {PF_Cmd_ABOUT, PF_Cmd_GLOBAL_SETUP, PF_Cmd_SMART_RENDER, PF_Cmd_GLOBAL_SETDOWN})
    EXPECT_EQ(probe.Send(cmd), PF_Err_INTERNAL_STRUCT_DAMAGED) << cmd;
  // Said once, however often it is asked for.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Plugin error: net.pendrel.test.aenoentry: no function MissingMain in " + probe.Path() + "\n");
  ASSERT_NE(properties, nullptr);
  EXPECT_TRUE(properties->PropertyNames().empty());
  EXPECT_FALSE(probe.File().HasEntryPoint());
  EXPECT_EQ(probe.File().NumberOfParams(), 0);
  probe.Destroy();
  EXPECT_TRUE(probe.Log().empty());
}

// A global set-up that fails, or an entry function the library lacks, is
// said once; the effect then gets no command at all (not even the global
// set-down: its global data came from a set-up that failed) and each render
// shows its source and fails without a call.
TEST(AEEntryCall, AFailedGlobalSetupOrAMissingEntryFunctionIsSaidOnceAndEndsTheCalls) {
  struct Case {
    const char* plugin;
    const char* answer;  // the global set-up's, null: 0
    const char* said;    // after "Plugin error: MATCH: ", null: nothing
  } cases[] = {
      {"ae_depth32", nullptr, nullptr},
      {"ae_depth32", "4", "global set-up answered 4"},  // PF_Err_OUT_OF_MEMORY
      {"ae_depth32", "12345", "global set-up answered 12345"},
      {"ae_depth_noentry", nullptr, "no function MissingMain in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " " + (c.answer ? c.answer : "0"));
    ScopedEnv answer("PENDREL_AE_SETUP_ANSWER", c.answer);
    testing::internal::CaptureStdout();
    AERenderFixture f(c.plugin);
    f.Effect().SetupInstance(&f.Instance());
    const int first = f.Render(0, 0, 10);
    const int second = f.Render(40, 1, 10);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string match = std::string("net.pendrel.test.") + c.plugin;
    f.File().Unload();
    const std::vector<std::string> withUnload = f.Log();
    if (c.said == nullptr) {
      EXPECT_EQ(first, 0);
      EXPECT_EQ(second, 0);
      EXPECT_EQ(printed.find("Plugin error"), std::string::npos) << printed;
      ASSERT_FALSE(withUnload.empty());
      EXPECT_EQ(withUnload.front(), "cmd=1");
      EXPECT_EQ(std::count(withUnload.begin(), withUnload.end(), "cmd=24"), 2) << "two smart renders";
      EXPECT_EQ(withUnload.back(), "cmd=3") << "the set-down";
      continue;
    }
    EXPECT_EQ(first, KAVO_ERR_DRAW_FAILED);
    EXPECT_EQ(second, KAVO_ERR_DRAW_FAILED);
    EXPECT_LE(f.OutputDifference(), 0.5f / 255.0f) << "the source shown";
    // One line, and no render failure of the effect's own.
    const std::string line = "Plugin error: " + match + ": " + c.said;
    const size_t at = printed.find(line);
    ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find("Plugin error", at + 1), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Plugin: "), std::string::npos) << "no parameter set-up: " << printed;
    if (std::string(c.plugin) == "ae_depth_noentry") {
      EXPECT_NE(printed.find("/ae_depth_noentry.aex\n", at), std::string::npos) << "the file named: " << printed;
      EXPECT_TRUE(withUnload.empty()) << "no code ran";
    } else {
      EXPECT_EQ(withUnload, std::vector<std::string>{"cmd=1"}) << "nothing after the failed set-up";
    }
    EXPECT_EQ(f.File().GlobalData(), nullptr) << "the failed set-up's global data is not kept";
    EXPECT_TRUE(f.File().IsRefused());
    EXPECT_FALSE(f.File().HasEntryPoint());
  }
}

TEST(AEEntryCall, NestingOnOneThread) {
  ProbeFixture probe;
  probe.File().EnsurePluginSetup();
  std::vector<std::string> seen;
  PF_Err nestedResults[2] = {-1, -1};
  bool currentRight = false;
  PF_InData* outer = nullptr;
  probe.SetHook([&](PF_Cmd cmd, PF_InData* in) {
    seen.push_back(std::to_string(cmd));
    if (cmd == PF_Cmd_SMART_RENDER) {
      outer = in;
      EXPECT_EQ(AEPluginFile::GetCurrentInData(), in);
      nestedResults[0] = probe.Send(PF_Cmd_ARBITRARY_CALLBACK);
      nestedResults[1] = probe.Send(PF_Cmd_USER_CHANGED_PARAM);
      EXPECT_EQ(AEPluginFile::GetCurrentInData(), in) << "the outer call again";
    } else if (cmd == PF_Cmd_ARBITRARY_CALLBACK) {
      currentRight = AEPluginFile::GetCurrentInData() == in && in != outer;
    }
  });
  EXPECT_EQ(AEPluginFile::GetCurrentInData(), nullptr);
  EXPECT_EQ(probe.Send(PF_Cmd_SMART_RENDER), PF_Err_NONE);
  EXPECT_EQ(AEPluginFile::GetCurrentInData(), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"24", "22"})) << "USER_CHANGED_PARAM nested must not arrive";
  EXPECT_EQ(nestedResults[0], PF_Err_NONE);
  EXPECT_EQ(nestedResults[1], PF_Err_NONE) << "a refused nested call reports 0";
  EXPECT_TRUE(currentRight) << "innermost record inside the nested call";

  // A draw event may nest, other events may not.
  seen.clear();
  struct {
    void* contextH;
    PF_EventType e_type;
  } draw{nullptr, PF_Event_DRAW}, click{nullptr, PF_Event_DO_CLICK};
  probe.SetHook([&](PF_Cmd cmd, PF_InData*) {
    seen.push_back(std::to_string(cmd));
    if (cmd == PF_Cmd_DO_DIALOG) {
      probe.Send(PF_Cmd_EVENT, &draw);
      probe.Send(PF_Cmd_EVENT, &click);
    }
  });
  probe.Send(PF_Cmd_DO_DIALOG);
  EXPECT_EQ(seen, (std::vector<std::string>{"9", "15"}));
  // Not nested, a click arrives.
  probe.Send(PF_Cmd_EVENT, &click);
  EXPECT_EQ(seen.back(), "15");
  EXPECT_EQ(seen.size(), 3u);
  probe.SetHook(nullptr);
}

TEST(AEEntryCall, AnExceptionIsCaughtAndLogged) {
  ProbeFixture probe;
  probe.File().EnsurePluginSetup();
  probe.SetHook([](PF_Cmd cmd, PF_InData*) {
    if (cmd == PF_Cmd_DO_DIALOG) throw std::runtime_error("plug-in failure");
  });
  testing::internal::CaptureStdout();
  EXPECT_EQ(probe.Send(PF_Cmd_DO_DIALOG), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Plugin exception: net.pendrel.test.aeprobe\n");
  EXPECT_EQ(AEPluginFile::GetCurrentInData(), nullptr);
  // The depth went back: a later call reaches the plug-in.
  int calls = 0;
  probe.SetHook([&](PF_Cmd, PF_InData*) { ++calls; });
  EXPECT_EQ(probe.Send(PF_Cmd_USER_CHANGED_PARAM), PF_Err_NONE);
  EXPECT_EQ(calls, 1);
  probe.SetHook(nullptr);
}

TEST(AEEntryCall, TwoThreadsSetUpOnceAndNeverRefuseEachOther) {
  ProbeFixture probe;
  testing::internal::CaptureStdout();
  std::thread a([&] { probe.File().EnsurePluginSetup(); });
  std::thread b([&] { probe.File().EnsurePluginSetup(); });
  a.join();
  b.join();
  testing::internal::GetCapturedStdout();
  std::vector<std::string> log = probe.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("cmd=1 ", 0), 0u);
  EXPECT_EQ(log[1].rfind("cmd=4 ", 0), 0u);

  // A call running on one thread does not make another thread's call nested.
  std::vector<std::string> seen;
  std::mutex seenMutex;
  probe.SetHook([&](PF_Cmd cmd, PF_InData*) {
    {
      std::lock_guard<std::mutex> lock(seenMutex);
      seen.push_back(std::to_string(cmd));
    }
    if (cmd == PF_Cmd_DO_DIALOG) {
      std::thread other([&] { probe.Send(PF_Cmd_USER_CHANGED_PARAM); });
      other.join();
    }
  });
  probe.Send(PF_Cmd_DO_DIALOG);
  EXPECT_EQ(seen, (std::vector<std::string>{"9", "13"}));
  probe.SetHook(nullptr);
}

}  // namespace
