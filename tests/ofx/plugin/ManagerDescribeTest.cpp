// The manager's OpenFX plug-ins after their description: which versions are
// listed, which are found on demand, what the descriptor cache spares the
// next start, and a plug-in that brought the process down while described.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/manager/PluginManager.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/DescriptorCache.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginIdentity.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "tests/ofx/support/BundleTree.h"

namespace kavo::pendrel {
namespace {

namespace fs = std::filesystem;
using kavo::platform::Utf8ToWide;
using ofxtest::BinaryOf;
using ofxtest::CopyBundle;
using ofxtest::FixtureLog;
using ::pendrel::test::TempDir;

// Counts each place where part starts in text. The search restarts one character past each match,
// so overlapping matches count: "aaa" holds "aa" twice. The tests use it to count action lines in
// a fixture's log.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each test gets its own temporary folder. Program data and the plug-in folder lie under it, and
// OFX_PLUGIN_PATH is set empty. The destructor unsets both variables again.
class ManagerDescribe : public ::testing::Test {
 protected:
  ManagerDescribe() {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    plugins = dir.Path() + "/plugins";
  }
  ~ManagerDescribe() override {
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }

  // Creates a manager that loads OpenFX plug-ins from the fixture's plug-in folder. It waits for
  // the plug-in load before returning, so the caller sees the finished scan.
  std::shared_ptr<PluginManager> Start() {
    auto manager = PluginManager::Create(nullptr, Utf8ToWide(plugins), L"", L"Host", 2000, nullptr,
                                         PluginManager::LoadOFX, PluginManager::LogErrors, false, false, nullptr);
    manager->WaitOnPluginLoad();
    return manager;
  }

  // Only plug-ins in the manager's listed set count here. PluginByID can also return plug-ins that
  // are never listed, so the tests check both.
  static bool Listed(PluginManager& manager, const zytl::ZyID& id) {
    const auto& listed = manager.Plugins();
    return std::any_of(listed.begin(), listed.end(), [&](const auto& p) { return p->ID() == id; });
  }

  // Walks every OpenFX package's plug-ins and returns the first with this identifier, or null. It
  // reaches plug-ins whether or not the manager lists them.
  std::shared_ptr<OFX::Plugin> Find(PluginManager& manager, const std::string& identifier) {
    for (const auto& package : manager.OFXPackages())
      for (const auto& plugin : package->Plugins())
        if (plugin->Identifier() == identifier) return plugin;
    return nullptr;
  }

  TempDir dir;
  std::string plugins;
};

TEST_F(ManagerDescribe, NewestVersionsAreListedOlderMajorsFoundOnDemand) {
  for (const char* name : {"minor_2_1", "minor_2_0", "major_3_0", "major_2_5", "planar_3_0"})
    CopyBundle(name, plugins, name);
  auto manager = Start();

  // 2.1 listed, 2.0 (same major) gone.
  const zytl::ZyID minor = OFX::PluginZyID("net.pendrel.test.minor", 2, false);
  ASSERT_TRUE(Listed(*manager, minor)) << platform::WideToUtf8(manager->Log());
  // The listed entry for major 2 is the 2.1 bundle, not 2.0.
  EXPECT_EQ(manager->PluginByID(minor)->Version().Minor, 1);
  EXPECT_EQ(manager->PluginByID(OFX::PluginZyID("net.pendrel.test.minor", 2, true)), nullptr)
      << "no transition context, no transition";

  // 3.0 listed; 2.5 kept, found by its identifier, never listed.
  const zytl::ZyID three = OFX::PluginZyID("net.pendrel.test.major", 3, false);
  const zytl::ZyID two = OFX::PluginZyID("net.pendrel.test.major", 2, false);
  EXPECT_TRUE(Listed(*manager, three));
  EXPECT_FALSE(Listed(*manager, two));
  const std::shared_ptr<OFX::Plugin> older = Find(*manager, "net.pendrel.test.major");
  // Looking up major 2 by ID finds the kept 2.5 on demand. The lookup does not list it, and a
  // second lookup returns the same object.
  const std::shared_ptr<project::AbstractPlugin> found = manager->PluginByID(two);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Version().Major, 2);
  EXPECT_EQ(found->Version().Minor, 5);
  EXPECT_TRUE(found->IsOFX());
  EXPECT_FALSE(Listed(*manager, two));
  EXPECT_EQ(manager->PluginByID(two), found);

