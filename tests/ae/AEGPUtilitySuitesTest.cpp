// The Utility, Memory, PF Interface and Project suites: fixed answers
// through the published tables, and the answers that need the calling
// effect through the probe plug-in's requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AE_GeneralPlug.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/AEGPUtilitySuites.h"
#include "ae/host/SuiteFillers.h"
#include "ae/memory/AEMemoryManager.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/project/Project.h"
#include "tests/ae/AERenderFixture.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;

using UtilRegisterFn = A_Err (*)(void*, const A_char*, AEGP_PluginID*);
using UtilScriptFn = A_Err (*)(AEGP_PluginID, const A_char*, A_Boolean, void**, void**);
using UtilConvertFn = A_Err (*)(PF_ProgPtr, A_long, A_u_long, A_Time*);
using UtilProjectNameFn = A_Err (*)(void*, A_char*);

// Acquires the suite's table and returns the function in a slot counted from 1. ASSERT macros
// cannot be used in a function that returns a value, so a failed acquire is only recorded.
template <typename Fn>
Fn UtilSlot(const char* suite, int32_t version, int slot) {
  const void* table = nullptr;
  EXPECT_EQ(ae::AcquireSuite(suite, version, &table), 0);
  return reinterpret_cast<Fn>(static_cast<void* const*>(table)[slot - 1]);
}

TEST(AEGPUtilitySuite, RegistrationIdsAreConsecutiveAndDistinctAcrossThreads) {
  // The same function in every version's table.
  const auto reg = UtilSlot<UtilRegisterFn>(kAEGPUtilitySuite, 13, 10);
  EXPECT_EQ(reg, (UtilSlot<UtilRegisterFn>(kAEGPUtilitySuite, 10, 9)));
  EXPECT_EQ(reg, (UtilSlot<UtilRegisterFn>(kAEGPUtilitySuite, 3, 8)));
  AEGP_PluginID first = 0, second = 0, third = 0;
  ASSERT_EQ(reg(nullptr, "a", &first), A_Err_NONE);
  // Only the first call's result is checked; the ids of the next two show the counting.
  reg(nullptr, "b", &second);
  reg(nullptr, "c", &third);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, first + 2);

  std::vector<std::vector<AEGP_PluginID>> ids(8);
  std::vector<std::thread> threads;
  for (auto& mine : ids) {
    // Each thread fills its own vector, so the vectors need no lock; only reg is shared.
    threads.emplace_back([&mine, reg] {
      for (int i = 0; i < 200; ++i) {
        AEGP_PluginID id = 0;
        reg(nullptr, nullptr, &id);
        mine.push_back(id);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<AEGP_PluginID> all;
  for (const auto& mine : ids) all.insert(mine.begin(), mine.end());
  // 8 threads of 200 calls give 1600 ids, which are all distinct only if no id was handed out
  // twice.
  EXPECT_EQ(all.size(), 8u * 200u);
}

struct UtilScriptCase {
  const char* what;
  std::string script;
  A_Err expected;
};

TEST(AEGPUtilitySuite, OnlyTheTwoCameraScriptsAreAccepted) {
  const std::string full = ae::CameraScript();
  ASSERT_EQ(full.size(), 790u);
  std::string joined = full;
  // Removes the second line feed, joining the script's second and third lines. This is the one
  // other accepted form, one byte shorter.
  joined.erase(joined.find('\n', joined.find('\n') + 1), 1);
  ASSERT_EQ(joined.size(), 789u);
  const UtilScriptCase cases[] = {
      {"exact", full, A_Err_NONE},
      {"second form", joined, A_Err_NONE},
      {"trailing space", full + " ", ae::kAEGPNotImplemented},
      {"one line short", full.substr(0, full.size() - 6), ae::kAEGPNotImplemented},
      {"empty", "", ae::kAEGPNotImplemented},
  };
  // The script runner is slot 29 in version 13 and slot 28 in version 10; both must answer alike.
  const auto run13 = UtilSlot<UtilScriptFn>(kAEGPUtilitySuite, 13, 29);
  const auto run10 = UtilSlot<UtilScriptFn>(kAEGPUtilitySuite, 10, 28);
  for (const UtilScriptCase& c : cases) {
    for (UtilScriptFn run : {run13, run10}) {
      // Each out pointer starts at its own address, so a call that leaves it untouched fails the
      // check. Accepted or not, both must come back null.
      void* result = &result;
      void* error = &error;
      EXPECT_EQ(run(1, c.script.c_str(), 0, &result, &error), c.expected) << c.what;
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(error, nullptr);
    }
  }
}

TEST(AEGPUtilitySuite, EffectTimePassesThroughAndNoManagerGivesNoName) {
  A_Time t{};
  // The PF Interface time conversion keeps value 5 and scale 30 as they are.
  EXPECT_EQ(UtilSlot<UtilConvertFn>(kAEGPPFInterfaceSuite, 1, 3)(nullptr, 5, 30, &t), A_Err_NONE);
  EXPECT_EQ(t.value, 5);
  EXPECT_EQ(t.scale, 30u);
  // Outside any plug-in call there is no manager to ask.
  char name[48];
  // Filled with x so the test sees that the failing call still writes an empty string.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(UtilSlot<UtilProjectNameFn>(kAEGPProjSuite, 9, 3)(nullptr, name), A_Err_GENERIC);
  EXPECT_EQ(name[0], '\0');
}

TEST(AEGPMemorySuite, HandlesOverTheHandleStore) {
  using NewFn = A_Err (*)(AEGP_PluginID, const A_char*, A_u_long, A_long, void**);
  using LockFn = A_Err (*)(void*, void**);
  using SizeFn = A_Err (*)(void*, A_u_long*);
  using FreeFn = A_Err (*)(void*);
  // The store lives while someone holds it, as the plug-in manager does.
  const auto store = ae::AEMemoryManagerInstance();
  void* handle = nullptr;
  // A 16-byte handle from slot 1; slot 3 locks it, slot 5 gives its size and slot 2 disposes of
  // it.
  ASSERT_EQ(UtilSlot<NewFn>(kAEGPMemorySuite, 1, 1)(1, "what", 16, 1, &handle), A_Err_NONE);
  void* block = nullptr;
  ASSERT_EQ(UtilSlot<LockFn>(kAEGPMemorySuite, 1, 3)(handle, &block), A_Err_NONE);
  ASSERT_NE(block, nullptr);
  // The handle reads as a pointer to its block, and the block's last byte is 0.
  EXPECT_EQ(*static_cast<void**>(handle), block);
  EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0);
  A_u_long size = 0;
  UtilSlot<SizeFn>(kAEGPMemorySuite, 1, 5)(handle, &size);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(UtilSlot<FreeFn>(kAEGPMemorySuite, 1, 4)(handle), A_Err_NONE);
  EXPECT_EQ(UtilSlot<FreeFn>(kAEGPMemorySuite, 1, 2)(handle), A_Err_NONE);
  // After slot 4 and slot 2, the size of the freed handle reads 0.
  UtilSlot<SizeFn>(kAEGPMemorySuite, 1, 5)(handle, &size);
  EXPECT_EQ(size, 0u);
}

// The probe on the fixture's first layer in a 30 fps composition of 100 x 50.
class UtilProbe {
 public:
  UtilProbe() : f("ae_aegp_probe", 30.0, GL_RGBA8, "PENDREL_AE_AEGP_PROBE_LOG") {}
  std::string Run(const std::string& request) {
    f.ClearLog();
    // Time 0 at a scale of 30720, which is 1024 ticks per frame at 30 fps.
    const A_Time time{0, 30720};
    f.File().EffectCallGeneric(&f.Instance(), &time, PF_Cmd_COMPLETELY_GENERAL, const_cast<char*>(request.c_str()));
    const std::vector<std::string> log = f.Log();
    // A wrong number of log lines shows as "lines: N" in the failed comparison rather than as one
    // of the lines.
    return log.size() == 1 ? log[0] : "lines: " + std::to_string(log.size());
  }
  pendrel::test::AERenderFixture f;
};

TEST(AEGPUtilitySuite, UndoGroupsReachTheApplication) {
  UtilProbe probe;
  EXPECT_EQ(probe.Run("undo Gain"), "undo start=0 end=0");
  std::vector<std::string> calls = probe.f.Callbacks().Calls();
  // PluginsLoaded() is dropped so that only the undo group's calls are compared.
  calls.erase(std::remove(calls.begin(), calls.end(), "PluginsLoaded()"), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"BeginTransaction(Gain)", "EndTransaction()"}));
}

