// A plug-in left out at one start only because another one won (a second
// copy of the same version, an older minor version, a name a registered
// plug-in has) is registered at a later start once the winner is gone. A
// binary that brought the process down, or had no usable plug-in, still
// stays unopened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/manager/PluginManager.h"
#include "ofx/packages/OFXPackageCache.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginIdentity.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/ScanFolders.h"

namespace kavo::pendrel {
namespace {

namespace fs = std::filesystem;
using kavo::platform::Utf8ToWide;
using ofxtest::CopyBundle;

class ManagerOutranked : public ::testing::Test, protected ofxtest::ScanFolders {
 protected:
  std::shared_ptr<PluginManager> Start(int flags = PluginManager::LoadOFX) {
    return ScanFolders::Start(flags, PluginManager::LogErrors);
  }

  // The package of `bundle` at this start; null when the scan made none.
  static std::shared_ptr<OFX::PluginPackage> PackageOf(const PluginManager& manager, const std::string& bundle) {
    for (const auto& package : manager.OFXPackages())
      if (package->NarrowBundlePath() == bundle) return package;
    return nullptr;
  }

  // The bundle the registered plug-in of `id` came from; empty when none is.
  static std::string RegisteredFrom(PluginManager& manager, const zytl::ZyID& id) {
    if (!manager.PluginByID(id)) return std::string();
    for (const auto& package : manager.OFXPackages())
      for (const auto& plugin : package->Plugins())
        if (plugin->IsUsable() && plugin->EffectID() == id) return package->NarrowBundlePath();
    return std::string();
  }

  static int CachedCount(const std::string& bundle) {
    std::ifstream in(OFX::OFXPackageCacheFile(OFX::OFXPluginCacheFolder(2000), Utf8ToWide(bundle)),
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    OFX::PackageCacheContents contents;
    return OFX::ParseOFXPackageCache(text.str(), contents) ? contents.compatiblePluginCount : -1;
  }
};

TEST_F(ManagerOutranked, ASecondCopyInAnotherSearchFolderComesBackWhenTheFirstGoes) {
  const std::string first = CopyBundle("minor_2_0", dir.Path() + "/a", "copy");
  const std::string second = CopyBundle("minor_2_0", dir.Path() + "/b", "copy");
  setenv("OFX_PLUGIN_PATH", (dir.Path() + "/a:" + dir.Path() + "/b").c_str(), 1);
  const zytl::ZyID id = OFX::PluginZyID("net.pendrel.test.minor", 2, false);
  {
    auto manager = Start();
    EXPECT_EQ(RegisteredFrom(*manager, id), first);
    EXPECT_EQ(manager->Plugins().size(), 1u);
  }
  EXPECT_EQ(CachedCount(second), 1);
  fs::remove_all(first);
  auto manager = Start();
  EXPECT_EQ(RegisteredFrom(*manager, id), second) << platform::WideToUtf8(manager->Log());
}

TEST_F(ManagerOutranked, AnOlderMinorVersionComesBackWhenTheNewerIsUninstalled) {
  const std::string newer = CopyBundle("minor_2_1", plugins, "newer");
  const std::string older = CopyBundle("minor_2_0", plugins, "older");
  const zytl::ZyID id = OFX::PluginZyID("net.pendrel.test.minor", 2, false);
  {
    auto manager = Start();
    EXPECT_EQ(RegisteredFrom(*manager, id), newer);
    // Told, with the version that is used.
    EXPECT_NE(platform::WideToUtf8(manager->Log())
                  .find("OpenFX plug-in net.pendrel.test.minor 2.0 (" + older + ") disabled: version 2.1 is used, in " +
                        newer),
              std::string::npos)
        << platform::WideToUtf8(manager->Log());
  }
  fs::remove_all(newer);
  auto manager = Start();
  EXPECT_EQ(RegisteredFrom(*manager, id), older);
  const auto registered = manager->PluginByID(id);
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registered->Version().Minor, 0);
}

TEST_F(ManagerOutranked, APlugInNamedLikeARegisteredOneComesBackWithoutIt) {
  // Named like the built-in curves plug-in, which native loading registers.
  const std::string clash = CopyBundle("clash", plugins, "clash");
  const zytl::ZyID id = OFX::PluginZyID("com.torvenix.Curves", 1, false);
  {
    auto manager = Start(PluginManager::LoadNative | PluginManager::LoadOFX);
    EXPECT_TRUE(RegisteredFrom(*manager, id).empty());
    EXPECT_NE(platform::WideToUtf8(manager->Log()).find("disabled: a plug-in registered before has this name"),
              std::string::npos)
        << platform::WideToUtf8(manager->Log());
  }
  EXPECT_EQ(CachedCount(clash), 1);
  auto manager = Start(PluginManager::LoadOFX);
  EXPECT_EQ(RegisteredFrom(*manager, id), clash);
}

TEST_F(ManagerOutranked, ACrashedOrUnusableBinaryStillStaysUnopened) {
  const std::string unusable = CopyBundle("leftout_describe_1", plugins, "unusable");
  const std::string crashed = CopyBundle("minor_2_0", plugins, "crashed");
  Start().reset();
  EXPECT_EQ(CachedCount(unusable), 0);
  // What a start that died inside the binary leaves: the crash marker for
  // the binary as it is.
  OFX::PackageCacheRecord record;
  OFX::InitOFXPackageCache(record, Utf8ToWide(crashed), OFX::OFXPluginCacheFolder(2000));
  record.valid = false;
  record.compatiblePluginCount = 0;
  ASSERT_TRUE(OFX::WriteOFXPackageCache(record));

  auto manager = Start();
  for (const std::string& bundle : {unusable, crashed}) {
    const auto package = PackageOf(*manager, bundle);
    ASSERT_NE(package, nullptr) << bundle;
    EXPECT_FALSE(package->WasLoadAttempted()) << bundle;
    EXPECT_TRUE(package->Plugins().empty()) << bundle;
  }
  EXPECT_TRUE(manager->Plugins().empty());
}

}  // namespace
}  // namespace kavo::pendrel
