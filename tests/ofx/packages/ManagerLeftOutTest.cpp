// What the manager's log tells of the OpenFX bundles and plug-ins it leaves
// out: one line each, with the bundle path or the plug-in's identifier and
// the reason, at the start that found it; a later start that does not open
// the binary again says so as information. A binary that refuses the host
// through OfxSetHost is skipped silently.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/Plugin.h"
#include "ofxImageEffect.h"
#include "platform/text/Utf.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/ScanFolders.h"

namespace kavo::pendrel {
namespace {

namespace fs = std::filesystem;
using kavo::platform::WideToUtf8;
using ofxtest::CopyBundle;

std::vector<std::string> LogLines(const PluginManager& manager) {
  std::vector<std::string> lines;
  std::istringstream log(WideToUtf8(manager.Log()));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

// The lines that name `what`.
std::vector<std::string> LinesNaming(const std::vector<std::string>& lines, const std::string& what) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.find(what) != std::string::npos) found.push_back(line);
  return found;
}

class ManagerLeftOut : public ::testing::Test, protected ofxtest::ScanFolders {
 protected:
  std::shared_ptr<PluginManager> Start(PluginManager::LogMode mode) {
    return ScanFolders::Start(PluginManager::LoadOFX, mode);
  }

  // A bundle folder without binary; the test puts one in or not.
  std::string HandMade(const std::string& name) {
    const std::string bundle = plugins + "/" + name + ".ofx.bundle";
    fs::create_directories(bundle + "/Contents/Linux-x86-64");
    return bundle;
  }
  static std::string Binary(const std::string& bundle, const std::string& name) {
    return bundle + "/Contents/Linux-x86-64/" + name + ".ofx";
  }
};

TEST_F(ManagerLeftOut, EachBundleAndPlugInLeftOutIsLoggedWithItsReason) {
  struct Case {
    const char* fixture;  // empty: made by hand below
    const char* name;
    // The whole line after the bundle or plug-in, or its start when it ends
    // in "...".
    std::string expected;
  };
  const std::string plugInLine = ") disabled: ";
  const std::vector<Case> cases = {
      {"", "missing", " did not load: ..."},
      {"", "folder", " did not load: the plug-in binary is a folder, not a file: " + Binary(plugins + "/folder.ofx.bundle", "folder")},
      {"", "fifo", " did not load: the plug-in binary is a pipe, not a file: " + Binary(plugins + "/fifo.ofx.bundle", "fifo")},
      {"", "text", " did not load: cannot load the binary: ..."},
      // The loader's own words were "No such file or directory".
      {"", "arm",
       " did not load: cannot load the binary: " + Binary(plugins + "/arm.ofx.bundle", "arm") +
           ": built for another machine (AArch64), not for this one (x86-64)"},
      {"leftout_count_minus_5", "minus", " did not load: OfxGetNumberOfPlugins answered -5, not 0 to 4096"},
      {"leftout_count_max", "max", " did not load: OfxGetNumberOfPlugins answered 2147483647, not 0 to 4096"},
      {"leftout_count_zero", "zero", " did not load: OfxGetNumberOfPlugins answered 0"},
      {"leftout_throw_set_host", "sethost", " did not load: OfxSetHost threw"},
      {"leftout_throw_number", "number", " did not load: OfxGetNumberOfPlugins threw"},
      {"leftout_throw_get_plugin", "getplugin", " did not load: OfxGetPlugin(0) threw"},
      {"leftout_null_id", "nullid", " did not load: no plug-in record this host takes (record 0: no identifier)"},
      {"leftout_empty_id", "emptyid", " did not load: no plug-in record this host takes (record 0: no identifier)"},
      {"leftout_load_1", "load1", plugInLine + "OfxActionLoad answered kOfxStatFailed (1)"},
      {"leftout_load_3", "load3", plugInLine + "OfxActionLoad answered kOfxStatErrUnknown (3)"},
      {"leftout_throw_load", "throwload", plugInLine + "OfxActionLoad threw: fixture failure"},
      {"leftout_describe_1", "describe1", plugInLine + "OfxActionDescribe answered kOfxStatFailed (1)"},
      {"leftout_throw_describe", "throwdescribe", plugInLine + "OfxActionDescribe threw: fixture failure"},
      {"leftout_context_1", "context1",
       plugInLine + "no usable context: general: describing it in this context failed; filter: describing it in "
                    "this context failed"},
      {"leftout_throw_context", "throwcontext",
       plugInLine + "no usable context: general: describing it in this context failed; filter: describing it in "
                    "this context failed"},
  };
  for (const Case& c : cases)
    if (*c.fixture != '\0') CopyBundle(c.fixture, plugins, c.name);
  HandMade("missing");
  fs::create_directories(Binary(HandMade("folder"), "folder"));
  std::ofstream(Binary(HandMade("text"), "text")) << "not a library";
  ASSERT_EQ(::mkfifo(Binary(HandMade("fifo"), "fifo").c_str(), 0600), 0);
  {
    // A 64-bit little-endian shared object's header, for AArch64 (183).
    std::string elf("\x7F" "ELF\x02\x01\x01", 7);
    elf.resize(16, '\0');
    elf += std::string("\x03\x00\xB7\x00\x01\x00\x00\x00", 8);
    elf.resize(64, '\0');
    std::ofstream(Binary(HandMade("arm"), "arm"), std::ios::binary) << elf;
  }
  CopyBundle("leftout_refuses_host", plugins, "refuses");
  CopyBundle("leftout_ok", plugins, "ok");

  auto manager = Start(PluginManager::LogErrors);
  const std::vector<std::string> lines = LogLines(*manager);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bundle = plugins + "/" + c.name + ".ofx.bundle";
    const std::vector<std::string> named = LinesNaming(lines, bundle);
    ASSERT_EQ(named.size(), 1u) << manager->Log();
    const std::string& line = named.front();
    const bool plugIn = c.expected.rfind(plugInLine, 0) == 0;
    const std::string start =
        plugIn ? "OpenFX plug-in net.pendrel.test." + std::string(c.fixture) + " 1.0 (" + bundle
               : "OpenFX bundle " + bundle;
    const bool open = c.expected.size() >= 3 && c.expected.compare(c.expected.size() - 3, 3, "...") == 0;
    const std::string expected = start + (open ? c.expected.substr(0, c.expected.size() - 3) : c.expected);
    if (open) {
      EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
      EXPECT_GT(line.size(), expected.size()) << "a reason follows";
    } else {
      EXPECT_EQ(line, expected);
    }
  }
  // Skipped silently, as OpenFX asks; the good one is registered unnamed.
  EXPECT_TRUE(LinesNaming(lines, "refuses.ofx.bundle").empty()) << manager->Log();
  EXPECT_TRUE(LinesNaming(lines, "ok.ofx.bundle").empty()) << manager->Log();
  EXPECT_EQ(manager->Plugins().size(), 1u);

