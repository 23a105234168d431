// The manager's OpenFX discovery: versions settled, names kept for
// registered plug-ins, the host handed to every record once, and the
// package caches left with the count of enabled plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/manager/PluginManager.h"
#include "ofx/packages/OFXPackageCache.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/Plugin.h"
#include "platform/text/Utf.h"
#include "tests/ofx/support/BundleTree.h"

namespace kavo::pendrel {
namespace {

namespace fs = std::filesystem;
using kavo::platform::Utf8ToWide;
using ofxtest::BinaryOf;
using ofxtest::CopyBundle;
using ofxtest::FixtureLog;
using ::pendrel::test::TempDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Count(const std::string& text, const std::string& line) {
  int n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

class ManagerOFXLoad : public ::testing::Test {
 protected:
  ManagerOFXLoad() {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    plugins = dir.Path() + "/plugins";
    for (const char* name : {"minor_2_1", "minor_2_0", "major_3_0", "major_2_5", "clash", "pair"}) {
      bundles[name] = CopyBundle(name, plugins, name);
    }
  }
  ~ManagerOFXLoad() override {
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }

  std::shared_ptr<PluginManager> Start() {
    auto manager = PluginManager::Create(nullptr, Utf8ToWide(plugins), L"", L"Host", 2000, nullptr,
                                         PluginManager::LoadNative | PluginManager::LoadOFX,
                                         PluginManager::LogErrors, false, false, nullptr);
    manager->WaitOnPluginLoad();
    return manager;
  }

  std::map<std::string, std::shared_ptr<OFX::Plugin>> PluginsByBundle(const PluginManager& manager) {
    std::map<std::string, std::shared_ptr<OFX::Plugin>> found;
    for (const auto& package : manager.OFXPackages()) {
      const std::string name = fs::path(package->NarrowBundlePath()).stem().stem().string();
      if (!package->Plugins().empty()) found[name] = package->Plugins().front();
    }
    return found;
  }

  std::string CacheOf(const std::string& name) {
    return OFX::OFXPackageCacheFile(OFX::OFXPluginCacheFolder(2000), Utf8ToWide(bundles[name]));
  }

  int CachedCount(const std::string& name) {
    OFX::PackageCacheContents contents;
    if (!OFX::ParseOFXPackageCache(ReadFile(CacheOf(name)), contents)) return -1;
    return contents.compatiblePluginCount;
  }

  TempDir dir;
  std::string plugins;
  std::map<std::string, std::string> bundles;
};

TEST_F(ManagerOFXLoad, SettlesVersionsAndHandsTheHostToEveryRecordOnce) {
  auto manager = Start();
  ASSERT_EQ(manager->OFXPackages().size(), 6u) << kavo::platform::WideToUtf8(manager->Log());
  // 2.0 beside 2.1 and the one named like the built-in curves plug-in are
  // disabled: their packages, left without an enabled plug-in, let their
  // binaries go with their plug-ins.
  auto found = PluginsByBundle(*manager);
  EXPECT_EQ(found.size(), 4u);
  EXPECT_EQ(found.count("minor_2_0"), 0u);
  EXPECT_EQ(found.count("clash"), 0u);
  EXPECT_TRUE(found["minor_2_1"]->IsUsable());
  EXPECT_TRUE(found["major_3_0"]->IsUsable());
  EXPECT_TRUE(found["major_2_5"]->IsEnabled());
  EXPECT_TRUE(found["major_2_5"]->IsSuperseded());
  EXPECT_TRUE(found["pair"]->IsUsable());

  // Packages without an enabled plug-in let their binary go.
  for (const auto& package : manager->OFXPackages()) {
    const bool anyEnabled = std::any_of(package->Plugins().begin(), package->Plugins().end(),
                                        [](const auto& p) { return p->IsEnabled(); });
    EXPECT_EQ(package->IsLoaded(), anyEnabled) << package->NarrowBundlePath();
  }
  for (const char* name : {"minor_2_1", "major_3_0", "major_2_5"}) {
    const FixtureLog log(BinaryOf(bundles[name]));
    EXPECT_EQ(Count(log.Text(), "setHost=host\n"), 1) << name;
  }
  {
    const FixtureLog log(BinaryOf(bundles["pair"]));
    EXPECT_EQ(Count(log.Text(), "setHost=host\n"), 2) << "one per record";
  }

  EXPECT_EQ(CachedCount("pair"), 2);
  EXPECT_EQ(CachedCount("minor_2_1"), 1);
  // Left out only because another won: still counted, so that a later
  // start settles again.
  EXPECT_EQ(CachedCount("minor_2_0"), 1);
  EXPECT_EQ(CachedCount("clash"), 1);
  // The fixtures describe themselves in the filter and general contexts.
  EXPECT_TRUE(manager->HasOFXPlugins());
  EXPECT_NE(manager->PluginCategoryTree(), nullptr);
}

TEST_F(ManagerOFXLoad, ASecondStartReadsTheCachesAndWritesNothing) {
  Start().reset();
  std::map<std::string, std::string> before;
  for (const auto& [name, bundle] : bundles) before[name] = ReadFile(CacheOf(name));
  auto manager = Start();
  for (const auto& [name, bundle] : bundles) EXPECT_EQ(ReadFile(CacheOf(name)), before[name]) << name;
  // Those another plug-in outranked are opened again to settle afresh,
  // and left out again.
  for (const auto& package : manager->OFXPackages()) {
    if (package->NarrowBundlePath() == bundles["minor_2_0"] || package->NarrowBundlePath() == bundles["clash"]) {
      EXPECT_TRUE(package->WasLoadAttempted()) << package->NarrowBundlePath();
      EXPECT_FALSE(package->IsLoaded()) << package->NarrowBundlePath();
    }
  }
}

TEST_F(ManagerOFXLoad, ClearingTheCacheOnCloseRemovesItsFolder) {
  auto manager = Start();
  const std::string folder = OFX::OFXPluginCacheFolder(2000);
  ASSERT_TRUE(fs::exists(CacheOf("pair")));
  manager->ClearOFXCacheOnClose(true);
  manager.reset();
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace kavo::pendrel
