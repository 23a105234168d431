// Loading a native plug-in library: the description it gives, the package
// check, and every refusal freeing the library without the unload message.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "tests/engine/support/TestPluginProbe.h"

namespace {

using kavo::pendrel::PluginFile;
using kavo::project::AbstractPlugin;
using kavo::pendrel::enginetest::Probe;
using kavo::pendrel::enginetest::VariantPath;
using kavo::pendrel::enginetest::WideVariantPath;

// RTLD_NOLOAD returns a handle only if the library is already in the process and never loads it;
// dlclose drops the reference that this lookup added.
bool IsLoaded(const std::string& variant) {
  void* handle = dlopen(VariantPath(variant).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Builds a PluginFile and discards it at once, returning the runtime_error text or "(loaded)";
// other exception types propagate and fail the test.
std::string LoadError(const std::wstring& path) {
  try {
    PluginFile file(path, nullptr);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(loaded)";
}

TEST(PluginFileLoad, ReadsTheDescriptionAndSendsLoadThenUnloadWithThePluginData) {
  Probe probe("testplugin");
  // A static gives a fixed address that the capture-less hook can store in pluginData and the
  // check after the scope can compare.
  static int pluginGlobal;
  probe.SetHooks(nullptr,
                 [](void*, KavoHost*, tagKavoAPI* api, int message, int result) {
                   if (message == KAVO_MSG_PLUGIN_LOADED) api->pluginData = &pluginGlobal;
                   return result;
                 },
                 nullptr);
  {
    // Scoped, so the destructor runs before the checks below and must send the unload message.
    PluginFile file(WideVariantPath("testplugin"), nullptr);
    EXPECT_EQ(file.Name(), L"Test Plugin");
    EXPECT_EQ(file.Keywords(), L"test");
    EXPECT_EQ(file.CategoryPath(), L"Tests|Native");
    EXPECT_EQ(file.Author(), L"Pendrel tests");
    EXPECT_EQ(file.Copyright(), L"\u00a9 nobody");
    EXPECT_EQ(file.ReverseDomainName(), "org.pendrel.tests.TestPlugin");
    EXPECT_EQ(file.Type(), AbstractPlugin::Type2D);
    EXPECT_EQ(file.ID().ToString(), "7e57c0de-1234-4abc-8001-020304050601");
    EXPECT_EQ(file.Version(), (AbstractPlugin::VersionInfo{1, 2, 0, 5}));
    EXPECT_EQ(file.PackageID(), KAVO_PACKAGE_ID);
    EXPECT_EQ(file.PackageVersion(), 2);
    EXPECT_EQ(file.PackageSubVersion(), 2);
    EXPECT_EQ(file.Path(), WideVariantPath("testplugin"));
    EXPECT_EQ(file.GetPluginManager(), nullptr);

    // The description is asked for once, with one host buffer set, before message 0 is sent.
    EXPECT_EQ(probe.Log().infoCalls, 1);
    EXPECT_EQ(probe.Log().infoBuffersGiven, 1);
    ASSERT_EQ(probe.Log().callCount, 1);
    EXPECT_EQ(probe.Log().calls[0].message, KAVO_MSG_PLUGIN_LOADED);
    EXPECT_EQ(probe.Log().calls[0].host, probe.Log().infoHost) << "one host record for PluginInfo and message 0";
  }
  // Destruction adds exactly one call, the unload message, carrying the pluginData that the load
  // message set.
  ASSERT_EQ(probe.Log().callCount, 2);
  EXPECT_EQ(probe.Log().calls[1].message, KAVO_MSG_PLUGIN_UNLOAD);
  EXPECT_EQ(probe.Log().calls[1].pluginData, &pluginGlobal);
}

struct RefusalCase {
  std::string variant;
  std::string error;      // exact text, or a part of it when `partial`
  bool partial;
  int infoCalls;          // "PluginInfo" was called
  int messagesSent;       // message 0 reached the plug-in
};

// The refusal's text is the one callers match, whatever the plug-in reports.
std::string PackageRefusal(const std::string&) {
  return "The plugin package information doesn't match the current build.";
}

// For each refused variant, check the error text, how far loading got (info call, message 0) and
// that no unload message was sent.
TEST(PluginFileLoad, RefusedLibrariesAreFreedWithoutTheUnloadMessage) {
  const RefusalCase cases[] = {
      {"wrong_package", PackageRefusal("0x1EDA5AE2 version 2.2"), false, 1, 0},
      {"package_2_3", PackageRefusal("0x1EDA5AE1 version 2.3"), false, 1, 0},
      {"empty_info", PackageRefusal("0x00000000 version 0.0"), false, 1, 0},
      {"no_notify", "Missing API", false, 0, 0},
      {"load_fails", "PluginLoaded returned error 0", false, 1, 1},
      {"type7", "Invalid plugin type", false, 1, 0},
      {"null_name", "name text is null", true, 1, 0},
      {"null_category", "category text is null", true, 1, 0},
      {"null_author", "author text is null", true, 1, 0},
      {"null_copyright", "copyright text is null", true, 1, 0},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.variant);
    {
      // The probe holds its own handle to the library while it lives, so residency is only checked
      // after this scope.
      Probe probe(c.variant);
      const std::string error = LoadError(WideVariantPath(c.variant));
      if (c.partial)
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
      else
        EXPECT_EQ(error, c.error);
      EXPECT_EQ(probe.Log().infoCalls, c.infoCalls);
      EXPECT_EQ(probe.Log().callCount, c.messagesSent);
      EXPECT_EQ(probe.CallCountOf(KAVO_MSG_PLUGIN_UNLOAD), 0);
    }
    // Without the probe's handle the refused library is gone from the process.
    EXPECT_NE(LoadError(WideVariantPath(c.variant)), "(loaded)");
    // With the probe gone, only a handle that PluginFile failed to free could keep the library
    // loaded.
    EXPECT_FALSE(IsLoaded(c.variant));
  }
}

// The loader's own reason follows, so that the user learns what to mend.
TEST(PluginFileLoad, ALibraryTheLoaderRefusesSaysWhy) {
  const struct {
    std::wstring path;
    std::vector<std::string> reason;
  } cases[] = {
      {L"/nonexistent/folder/none.kvpl", {"/nonexistent/folder/none.kvpl", "No such file"}},
      {L"", {"empty library path"}},
      {WideVariantPath("unresolved"), {"undefined symbol", "KvTest_DefinedNowhere"}},
  };
  for (const auto& c : cases) {
    const std::string error = LoadError(c.path);
    // rfind with position 0 matches only at the start, so this checks the prefix; the loader's
    // reason must follow it.
    EXPECT_EQ(error.rfind("LoadLibrary failed: ", 0), 0u) << error;
    for (const std::string& part : c.reason) EXPECT_NE(error.find(part), std::string::npos) << error;
  }
}

struct PackageCase {
  int32_t id;
  int32_t version;
  int32_t subVersion;
  bool accepted;
};

TEST(PluginFileLoad, PackageIdentityCheck) {
  // The expectations accept the package only when the id equals KAVO_PACKAGE_ID and (version,
  // subVersion) is at most (2, 2) in order: 2.-4, 1.1000 and 0.0 pass, while 2.3 and 3.0 fail.
  const PackageCase cases[] = {
      {KAVO_PACKAGE_ID, 2, 2, true},   {KAVO_PACKAGE_ID, 2, 0, true},  {KAVO_PACKAGE_ID, 2, -4, true},
      {KAVO_PACKAGE_ID, 2, 3, false},  {KAVO_PACKAGE_ID, 1, 9, true},  {KAVO_PACKAGE_ID, 1, 1000, true},
      {KAVO_PACKAGE_ID, 0, 0, true},   {KAVO_PACKAGE_ID, 3, 0, false}, {KAVO_PACKAGE_ID + 1, 2, 2, false},
      {0, 1, 0, false},                {0, 0, 0, false},
  };
  // One probe serves all cases; the hooks are reset each round so that each load sees that round's
  // values.
  Probe probe("testplugin");
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.id << std::dec << " " << c.version << "." << c.subVersion);
    // A copy in this scope lives for the whole LoadError call and reaches the hook through its
    // user pointer.
    PackageCase current = c;
    probe.SetHooks(
        [](void* user, KavoHost*, tagKavoAPI*, tagKavoPluginInfo* info) {
          const auto* p = static_cast<const PackageCase*>(user);
          info->packageID = p->id;
          info->packageVersion = p->version;
          info->packageSubVersion = p->subVersion;
        },
        nullptr, &current);
    const std::string error = LoadError(WideVariantPath("testplugin"));
    char found[64];
    // For id 0 and version 1.0 this gives "0x00000000 version 1.0": eight upper-case hex digits
    // and the signed version parts.
    std::snprintf(found, sizeof found, "0x%08X version %d.%d", static_cast<unsigned>(c.id), c.version, c.subVersion);
    if (c.accepted)
      EXPECT_EQ(error, "(loaded)");
    else
      EXPECT_EQ(error, PackageRefusal(found));
  }
}

TEST(PluginFileLoad, AcceptedVariants) {
  {
    Probe probe("package_1_9");
    PluginFile file(WideVariantPath("package_1_9"), nullptr);
    EXPECT_EQ(file.PackageVersion(), 1);
    EXPECT_EQ(file.PackageSubVersion(), 9);
  }
  {
    Probe probe("duplicate");
    // Both files load even though they share an ID, so the loader does not reject a duplicate ID.
    PluginFile first(WideVariantPath("testplugin"), nullptr);
    PluginFile second(WideVariantPath("duplicate"), nullptr);
    EXPECT_EQ(first.ID(), second.ID());
    EXPECT_EQ(second.Name(), L"Duplicate Test Plugin");
  }
}

TEST(PluginFileLoad, TextsLeftUnterminatedAreReadWithinTheHostBuffers) {
  Probe probe("unterminated");
  PluginFile file(WideVariantPath("unterminated"), nullptr);
  // Reading stops one unit short of the buffer end: wide texts take 2 bytes a unit, so a 256-byte
  // buffer would give 127 characters, while the narrow reverse domain name keeps BYTES - 1.
  EXPECT_EQ(file.Name(), std::wstring(KAVO_NAME_BUFFER_BYTES / 2 - 1, L'A'));
  EXPECT_EQ(file.CategoryPath(), std::wstring(KAVO_CATEGORY_BUFFER_BYTES / 2 - 1, L'A'));
  EXPECT_EQ(file.Author(), std::wstring(KAVO_AUTHOR_BUFFER_BYTES / 2 - 1, L'A'));
  EXPECT_EQ(file.Copyright(), std::wstring(KAVO_COPYRIGHT_BUFFER_BYTES / 2 - 1, L'A'));
  EXPECT_EQ(file.ReverseDomainName(), std::string(KAVO_RDN_BUFFER_BYTES - 1, 'a'));
}

TEST(PluginFileLoad, EachKindCodeMapsToItsPluginType) {
  const struct {
    const char* variant;
    AbstractPlugin::PluginType type;
  } cases[] = {{"testplugin", AbstractPlugin::Type2D},
               {"kind_video_transition", AbstractPlugin::TypeVideoTransition},
               {"kind_audio_transition", AbstractPlugin::TypeAudioTransition},
               {"kind_audio_effect", AbstractPlugin::TypeAudio},
               {"kind_geometry", AbstractPlugin::TypeGeometry},
               {"kind_behavior", AbstractPlugin::TypeBehavior}};
  // Each variant reports a different kind code, and the file's Type() must give the matching
  // plug-in type.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    Probe probe(c.variant);
    PluginFile file(WideVariantPath(c.variant), nullptr);
    EXPECT_EQ(file.Type(), c.type);
  }
}