  // The next start opens none of those binaries again, and says so as
  // information; the missing ones are missing again.
  manager.reset();
  manager = Start(PluginManager::LogAll);
  const std::vector<std::string> again = LogLines(*manager);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bundle = plugins + "/" + c.name + ".ofx.bundle";
    const std::vector<std::string> named = LinesNaming(again, bundle);
    ASSERT_EQ(named.size(), 1u) << manager->Log();
    if (std::string(c.name) == "missing" || std::string(c.name) == "folder" || std::string(c.name) == "fifo") continue;
    EXPECT_EQ(named.front(), "OpenFX bundle " + bundle +
                                 " did not load: not opened: its package cache records no usable plug-in (at an "
                                 "earlier start it had none, or the process ended inside it); it is opened again "
                                 "once the binary changes");
  }
  for (const auto& package : manager->OFXPackages()) {
    const bool ok = package->NarrowBundlePath() == plugins + "/ok.ofx.bundle";
    EXPECT_EQ(package->WasLoadAttempted(), ok) << package->NarrowBundlePath();
  }
  // Errors only: information is not among them.
  manager.reset();
  manager = Start(PluginManager::LogErrors);
  EXPECT_EQ(LinesNaming(LogLines(*manager), "not opened").size(), 0u) << manager->Log();
}

