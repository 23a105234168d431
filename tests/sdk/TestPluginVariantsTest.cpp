// The test plug-in's variants are what the host's refusal tests rely on:
// each must show exactly the fault it is built for, and the recording and
// hooks must see what the host hands over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/testplugin/KvTestPlugin.h"
#include "kavo/KavoPlugin.h"
#include "tests/sdk/PluginLibrary.h"

namespace {

using pendrel::test::PluginLibrary;
using pendrel::test::TestPluginPath;

// Every buffer is filled with 0xFFFF or 0xff, so any zero found afterwards was written by the
// plug-in. The wide sizes are byte counts halved, because kv_wchar is 2 bytes.
struct VariantInfoCall {
  std::vector<kv_wchar> name = std::vector<kv_wchar>(KAVO_NAME_BUFFER_BYTES / 2, 0xFFFF);
  std::vector<kv_wchar> category = std::vector<kv_wchar>(KAVO_CATEGORY_BUFFER_BYTES / 2, 0xFFFF);
  std::vector<kv_wchar> author = std::vector<kv_wchar>(KAVO_AUTHOR_BUFFER_BYTES / 2, 0xFFFF);
  std::vector<kv_wchar> copyright = std::vector<kv_wchar>(KAVO_COPYRIGHT_BUFFER_BYTES / 2, 0xFFFF);
  std::vector<char> rdn = std::vector<char>(KAVO_RDN_BUFFER_BYTES, '\xff');
  tagKavoPluginInfo info{};
  VariantInfoCall() {
    // The reverse-domain buffer starts as an empty string, so it ends up holding no zero only if
    // the plug-in overwrites every byte, this first one included.
    rdn[0] = 0;
    info.name = name.data();
    info.categoryPath = category.data();
    info.author = author.data();
    info.copyright = copyright.data();
    info.reverseDomainName = rdn.data();
  }
};

// True if a zero appears anywhere in the buffer, not only at its end; an empty buffer gives false.
bool Terminated(const std::vector<kv_wchar>& buffer) {
  for (kv_wchar c : buffer)
    if (c == 0) return true;
  return false;
}

// The expected results for one variant. Most variants get their own idLast, while duplicate
// repeats testplugin's 1.
struct Variant {
  const char* name;
  bool hasNotify;
  int loadResult;
  int type;
  int packageID;
  int packageVersion;
  int packageSubVersion;
  int nullText;        // 0 none, 1 name, 2 category, 3 author, 4 copyright
  bool unterminated;
  uint8_t idLast;
};

// gtest prints a parameter with this function, so failure messages show the variant's name instead
// of its bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class TestPluginVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(TestPluginVariant, ShowsItsFault) {
  const Variant& v = GetParam();
  PluginLibrary lib(TestPluginPath(v.name));
  // The plug-in's recorded state is cleared before the info call under test.
  lib.Get<KvTestResetProc>(KVTEST_RESET_SYMBOL)();
  VariantInfoCall call;
  tagKavoAPI api{};
  // The host pointer is null and the API table is all zero, so whatever the plug-in reports comes
  // from the variant itself.
  lib.Get<KavoPluginInfoProc>(KAVO_PLUGIN_INFO_SYMBOL)(nullptr, &api, &call.info);
  const tagKavoPluginInfo& info = call.info;
  EXPECT_EQ(info.type, v.type);
  EXPECT_EQ(info.packageID, v.packageID);
  EXPECT_EQ(info.packageVersion, v.packageVersion);
  EXPECT_EQ(info.packageSubVersion, v.packageSubVersion);
  EXPECT_EQ(info.id.Data1, KVTEST_ID_DATA1);
  EXPECT_EQ(info.id.Data4[7], v.idLast);
  // At most one pointer may be null, and only the one nullText names; with nullText 0 all four
  // must be set.
  EXPECT_EQ(info.name == nullptr, v.nullText == 1);
  EXPECT_EQ(info.categoryPath == nullptr, v.nullText == 2);
  EXPECT_EQ(info.author == nullptr, v.nullText == 3);
  EXPECT_EQ(info.copyright == nullptr, v.nullText == 4);
  EXPECT_EQ(Terminated(call.name), !v.unterminated);
  EXPECT_EQ(Terminated(call.category), !v.unterminated);
  // A reverse-domain name counts as unterminated only when no byte of the buffer, the last one
  // included, is zero.
  EXPECT_EQ(call.rdn.back() != 0 && std::string(call.rdn.data(), call.rdn.size()).find('\0') == std::string::npos,
            v.unterminated);

