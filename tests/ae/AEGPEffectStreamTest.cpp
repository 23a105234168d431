// The Effect and Dynamic Stream suites: a layer's effects, their flags and
// keys, generic calls into the probe plug-in, and hiding its parameters.
#include <gtest/gtest.h>

#include <cstring>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPEffectSuite.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/PFProg.h"
#include "siblings/project/plugins/Curves2DPlugin.h"
#include "siblings/project/plugins/EditLink.h"
#include "tests/ae/AERenderFixture.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;

// The probe's instance in one plug-in call, and two more effects on its
// layer: a native one and a disabled copy of the probe.
class EffectSuiteCall {
 public:
  // The probe's instance, a native effect and a disabled copy of the probe go on the fixture's
  // layer at indices 0, 1 and 2.
  EffectSuiteCall() : f("ae_aegp_probe", 25.0, GL_RGBA8, "PENDREL_AE_AEGP_PROBE_LOG") {
    // Gives the call the manager and plug-in file, which the effect functions use for keys and
    // generic calls.
    prog.manager = &f.Manager();
    prog.file = &f.File();
    // The instance belongs to the fixture, so this shared pointer never deletes it.
    probe = std::shared_ptr<project::EffectInstance>(&f.Instance(), [](project::EffectInstance*) {});
    // Handles are kept per object ID: each effect has its own.
    native = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                       zytl::ZyID::FromString("00000000-0000-0000-0000-00000000e001"),
                                                       project::Curves2DPlugin::Create(nullptr, 0), &f.Manager(),
                                                       f.Layer()->ID(), f.Composition()->ID(), nullptr);
    disabled = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                         zytl::ZyID::FromString("00000000-0000-0000-0000-00000000e002"),
                                                         f.EffectPointer(), &f.Manager(), f.Layer()->ID(),
                                                         f.Composition()->ID(), nullptr);
    // Its flags then read 0, where the two enabled effects read 1.
    disabled->SetEnabled(false);
    for (const auto& e : {probe, native, disabled}) f.Layer()->AddEffect(e);
  }

  AEGP_LayerH Layer() {
    return reinterpret_cast<AEGP_LayerH>(
        static_cast<ae::AEHandle*>(prog.handleManager->LayerHandleFor(f.TheProject(), f.Layer())));
  }
  // An effect handle for this call's manager; each effect object gets its own handle.
  AEGP_EffectRefH Effect(const std::shared_ptr<project::EffectInstance>& e) {
    return reinterpret_cast<AEGP_EffectRefH>(
        static_cast<ae::AEHandle*>(prog.handleManager->EffectInstanceHandleFor(f.TheProject(), e)));
  }

  pendrel::test::AERenderFixture f;
  ae::PFProg prog{PF_Cmd_COMPLETELY_GENERAL, nullptr, nullptr, &f.Instance()};
  // Kept alive by the call so the handles to them stay live.
  std::shared_ptr<project::EffectInstance> probe, native, disabled;
};

TEST(AEGPEffectSuite, EffectsOfALayerByIndexWithTheirFlags) {
  EffectSuiteCall call;
  A_long count = -1;
  EXPECT_EQ(ae::AEGP_GetLayerNumEffects(call.Layer(), &count), 0);
  EXPECT_EQ(count, 3);
  // One below and one past the three effects; both answer 3 and leave the sentinel output
  // untouched.
  for (A_long index : {-1, 3}) {
    AEGP_EffectRefH effect = reinterpret_cast<AEGP_EffectRefH>(0x1);
    EXPECT_EQ(ae::AEGP_GetLayerEffectByIndex(0, call.Layer(), index, &effect), 3) << index;
    EXPECT_EQ(effect, reinterpret_cast<AEGP_EffectRefH>(0x1));
  }
  const A_long expected[] = {1, 1, 0};
  for (A_long index = 0; index < 3; ++index) {
    AEGP_EffectRefH effect = nullptr;
    A_long flags = -1;
    ASSERT_EQ(ae::AEGP_GetLayerEffectByIndex(0, call.Layer(), index, &effect), 0);
    EXPECT_EQ(ae::AEGP_GetEffectFlags(effect, &flags), 0);
    EXPECT_EQ(flags, expected[index]) << index;
  }
  // Gone effects and layers answer 3.
  AEGP_EffectRefH goneEffect = nullptr;
  {
    // Its only owner dies at the end of this block, so goneEffect names an effect that no longer
    // exists.
    auto gone = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                          zytl::ZyID::FromString("00000000-0000-0000-0000-00000000e003"),
                                                          call.f.EffectPointer(), &call.f.Manager(), zytl::ZyID(),
                                                          zytl::ZyID(), nullptr);
    goneEffect = call.Effect(gone);
  }
  A_long flags = -1, key = -1;
  EXPECT_EQ(ae::AEGP_GetEffectFlags(goneEffect, &flags), 3);
  EXPECT_EQ(ae::AEGP_GetInstalledKeyFromLayerEffect(goneEffect, &key), 3);
  EXPECT_EQ(ae::AEGP_EffectCallGeneric(0, goneEffect, nullptr, PF_Cmd_COMPLETELY_GENERAL, nullptr), 3);
  // The refused flags call did not write.
  EXPECT_EQ(flags, -1);
  // An effect the manager has no key for (the probe copy is not installed).
  EXPECT_EQ(ae::AEGP_GetInstalledKeyFromLayerEffect(call.Effect(call.probe), &key), 1);
  EXPECT_EQ(key, -1);
}