// Names are bytes: bundles (and folders above them) named in bytes that are
// not UTF-8, or with line ends, are found and opened by those bytes; a
// bundle left out is logged under its name escaped, on one line, and so is
// one the application's patterns leave out (".*" takes no line feed).
TEST_F(ManagerLeftOut, BundlesNamedInAnyBytesAreOpenedOrLoggedEscaped) {
  CopyBundle("leftout_ok", plugins, "in\xFFvert");
  CopyBundle("major_3_0", plugins + "/line\nfeed\rfolder", "x");
  CopyBundle("set_host_accepts", plugins, "l\nf");
  HandMade("\xC0\xAF\xED\xA0\x80");
  HandMade("gone\nnow");
  const std::string missing = " did not load: filesystem error: cannot read the plug-in binary: ";
  const std::string filtered = "Left out by the filter patterns: ";
  const struct {
    const char* what;
    std::vector<std::string> patterns;
    std::set<std::string> loaded;
    std::vector<std::string> logged;  // every line, in order
  } cases[] = {
      {"no patterns", {},
       {"net.pendrel.test.leftout_ok", "net.pendrel.test.major", "net.pendrel.test.accepts"},
       {"OpenFX bundle " + plugins + "/gone\\nnow.ofx.bundle" + missing,
        "OpenFX bundle " + plugins + "/\\xC0\\xAF\\xED\\xA0\\x80.ofx.bundle" + missing}},
      {"the default pattern", {".*"},
       {"net.pendrel.test.leftout_ok"},
       {filtered + plugins + "/gone\\nnow.ofx.bundle", filtered + plugins + "/l\\nf.ofx.bundle",
        filtered + plugins + "/line\\nfeed\\rfolder/x.ofx.bundle",
        "OpenFX bundle " + plugins + "/\\xC0\\xAF\\xED\\xA0\\x80.ofx.bundle" + missing}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.Path() + "/data");
    auto manager = std::dynamic_pointer_cast<PluginManager>(
        PluginManager::Create(c.patterns, nullptr, platform::Utf8ToWide(plugins), L"", L"Host", 2000, nullptr,
                              PluginManager::LoadOFX, PluginManager::LogAll, false, false, nullptr));
    ASSERT_TRUE(manager);
    manager->WaitOnPluginLoad();
    std::set<std::string> loaded;
    for (const auto& plugin : manager->Plugins())
      if (plugin->IsOFX()) loaded.insert(plugin->ReverseDomainName());
    EXPECT_EQ(loaded, c.loaded) << WideToUtf8(manager->Log());
    std::vector<std::string> logged;
    for (const std::string& line : LogLines(*manager))
      if (line.rfind("OpenFX bundle ", 0) == 0 || line.rfind(filtered, 0) == 0) logged.push_back(line);
    ASSERT_EQ(logged.size(), c.logged.size()) << WideToUtf8(manager->Log());
    for (size_t i = 0; i < logged.size(); ++i) EXPECT_EQ(logged[i].rfind(c.logged[i], 0), 0u) << logged[i];
  }
}

TEST_F(ManagerLeftOut, ARecordRefusedBesideAGoodOneIsLoggedAtEachStart) {
  const std::string bundle = CopyBundle("leftout_count_two", plugins, "two");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    auto manager = Start(PluginManager::LogErrors);
    EXPECT_EQ(LinesNaming(LogLines(*manager), bundle),
              std::vector<std::string>{"OpenFX bundle " + bundle +
                                       " left out plug-in record 1: OfxGetPlugin answered null"});
    EXPECT_EQ(manager->Plugins().size(), 1u) << "the good record is used";
  }
}

// The plug-in deletes its record when it unloads, right after the host
// leaves it out: its line still tells the version the record held, at this
// start and at the next, which takes it from the descriptor cache.
TEST_F(ManagerLeftOut, APlugInThatFreesItsRecordOnUnloadIsLoggedWithItsOwnVersion) {
  const std::string bundle = CopyBundle("unloaded", plugins, "unloaded");
  const std::string start = "OpenFX plug-in net.pendrel.test.unloaded 3.1 (" + bundle + ") disabled: ";
  struct Case {
    PluginManager::LogMode mode;
    std::string reason;
  };
  const std::vector<Case> starts = {
      {PluginManager::LogErrors, "no usable context: filter: describing it in this context failed"},
      {PluginManager::LogAll,
       "not loaded: its descriptor cache records no use for it (at an earlier start it was unusable, or the process "
       "ended while it was described); it is described again once it or its binary changes"},
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    auto manager = Start(starts[i].mode);
    EXPECT_EQ(LinesNaming(LogLines(*manager), "net.pendrel.test.unloaded "),
              std::vector<std::string>{start + starts[i].reason});
    EXPECT_EQ(manager->Plugins().size(), 1u) << "the other plug-in of the binary is used";
    ASSERT_EQ(manager->OFXPackages().size(), 1u);
    const auto& plugins = manager->OFXPackages().front()->Plugins();
    ASSERT_EQ(plugins.size(), 2u);
    const auto& left = plugins[0];
    const auto& kept = plugins[1];
    EXPECT_FALSE(left->IsEnabled());
    EXPECT_EQ(left->PluginApi(), kOfxImageEffectPluginApi);
    EXPECT_EQ(left->ApiVersion(), 1);
    // Unloaded at the first start only; never described at the second.
    EXPECT_EQ(left->Record() == nullptr, i == 0);
    // Described (so loaded) at the first start, from its cache at the second.
    EXPECT_TRUE(kept->IsEnabled());
    EXPECT_EQ(kept->IsLoaded(), i == 0);
    kept->Unload();
    EXPECT_EQ(kept->Record() == nullptr, i == 0) << "after its unload the plug-in may have freed it";
    for (const auto& plugin : plugins) {
      SCOPED_TRACE(plugin->Identifier());
      const unsigned int major = plugin == left ? 3u : 1u;
      const unsigned int minor = plugin == left ? 1u : 0u;
      EXPECT_EQ(plugin->VersionMajor(), major);
      EXPECT_EQ(plugin->VersionMinor(), minor);
      EXPECT_EQ((plugin->VersionNumbers()[0]), static_cast<int>(major));
    }
  }
}

}  // namespace
}  // namespace kavo::pendrel