  // Find returns null instead of throwing, so no_notify can be checked for its missing export.
  auto notify = lib.Find<KavoNotifyProc>(KAVO_NOTIFY_SYMBOL);
  ASSERT_EQ(notify != nullptr, v.hasNotify);
  if (notify) {
    EXPECT_EQ(notify(nullptr, &api, KAVO_MSG_PLUGIN_LOADED), v.loadResult);
    // After the load message, the plug-in must have stored something in pluginData.
    EXPECT_NE(api.pluginData, nullptr);
  }
}

constexpr int P = KAVO_PACKAGE_ID;
// The generator names each case after its variant, so every name must be unique and usable as a
// gtest name.
INSTANTIATE_TEST_SUITE_P(
    All, TestPluginVariant,
    ::testing::Values(Variant{"testplugin", true, 1, 0, P, 2, 2, 0, false, 1},
                      Variant{"wrong_package", true, 1, 0, 0x1EDA5AE2, 2, 2, 0, false, 2},
                      Variant{"package_2_3", true, 1, 0, P, 2, 3, 0, false, 3},
                      Variant{"no_notify", false, 1, 0, P, 2, 2, 0, false, 4},
                      Variant{"load_fails", true, 0, 0, P, 2, 2, 0, false, 5},
                      Variant{"type7", true, 1, 7, P, 2, 2, 0, false, 6},
                      Variant{"null_name", true, 1, 0, P, 2, 2, 1, false, 7},
                      Variant{"null_copyright", true, 1, 0, P, 2, 2, 4, false, 10},
                      Variant{"package_1_9", true, 1, 0, P, 1, 9, 0, false, 12},
                      Variant{"unterminated", true, 1, 0, P, 2, 2, 0, true, 13},
                      Variant{"duplicate", true, 1, 0, P, 2, 2, 0, false, 1},
                      Variant{"kind_behavior", true, 1, 5, P, 2, 2, 0, false, 25}),
    [](const auto& info) { return std::string(info.param.name); });

// The type, package and id fields keep their zero from `info{}`, and the name buffer keeps its
// fill, which shows the plug-in wrote nothing there.
TEST(TestPluginVariants, EmptyInfoWritesNothing) {
  PluginLibrary lib(TestPluginPath("empty_info"));
  VariantInfoCall call;
  tagKavoAPI api{};
  lib.Get<KavoPluginInfoProc>(KAVO_PLUGIN_INFO_SYMBOL)(nullptr, &api, &call.info);
  EXPECT_EQ(call.info.type, 0);
  EXPECT_EQ(call.info.packageID, 0);
  EXPECT_EQ(call.info.id.Data1, 0u);
  EXPECT_EQ(call.name[0], 0xFFFF) << "the name buffer is untouched";
}

// The hooks share this state through their user pointer, so it must outlive every call made
// through the hooks.
struct HookState {
  int infoCalls = 0;
  std::vector<int> messages;
  void* pluginDataSeen = nullptr;
};

// The name array is static, so the pointer stored in info stays valid after the hook returns, when
// the test reads it.
void InfoHook(void* user, KavoHost*, tagKavoAPI*, tagKavoPluginInfo* info) {
  static kv_wchar name[] = u"Hooked {name}";
  static_cast<HookState*>(user)->infoCalls++;
  info->name = name;
}