TEST(AEGPPFInterfaceSuite, CameraOfTheEffectsComposition) {
  UtilProbe probe;
  EXPECT_EQ(probe.Run("cammatrix 0 30720"),
            "cammatrix err=0 row3 960 540 -2666.6000976562 1 diag 1 1 1 distance=2666.6000976562 size=100x50");
  // 1024/30720 is frame 1; with no camera layer there is no camera, so the id is 0.
  EXPECT_EQ(probe.Run("camera 1024 30720"), "camera err=0 id=0");
  // Frame 1 and later: the camera is active.
  probe.f.Composition()->AddLayer(project::CameraLayer::Create(L"Camera", 1, 250));
  // The camera layer starts at frame 1. At 1023 ticks, just before it, there is still none; at
  // 1024 its id is 2.
  EXPECT_EQ(probe.Run("camera 1023 30720"), "camera err=0 id=0");
  EXPECT_EQ(probe.Run("camera 1024 30720"), "camera err=0 id=2");
  const std::string withCamera = probe.Run("cammatrix 1024 30720");
  EXPECT_EQ(withCamera.rfind("cammatrix err=0 row3 ", 0), 0u) << withCamera;
  // With the camera, the third row no longer holds the default -2666.6, yet the size stays the
  // composition's.
  EXPECT_EQ(withCamera.find("-2666.6000976562"), std::string::npos) << withCamera;
  EXPECT_NE(withCamera.find("size=100x50"), std::string::npos) << withCamera;
  // A time without a scale is refused before anything is written.
  EXPECT_EQ(probe.Run("cammatrix 1024 0"),
            "cammatrix err=3 row3 0 0 0 0 diag 0 0 0 distance=-1 size=-1x-1");
}

TEST(AEGPProjSuite, ProjectNameIsCutTo47Bytes) {
  UtilProbe probe;
  // The fixture's project name gives length 6.
  EXPECT_EQ(probe.Run("projname"), "projname err=0 length=6 after=x");
  // The same composition in a project of a 60-byte name.
  auto named = std::make_shared<project::Project>(std::wstring(60, L'n'));
  // The new project holds the same assets, so the effect's composition is still found once this
  // project is the current UI and render project.
  for (const auto& asset : probe.f.TheProject()->Assets().Assets()) named->Assets().Add(asset);
  probe.f.Manager().SetCurrentUIProject(named);
  probe.f.Manager().SetCurrentRenderProject(named, false);
  // The 60-byte name comes back cut to 47 bytes.
  EXPECT_EQ(probe.Run("projname"), "projname err=0 length=47 after=x");
}

}  // namespace