  // The planar tracker answers for the majors before its own.
  const zytl::ZyID planar = OFX::PluginZyID(OFX::kPlanarTrackerIdentifier, 3, false);
  ASSERT_TRUE(Listed(*manager, planar));
  // A major older than the planar tracker's own resolves to the same object as its listed version
  // 3.
  EXPECT_EQ(manager->PluginByID(OFX::PluginZyID(OFX::kPlanarTrackerIdentifier, 2, false)),
            manager->PluginByID(planar));
  EXPECT_EQ(manager->PluginByID(OFX::PluginZyID(OFX::kPlanarTrackerIdentifier, 3, true)), nullptr);
  // No bundle has major 1 of this identifier, so the lookup finds nothing.
  EXPECT_EQ(manager->PluginByID(OFX::PluginZyID("net.pendrel.test.minor", 1, false)), nullptr);

  // The wrappers' identity.
  const std::shared_ptr<project::AbstractPlugin> listed = manager->PluginByID(three);
  EXPECT_EQ(listed->ReverseDomainName(), "net.pendrel.test.major");
  EXPECT_EQ(listed->Name(), L"net.pendrel.test.major");
  EXPECT_EQ(listed->CategoryPath(), L"Fixtures");
  EXPECT_EQ(listed->Type(), project::AbstractPlugin::Type2D);
  EXPECT_EQ(listed->RequiredFeatures(), 0);
  EXPECT_EQ(listed->PluginManager(), manager.get());
  // OpenFX has no global properties: an empty manager, never an exception
  // thrown at the application.
  EXPECT_NO_THROW(EXPECT_NE(listed->GlobalProperties(), nullptr));
  EXPECT_TRUE(listed->InitializePlugin(false));
  EXPECT_NE(listed->Properties(project::AbstractPlugin::LocationTimeline), nullptr);
  EXPECT_NE(listed->UI(project::AbstractPlugin::LocationSequence), nullptr);
}

TEST_F(ManagerDescribe, ASecondStartRegistersFromTheCacheWithoutAnAction) {
  const std::string bundle = CopyBundle("minor_2_1", plugins, "minor");
  // The first start describes the plug-in. The manager is destroyed at once, so the second start
  // begins from what the first one left in the cache.
  Start().reset();
  // Holding the binary keeps its log across the two starts.
  const FixtureLog log(BinaryOf(bundle));
  log.Clear();
  auto manager = Start();
  const zytl::ZyID id = OFX::PluginZyID("net.pendrel.test.minor", 2, false);
  EXPECT_TRUE(Listed(*manager, id));
  // No action line at all: the plug-in is neither loaded nor described.
  EXPECT_EQ(Count(log.Text(), "action="), 0) << log.Text();
  const std::shared_ptr<OFX::Plugin> plugin = Find(*manager, "net.pendrel.test.minor");
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(plugin->IsDescribedFromCache());
  EXPECT_FALSE(plugin->IsLoaded());
  EXPECT_EQ(manager->PluginByID(id)->Name(), L"net.pendrel.test.minor");
  manager.reset();

  // A replaced binary is described again.
  const fs::path binary = BinaryOf(bundle);
  // Moving the modified time on by ten seconds stops it matching the cached ModifiedTime, so the
  // cache no longer counts as valid.
  fs::last_write_time(binary, fs::last_write_time(binary) + std::chrono::seconds(10));
  log.Clear();
  manager = Start();
  // The trailing newline keeps any longer action name that begins the same way out of the count.
  EXPECT_EQ(Count(log.Text(), "action=OfxActionDescribe\n"), 1) << log.Text();
  EXPECT_TRUE(Listed(*manager, id));
}

TEST_F(ManagerDescribe, APlugInThatCrashesWhileDescribedIsDisabledAtTheNextStart) {
  // With this style the child process reruns the test binary up to this test, which is why the
  // shared folder is passed through the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying child runs this test afresh: it must work in the parent's
  // folders, on the parent's copy of the binary.
  const char* shared = std::getenv("PENDREL_TEST_SHARED_DIR");
  // In the parent the variable is unset and the fixture's folder becomes the base. The child finds
  // it set and reuses that base.
  const std::string base = shared != nullptr ? std::string(shared) : dir.Path();
  setenv("PENDREL_TEST_SHARED_DIR", base.c_str(), 1);
  setenv("PENDREL_PROGRAM_DATA", (base + "/data").c_str(), 1);
  plugins = base + "/plugins";
  std::string bundle = plugins + "/crashes.ofx.bundle";
  // Only the parent copies the bundle. The child uses the copy already in the shared plug-in
  // folder.
  if (shared == nullptr) bundle = CopyBundle("abort_in_describe", plugins, "crashes");
  // The child dies in Start while the plug-in is described. The parent goes on.
  EXPECT_DEATH(Start(), "");
  unsetenv("PENDREL_TEST_SHARED_DIR");
  const std::string file =
      OFX::DescriptorCacheFile(OFX::OFXDescriptorCacheFolder(), "net.pendrel.test.crashes");
  // The child died after the cache file was written, so a file exists for the next start to read.
  ASSERT_TRUE(fs::exists(file));

  const FixtureLog log(BinaryOf(bundle));
  log.Clear();
  auto manager = Start();
  // The second start calls no action, registers nothing and has no OpenFX plug-ins.
  EXPECT_EQ(Count(log.Text(), "action="), 0) << log.Text();
  EXPECT_EQ(manager->PluginByID(OFX::PluginZyID("net.pendrel.test.crashes", 1, false)), nullptr);
  EXPECT_FALSE(manager->HasOFXPlugins());
}

TEST_F(ManagerDescribe, TheDescriptorCacheSaysNothingWhileThePlugInIsDescribed) {
  const std::string bundle = CopyBundle("minor_2_1", plugins, "minor");
  const std::string file = OFX::DescriptorCacheFile(OFX::OFXDescriptorCacheFolder(), "net.pendrel.test.minor");
  // The fixture plug-in gets the cache file's path through this variable. Its log then records
  // what the file held during describe, as three support digits.
  setenv("PENDREL_FIXTURE_DESCRIPTOR_FILE", file.c_str(), 1);
  const FixtureLog log(BinaryOf(bundle));
  log.Clear();
  auto manager = Start();
  unsetenv("PENDREL_FIXTURE_DESCRIPTOR_FILE");
  // Transitions, composition effects and timeline effects are all 0 while describing: the
  // supports-nothing marker.
  EXPECT_EQ(log.Values()["descriptor cache in describe"], "000");
  OFX::DescriptorCacheRecord record;
  ASSERT_TRUE(OFX::ReadDescriptorCache(record, file));
  EXPECT_FALSE(record.supportsTransitions);
  EXPECT_TRUE(record.supportsCompositionEffects);
  EXPECT_TRUE(record.supportsTimelineEffects);
  EXPECT_EQ(record.displayName, L"net.pendrel.test.minor");
  // The keywords begin with a space.
  EXPECT_EQ(record.keywords, L" ofx pendrel");

  // Closing with the cache cleared takes the descriptor caches too.
  manager->ClearOFXCacheOnClose(true);
  manager.reset();
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace kavo::pendrel
