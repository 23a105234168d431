// A plug-in built apart from the engine, given the manager's host through its
// setHost, fetches the suites and reads what the host is.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/manager/PluginManager.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofxCore.h"
#include "platform/text/Utf.h"
#include "tests/ofx/support/TestBundles.h"

namespace kavo::pendrel {
namespace {

using ofxtest::BundleLibrary;
using ofxtest::FixtureLog;
using ofxtest::TestBundleBinary;

// Drives a plug-in built apart from the engine against a live PluginManager's global host, and
// checks what that plug-in could fetch and read through the key/value log it writes. The manager
// is created and left to finish its load pass first. Then the bundle is opened, its
// OfxGetPlugin(0) record is taken, and setHost is given the manager's one host record; after that
// the log holds what the plug-in found. A second test checks that the values passed to Create
// reach the manager's services and the host properties. PointerText prints an address with %p so
// expected strings match what the plug-in logged for the same pointer.
std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

TEST(GlobalHostProbe, PluginFetchesSuitesAndReadsTheManagersHost) {
  // Beyond Latin-1 and beyond the 16-bit plane.
  const std::wstring hostName = L"Kelvro \u00dcbung \u65e5\u672c \U0001F3AC";
  // The host name goes in as wide text, but OfxPropLabel is compared as the plug-in logs it, so
  // the expected label is this UTF-8 conversion of the same name.
  const std::string label = kavo::platform::WideToUtf8(hostName);
  // Only the addresses of these two ints are used, as window handles; their values are never read.
  int firstWindow = 0;
  int secondWindow = 0;
  // Going by the second test, the two flags set plug-in logging off and background mode on
  // (IsBackground reads 1 below), and &firstWindow becomes OfxPropHostOSHandle.
  std::shared_ptr<PluginManager> manager =
      PluginManager::Create(nullptr, L"/nonexistent", L"", hostName, 2000, nullptr, 0, PluginManager::LogNothing,
                            false, true, &firstWindow);
  // Lets the manager's load pass finish before its host is touched.
  manager->WaitOnPluginLoad();

  const std::string binary = TestBundleBinary("probe");
  BundleLibrary library(binary);
  // Looks up the bundle's entry point and asks for plug-in index 0.
  OfxPlugin* plugin = library.Symbol<OfxPlugin* (*)(int)>("OfxGetPlugin")(0);
  ASSERT_NE(plugin, nullptr);
  ASSERT_NE(plugin->setHost, nullptr);
  const FixtureLog log(binary);
  // Drops whatever an earlier run left in the log, so every key read below comes from this run.
  log.Clear();

  OfxHost* host = manager->GetOFXHost().Host();
  // Two calls give the same pointer, so the record handed to setHost stays valid for later plug-in
  // calls.
  EXPECT_EQ(host, manager->GetOFXHost().Host()) << "one record for the manager's life";
  plugin->setHost(host);
  std::map<std::string, std::string> seen = log.Values();
  // The plug-in does its fetching and reading inside setHost, so the log is complete here; the
  // ASSERT stops the test if setHost never reported a host.
  ASSERT_EQ(seen["setHost"], "host") << log.Text();

  for (const char* served :
       {"OfxPropertySuite 1", "OfxParameterSuite 1", "OfxTimeLineSuite 1", "OfxProgressSuite 1",
        "OfxImageEffectSuite 1", "OfxMultiThreadSuite 1", "OfxMessageSuite 1", "OfxMessageSuite 2",
        "OfxMemorySuite 1", "OfxInteractSuite 1", "OfxImageEffectOpenGLRenderSuite 1", "OfxKelvro3DSuite 1"}) {
    // std::map operator[] yields an empty string for a key the plug-in never logged, so a missing
    // fetch fails with a readable difference instead of throwing.
    EXPECT_EQ(seen[std::string("suite ") + served], "found") << served;
  }
  for (const char* refused : {"OfxMessageSuite 3", "OfxPropertySuite 2", "OfxParametricParameterSuite 1",
                              "NoSuchSuite 1", "(null) 1"}) {
    EXPECT_EQ(seen[std::string("suite ") + refused], "null") << refused;
  }
  // Message suite versions 1 and 2 resolve to one table, as GlobalHostTest also shows.
  EXPECT_EQ(seen["messageTables"], "same");

  // status:count:values of every host property.
  const std::map<std::string, std::string> expected = {
      {"OfxPropAPIVersion", "0:2:1,3"},
      {"OfxPropType", "0:1:OfxTypeImageEffectHost"},
      {"OfxPropName", "0:1:com.TORVENIX.KELVRO"},
      {"OfxPropLabel", "0:1:" + label},
      {"OfxPropVersion", "0:2:2,2"},
      {"OfxPropVersionLabel", "0:1:2.2"},
      {"OfxImageEffectHostPropIsBackground", "0:1:1"},
      {"OfxImageEffectPropSupportsOverlays", "0:1:1"},
      {"OfxImageEffectPropSupportsMultiResolution", "0:1:1"},
      {"OfxImageEffectPropSupportsTiles", "0:1:0"},
      {"OfxImageEffectPropTemporalClipAccess", "0:1:1"},
      {"OfxImageEffectPropSupportedComponents", "0:3:OfxImageComponentRGBA,OfxImageComponentRGB,OfxImageComponentAlpha"},
      {"OfxImageEffectPropSupportedContexts",
       "0:3:OfxImageEffectContextGeneral,OfxImageEffectContextFilter,OfxImageEffectContextTransition"},
      {"OfxImageEffectPropMultipleClipDepths", "0:1:1"},
      {"OfxImageEffectPropSupportsMultipleClipPARs", "0:1:0"},
      {"OfxImageEffectPropSetableFrameRate", "0:1:0"},
      {"OfxImageEffectPropSetableFielding", "0:1:0"},
      {"OfxParamHostPropSupportsCustomInteract", "0:1:0"},
      {"OfxParamHostPropSupportsStringAnimation", "0:1:0"},
      {"OfxParamHostPropSupportsChoiceAnimation", "0:1:1"},
      {"OfxParamHostPropSupportsBooleanAnimation", "0:1:1"},
      {"OfxParamHostPropSupportsCustomAnimation", "0:1:0"},
      {"OfxParamHostPropMaxParameters", "0:1:-1"},
      {"OfxParamHostPropMaxPages", "0:1:-1"},
      {"OfxParamHostPropPageRowColumnCount", "0:2:0,0"},
      {"OfxPropHostOSHandle", "0:1:" + PointerText(&firstWindow)},
      {"OfxParamHostPropSupportsParametricAnimation", "0:1:0"},
      {"OfxImageEffectPropSupportedPixelDepths", "0:3:OfxBitDepthByte,OfxBitDepthShort,OfxBitDepthFloat"},
      {"OfxImageEffectInstancePropSequentialRender", "0:1:0"},
      {"OfxImageEffectPropOpenGLRenderSupported", "0:1:true"},
  };
  // A duplicate key in the initializer list would collapse silently in the std::map, so pinning
  // the count at 30 catches a lost row.
  ASSERT_EQ(expected.size(), 30u);
  for (const auto& [name, value] : expected) EXPECT_EQ(seen[name], value) << name;

  // The same API version read with the N form of the getter: status 0, then the values 1 and 3.
  EXPECT_EQ(seen["apiVersionN"], "0:1,3");
  // Status 10 is kOfxStatErrBadIndex and 9 is kOfxStatErrBadHandle in the OFX status codes; index
  // 3 is one past the three contexts.
  EXPECT_EQ(seen["contexts[3]"], "10:untouched") << "past the end: bad index, nothing written";
  // Read-only: refused with the bad-handle status, and the label stays.
  EXPECT_EQ(seen["setLabel"], "9");
  EXPECT_EQ(seen["resetLabel"], "9");
  EXPECT_EQ(seen["setOSHandle"], "9");
  EXPECT_EQ(seen["labelAfter"], "0:" + label);

  // The application hands in a new window; a plug-in that reads again sees it.
  manager->SetWindowHandle(&secondWindow);
  // Sending kOfxActionLoad makes the plug-in read the OS handle again and log it under "load
  // OSHandle".
  ASSERT_NE(plugin->mainEntry, nullptr);
  EXPECT_EQ(plugin->mainEntry(kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
  EXPECT_EQ(log.Values()["load OSHandle"], "0:" + PointerText(&secondWindow));
  // The new window is written into the existing descriptor, which is why a later read through the
  // same host record sees it.
  EXPECT_EQ(manager->GetOFXHost().Descriptor().HostOSHandle(), &secondWindow);
  // Leaves the log empty for the next test run.
  log.Clear();
}

TEST(GlobalHostProbe, ManagerFlagsReachTheHost) {
  // Edition 1500, logging on, background off and no window, each checked below from its own side.
  std::shared_ptr<PluginManager> manager = PluginManager::Create(
      nullptr, L"/nonexistent", L"", L"Plain", 1500, nullptr, 0, PluginManager::LogNothing, true, false, nullptr);
  manager->WaitOnPluginLoad();
  // Reaches the same manager through its services interface.
  OFX::PluginManagerServices& services = *manager;
  EXPECT_EQ(services.HostEdition(), 1500);
  EXPECT_TRUE(services.IsPluginLoggingEnabled());
  EXPECT_EQ(&services.GetOFXHost(), &manager->GetOFXHost());
  EXPECT_EQ(services.GetLumoRenderer(true), nullptr);
  EXPECT_EQ(services.RenderManager(), nullptr);
  // The entry-point flag is set back to false afterwards so the manager is not left marked as
  // inside a plug-in call.
  services.SetInOFXPluginEntryPoint(true);
  EXPECT_TRUE(services.IsInOFXPluginEntryPoint());
  services.SetInOFXPluginEntryPoint(false);

  OFX::OFXGlobalHost& host = manager->GetOFXHost();
  // A sentinel of -1 shows that the successful call really wrote 0.
  int background = -1;
  EXPECT_EQ(host.GetInt(kOfxImageEffectHostPropIsBackground, 0, &background), kOfxStatOK);
  EXPECT_EQ(background, 0);
  // Starting from a non-null pointer proves the null read back was written by GetPointer.
  void* window = &background;
  EXPECT_EQ(host.GetPointer(kOfxPropHostOSHandle, 0, &window), kOfxStatOK);
  EXPECT_EQ(window, nullptr);
  const char* label = nullptr;
  EXPECT_EQ(host.GetString(kOfxPropLabel, 0, &label), kOfxStatOK);
  EXPECT_STREQ(label, "Plain");
}

}  // namespace
}  // namespace kavo::pendrel