TEST(PluginFileLoad, AnExceptionThrownOutOfThePluginIsALoadFailure) {
  Probe probe("testplugin");
  probe.SetHooks(nullptr,
                 [](void*, KavoHost*, tagKavoAPI*, int message, int result) -> int {
                   if (message == KAVO_MSG_PLUGIN_LOADED) throw std::logic_error("boom");
                   return result;
                 },
                 nullptr);
  // The thrown logic_error comes back as a runtime_error whose text is "Plugin exception: " plus
  // its message, and no unload message follows.
  EXPECT_EQ(LoadError(WideVariantPath("testplugin")), "Plugin exception: boom");
  EXPECT_EQ(probe.CallCountOf(KAVO_MSG_PLUGIN_UNLOAD), 0);
}

TEST(PluginFileLoad, EveryExamplePluginLoads) {
  int loaded = 0;
  // Only .kvpl files in the examples folder are loaded; each must give a name, a non-null ID and a
  // reverse domain name, and at least one must exist.
  for (const auto& entry : std::filesystem::directory_iterator(PENDREL_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".kvpl") continue;
    SCOPED_TRACE(entry.path().string());
    PluginFile file(entry.path().wstring(), nullptr);
    EXPECT_FALSE(file.Name().empty());
    EXPECT_FALSE(file.ID().IsNull());
    EXPECT_FALSE(file.ReverseDomainName().empty());
    ++loaded;
  }
  EXPECT_GE(loaded, 1);
}

}  // namespace