// The hook records each message and the pluginData it saw. It answers 0 for the render-setup
// message and otherwise passes on the plug-in's own result.
int NotifyHook(void* user, KavoHost*, tagKavoAPI* api, int message, int defaultResult) {
  auto* state = static_cast<HookState*>(user);
  state->messages.push_back(message);
  state->pluginDataSeen = api->pluginData;
  return message == KAVO_MSG_RENDER_SETUP ? 0 : defaultResult;
}

// A second dlopen of the same file gives the host's library back: the test
// sets hooks there and reads the log the host's calls left.
TEST(TestPluginVariants, RecordsCallsAndRunsHooks) {
  PluginLibrary host(TestPluginPath("late_plugin_data"));
  PluginLibrary test(TestPluginPath("late_plugin_data"));
  test.Get<KvTestResetProc>(KVTEST_RESET_SYMBOL)();
  HookState state;
  test.Get<KvTestSetHooksProc>(KVTEST_SET_HOOKS_SYMBOL)(InfoHook, NotifyHook, &state);

  VariantInfoCall call;
  tagKavoAPI api{};
  // `h` only serves as a recognisable address: the log must give back this same pointer as
  // infoHost.
  KavoHost* h = reinterpret_cast<KavoHost*>(&call);
  host.Get<KavoPluginInfoProc>(KAVO_PLUGIN_INFO_SYMBOL)(h, &api, &call.info);
  EXPECT_EQ(state.infoCalls, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(call.info.name)), u"Hooked {name}");

  auto notify = host.Get<KavoNotifyProc>(KAVO_NOTIFY_SYMBOL);
  EXPECT_EQ(notify(h, &api, KAVO_MSG_PLUGIN_LOADED), 1);
  void* loadData = api.pluginData;
  // pluginLogging is set before the second call, so the log's entry for that call shows the value
  // the plug-in saw.
  api.pluginLogging = 1;
  EXPECT_EQ(notify(h, &api, KAVO_MSG_RENDER_SETUP), 0) << "the hook's answer wins";
  EXPECT_NE(api.pluginData, loadData) << "this variant writes pluginData outside message 0";
  EXPECT_EQ(notify(h, &api, KAVO_MSG_SETUP_INSTANCE), 1);
  EXPECT_NE(api.instanceData, nullptr);

  const KvTestLog* log = test.Get<KvTestLogProc>(KVTEST_LOG_SYMBOL)();
  EXPECT_EQ(log->infoCalls, 1);
  EXPECT_EQ(log->infoHost, h);
  EXPECT_EQ(log->infoBuffersGiven, 1);
  ASSERT_EQ(log->callCount, 3);
  EXPECT_EQ(log->calls[0].message, KAVO_MSG_PLUGIN_LOADED);
  EXPECT_EQ(log->calls[0].pluginData, nullptr);
  EXPECT_EQ(log->calls[1].message, KAVO_MSG_RENDER_SETUP);
  EXPECT_EQ(log->calls[1].pluginData, loadData);
  EXPECT_EQ(log->calls[1].result, 0);
  EXPECT_EQ(log->calls[1].pluginLogging, 1);
  // `api` was value-initialised, so every callback slot is null.
  EXPECT_EQ(log->calls[1].filledSlots, 0) << "an empty table has no callbacks";
  EXPECT_EQ(log->calls[2].instanceData, nullptr);
  // The log records instanceData as it came in (null) and as it went out, and the outgoing value
  // must match what `api` holds now.
  EXPECT_EQ(log->calls[2].instanceDataOut, api.instanceData);
  // The hook saw the three messages in call order: plug-in loaded, render setup and setup
  // instance.
  EXPECT_EQ(state.messages, (std::vector<int>{0, 8, 3}));
  // The reset runs again while `state`, whose address the hooks were given, is still in scope.
  test.Get<KvTestResetProc>(KVTEST_RESET_SYMBOL)();
}

}  // namespace