TEST(AEGPEffectSuite, GenericCallReachesAfterEffectsEffectsOnly) {
  EffectSuiteCall call;
  // Only this test's plug-in calls are then in the log.
  call.f.ClearLog();
  const A_Time time{0, 25600};
  // The probe runs the requests its extra pointer carries.
  char requests[] = "matchname 4242";
  EXPECT_EQ(ae::AEGP_EffectCallGeneric(0, call.Effect(call.probe), &time, PF_Cmd_COMPLETELY_GENERAL, requests), 0);
  // An unknown key answers 1 and leaves the buffer as it was.
  EXPECT_EQ(call.f.Log(), std::vector<std::string>{"matchname 4242 err=1 length=60 name=" + std::string(60, 'x')});
  call.f.ClearLog();
  // The native effect is not an After Effects plug-in: the call answers 1 and the probe logs
  // nothing.
  EXPECT_EQ(ae::AEGP_EffectCallGeneric(0, call.Effect(call.native), &time, PF_Cmd_COMPLETELY_GENERAL, requests), 1);
  EXPECT_TRUE(call.f.Log().empty());
}

TEST(AEGPEffectSuite, MatchNamesAreCutAt47Bytes) {
  for (const auto& [rdn, expected] : {std::pair<std::string, std::string>{std::string(60, 'm'), std::string(47, 'm')},
                                      {"com.example.Short", "com.example.Short"},
                                      {std::string(47, 'e'), std::string(47, 'e')},
                                      {"", ""}}) {
    char buffer[64];
    // Filled with 'x' so the bytes past the copy show how much was written.
    std::memset(buffer, 'x', sizeof buffer);
    ae::CopyEffectMatchName(rdn, buffer);
    EXPECT_EQ(std::string(buffer), expected);
    // The byte after the terminator is still 'x': exactly the cut name plus one terminator was
    // written; 60 bytes in give 47 out.
    EXPECT_EQ(buffer[expected.size() + 1], 'x');
  }
}

TEST(AEGPDynamicStreamSuite, HidingAParameterRoundTrips) {
  EffectSuiteCall call;
  AEGP_StreamRefH stream = nullptr;
  // A stream for the probe instance's parameter at index 1, through this call's reference.
  ASSERT_EQ(ae::AEGP_GetNewEffectStreamByIndex(0, call.prog.Ref(), 1, &stream), 0);
  A_long flags = -1;
  const std::vector<std::tuple<A_long, A_Boolean, A_long>> steps = {
      {2, 1, 2}, {1, 0, 2}, {2, 0, 0}, {16, 1, 2}, {1, 1, 2}, {16, 0, 0}, {4, 1, 0}};
  for (const auto& [flag, set, after] : steps) {
    SCOPED_TRACE(std::to_string(flag) + " " + std::to_string(set));
    EXPECT_EQ(ae::AEGP_SetDynamicStreamFlag(stream, flag, 0, set), 0);
    EXPECT_EQ(ae::AEGP_GetDynamicStreamFlags(stream, &flags), 0);
    EXPECT_EQ(flags, after);
  }
  EXPECT_EQ(ae::AEGP_DisposeStream(stream), 0);
  // Version 1 has no setter: its slot answers 13.
  const void* v1 = nullptr;
  ASSERT_EQ(ae::AcquireSuite(kAEGPDynamicStreamSuite, 1, &v1), 0);
  using SetFlag = A_Err (*)(AEGP_StreamRefH, A_long, A_Boolean, A_Boolean);
  SetFlag slot6;
  // Slot 6 of version 1 sits five pointers into the table.
  std::memcpy(&slot6, static_cast<const char*>(v1) + 5 * sizeof(void*), sizeof slot6);
  EXPECT_EQ(slot6(nullptr, 2, 0, 1), 13);
}

TEST(AEGPDynamicStreamSuite, LinkedInstancesAskTheApplication) {
  EffectSuiteCall call;
  project::EditLink link{true};
  call.f.Instance().SetEditLink(&link);
  AEGP_StreamRefH stream = nullptr;
  ASSERT_EQ(ae::AEGP_GetNewEffectStreamByIndex(0, call.prog.Ref(), 1, &stream), 0);
  A_long flags = -1;
  // With the instance linked, the setter also passes the change to the application.
  EXPECT_EQ(ae::AEGP_SetDynamicStreamFlag(stream, 2, 1, 1), 0);
  EXPECT_EQ(ae::AEGP_GetDynamicStreamFlags(stream, &flags), 0);
  EXPECT_EQ(flags, 2);
  const std::vector<std::string> calls = call.f.Callbacks().Calls();
  // The application hears that parameter 1 was hidden; the second argument is logged as 0.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetPropertyState(1, 0)"), calls.end());
  ae::AEGP_DisposeStream(stream);
  // The link is a local declared after call, so it is destroyed first; clearing the pointer keeps
  // the instance from holding a dangling link while call is torn down.
  call.f.Instance().SetEditLink(nullptr);
}

}  // namespace
