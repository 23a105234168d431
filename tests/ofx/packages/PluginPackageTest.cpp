// A package: its binary, its records and its package cache with the crash
// markers around every call into the binary.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ofx/host/OFXGlobalHost.h"
#include "ofx/packages/OFXPackageCache.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/Plugin.h"
#include "platform/text/Utf.h"
#include "tests/ofx/support/BundleTree.h"

namespace kavo::pendrel::OFX {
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

class Packages : public ::testing::Test {
 protected:
  Packages() {
    environment.cacheFolder = dir.Path() + "/cache";
    fs::create_directories(environment.cacheFolder);
    environment.host = host.Host();
  }
  ~Packages() override { unsetenv("PENDREL_FIXTURE_CACHE_FILE"); }

  std::string Bundle(const std::string& fixture, const std::string& as = "Fx") {
    return CopyBundle(fixture, dir.Path() + "/plugins", as);
  }
  std::string CacheFileOf(const std::string& bundle) {
    return OFXPackageCacheFile(environment.cacheFolder, Utf8ToWide(bundle));
  }
  // The fixture reads the cache file from inside every call.
  void WatchCache(const std::string& bundle) {
    setenv("PENDREL_FIXTURE_CACHE_FILE", CacheFileOf(bundle).c_str(), 1);
  }
  std::unique_ptr<PluginPackage> Make(const std::string& bundle) {
    return std::make_unique<PluginPackage>(Utf8ToWide(bundle), environment, false);
  }

  TempDir dir;
  OFXGlobalHost host{"Host", false, nullptr};
  PackageEnvironment environment;
};

TEST_F(Packages, TwoRecordsGiveTwoPluginsAndTheCacheMarksEveryCall) {
  const std::string bundle = Bundle("pair");
  WatchCache(bundle);
  const FixtureLog log(BinaryOf(bundle));
  auto package = Make(bundle);
  ASSERT_TRUE(package->IsLoaded());
  ASSERT_EQ(package->Plugins().size(), 2u);
  EXPECT_EQ(package->Plugins()[0]->Identifier(), "net.pendrel.test.pair");
  EXPECT_EQ(package->Plugins()[1]->Identifier(), "net.pendrel.test.pair.second");
  EXPECT_EQ(package->Plugins()[0]->Package(), package.get());
  EXPECT_NE(package->BinaryModifiedTime(), 0);
  // 0 before each call, 1 after it: read from inside the calls.
  EXPECT_EQ(log.Text(),
            "cache in OfxGetNumberOfPlugins=0\nOfxGetNumberOfPlugins=called\n"
            "cache in OfxGetPlugin 0=0\nOfxGetPlugin=called\n"
            "cache in OfxGetPlugin 1=0\nOfxGetPlugin=called\n");
  PackageCacheContents contents;
  ASSERT_TRUE(ParseOFXPackageCache(ReadFile(CacheFileOf(bundle)), contents));
  EXPECT_EQ(contents.compatiblePluginCount, 1);
  EXPECT_EQ(contents.path, Utf8ToWide(bundle));

  // What the manager does after describing: the count of enabled plug-ins.
  package->SetCompatiblePluginCount(2);
  package->WriteCache();
  ASSERT_TRUE(ParseOFXPackageCache(ReadFile(CacheFileOf(bundle)), contents));
  EXPECT_EQ(contents.compatiblePluginCount, 2);
  package->Unload();
  EXPECT_FALSE(package->IsLoaded());
  EXPECT_TRUE(package->Plugins().empty());

  // A second start: the cache is valid and nothing is written.
  const std::string before = ReadFile(CacheFileOf(bundle));
  log.Clear();
  auto again = Make(bundle);
  EXPECT_TRUE(again->CacheRecord().valid);
  EXPECT_EQ(again->Plugins().size(), 2u);
  EXPECT_EQ(ReadFile(CacheFileOf(bundle)), before);
  EXPECT_EQ(log.Text().find("cache in OfxGetNumberOfPlugins=2\n"), 0u) << log.Text();
}

TEST_F(Packages, ACrashInsideTheBinaryKeepsItUnloadedUntilItChanges) {
  const std::string bundle = Bundle("abort_in_get_plugin");
  const std::string cache = CacheFileOf(bundle);
  EXPECT_DEATH(Make(bundle), "");
  PackageCacheContents contents;
  ASSERT_TRUE(ParseOFXPackageCache(ReadFile(cache), contents));
  EXPECT_EQ(contents.compatiblePluginCount, 0);

  // The next start opens no binary.
  auto package = Make(bundle);
  EXPECT_TRUE(package->CacheRecord().valid);
  EXPECT_FALSE(package->IsLoaded());
  EXPECT_FALSE(package->WasLoadAttempted());
  EXPECT_TRUE(package->Plugins().empty());

  // A rebuilt binary is tried again.
  fs::copy_file(ofxtest::TestBundleBinary("pair"), BinaryOf(bundle), fs::copy_options::overwrite_existing);
  struct utimbuf later {};
  later.actime = later.modtime = contents.modifiedTime + 10;
  ASSERT_EQ(utime(BinaryOf(bundle).c_str(), &later), 0);
  auto rebuilt = Make(bundle);
  EXPECT_FALSE(rebuilt->CacheRecord().valid);
  EXPECT_TRUE(rebuilt->IsLoaded());
  EXPECT_EQ(rebuilt->Plugins().size(), 2u);
}

TEST_F(Packages, ABinaryRebuiltWithinTheSameSecondIsTriedAgain) {
  const std::string bundle = Bundle("pair");
  Make(bundle)->WriteCache();
  PackageCacheRecord record;
  record.bundlePath = Utf8ToWide(bundle);
  record.cacheFile = CacheFileOf(bundle);
  struct stat status {};
  ASSERT_EQ(stat(BinaryOf(bundle).c_str(), &status), 0);
  record.modifiedTime = status.st_mtime;
  record.size = status.st_size;
  EXPECT_TRUE(ReadOFXPackageCache(record));
  record.size += 1;
  EXPECT_FALSE(ReadOFXPackageCache(record));
}

TEST_F(Packages, BadCacheFilesAreNotValidAndAreRewritten) {
  const std::string bundle = Bundle("pair");
  const std::string cache = CacheFileOf(bundle);
  struct stat status {};
  ASSERT_EQ(stat(BinaryOf(bundle).c_str(), &status), 0);
  const std::string time = std::to_string(status.st_mtime);
  const std::string size = std::to_string(status.st_size);
  const std::string current = "<HostCacheVersion>" + std::to_string(kOFXHostCacheVersion) + "</HostCacheVersion>";
  auto file = [&](const std::string& version, const std::string& path, const std::string& mtime,
                  const std::string& count, const std::string& host) {
    return "<OFX_Package Version=\"" + version + "\"><Path>" + path + "</Path><ModifiedTime>" + mtime +
           "</ModifiedTime><CompatiblePluginCount>" + count + "</CompatiblePluginCount><Size>" + size + "</Size>" +
           host + "</OFX_Package>";
  };
  const std::string good = file("1", bundle, time, "0", current);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"not XML", "garbage"},
      {"cut short", good.substr(0, good.size() / 2)},
      {"version 2", file("2", bundle, time, "0", current)},
      {"another bundle", file("1", dir.Path() + "/elsewhere/Fx.ofx.bundle", time, "0", current)},
      {"count out of range", file("1", bundle, time, "-1", current)},
      {"count too large", file("1", bundle, time, "99999999999", current)},
      {"time not a number", file("1", bundle, "12ab", "0", current)},
      {"older binary", file("1", bundle, std::to_string(status.st_mtime - 5), "0", current)},
      {"empty", ""},
      // What a host before the current cache version recorded: it refused
      // plug-ins this one takes.
      {"no host cache version", file("1", bundle, time, "0", "")},
      {"older host cache version",
       file("1", bundle, time, "0",
            "<HostCacheVersion>" + std::to_string(kOFXHostCacheVersion - 1) + "</HostCacheVersion>")},
      {"host cache version not a number", file("1", bundle, time, "0", "<HostCacheVersion>x</HostCacheVersion>")},
  };
  for (const auto& c : cases) {
    {
      std::ofstream(cache, std::ios::binary | std::ios::trunc) << c.text;
    }
    auto package = Make(bundle);
    EXPECT_FALSE(package->CacheRecord().valid) << c.what;
    // Loaded afresh, and the file is whole and current again.
    EXPECT_EQ(package->Plugins().size(), 2u) << c.what;
    PackageCacheContents contents;
    ASSERT_TRUE(ParseOFXPackageCache(ReadFile(cache), contents)) << c.what;
    EXPECT_EQ(contents.modifiedTime, status.st_mtime) << c.what;
  }
  // The well-formed file with count 0 is honoured: no binary.
  {
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << good;
  }
  EXPECT_TRUE(Make(bundle)->Plugins().empty());
}

TEST_F(Packages, TwoBundlesWithOneBinaryNameKeepSeparateCaches) {
  const std::string a = CopyBundle("pair", dir.Path() + "/one", "Same");
  const std::string b = CopyBundle("pair", dir.Path() + "/two", "Same");
  EXPECT_NE(CacheFileOf(a), CacheFileOf(b));
  Make(a);
  Make(b);
  EXPECT_TRUE(Make(a)->CacheRecord().valid);
  EXPECT_TRUE(Make(b)->CacheRecord().valid);
}

TEST_F(Packages, WithoutACacheFolderNothingIsReadOrWritten) {
  environment.cacheFolder.clear();
  const std::string bundle = Bundle("pair");
  auto package = Make(bundle);
  EXPECT_TRUE(package->CacheRecord().cacheFile.empty());
  EXPECT_EQ(package->Plugins().size(), 2u);
  EXPECT_TRUE(fs::is_empty(dir.Path() + "/cache"));
}

TEST_F(Packages, BadBinariesGiveNoPluginsAndNeverCrash) {
  const struct {
    const char* fixture;
    std::size_t plugins;
    const char* reason;  // why there are none; empty for a host refused (told nowhere)
  } cases[] = {
      {"no_get_plugin", 0, "not an OpenFX binary: it exports no OfxGetPlugin"},
      {"null_record", 0, "no plug-in record this host takes (record 0: OfxGetPlugin answered null)"},
      {"other_api", 0,
       "no plug-in record this host takes (record 0: API OfxParticleSystemAPI version 1, not "
       "OfxImageEffectPluginAPI version 1)"},
      {"api_version_2", 0,
       "no plug-in record this host takes (record 0: API OfxImageEffectPluginAPI version 2, not "
       "OfxImageEffectPluginAPI version 1)"},
      {"negative_count", 0, "OfxGetNumberOfPlugins answered -1, not 0 to 4096"},
      {"huge_count", 0, "OfxGetNumberOfPlugins answered 2000000000, not 0 to 4096"},
      {"set_host_refuses", 0, ""},
      {"set_host_accepts", 1, ""},
      // Every identity of a plug-in is made from its identifier.
      {"leftout_null_id", 0, "no plug-in record this host takes (record 0: no identifier)"},
      {"leftout_empty_id", 0, "no plug-in record this host takes (record 0: no identifier)"},
      {"leftout_ok", 1, ""},
  };
  for (const auto& c : cases) {
    const std::string bundle = Bundle(c.fixture, c.fixture);
    auto package = Make(bundle);
    EXPECT_EQ(package->Plugins().size(), c.plugins) << c.fixture;
    EXPECT_EQ(package->FailureReason(), c.reason) << c.fixture;
    EXPECT_TRUE(package->RefusedRecords().empty()) << c.fixture;
  }
  // Not a library at all.
  const std::string text = dir.Path() + "/plugins/Text.ofx.bundle";
  fs::create_directories(text + "/Contents/Linux-x86-64");
  std::ofstream(text + "/Contents/Linux-x86-64/Text.ofx") << "not a library";
  auto package = Make(text);
  EXPECT_FALSE(package->IsLoaded());
  EXPECT_TRUE(package->WasLoadAttempted());
  EXPECT_TRUE(package->Plugins().empty());
  // No binary: the package cannot be made.
  fs::create_directories(dir.Path() + "/plugins/Empty.ofx.bundle/Contents");
  EXPECT_THROW(Make(dir.Path() + "/plugins/Empty.ofx.bundle"), fs::filesystem_error);
}

TEST_F(Packages, ABinaryWithoutUsablePluginsIsReleasedAtOnceAndNotOpenedAgain) {
  // Read records of no use, refused entry points or a refused host: the
  // binary is closed as soon as that is known, the cache already says 0.
  for (const char* fixture : {"other_api", "api_version_2", "null_record", "negative_count", "set_host_refuses",
                              "no_get_plugin"}) {
    const std::string bundle = Bundle(fixture, fixture);
    auto package = Make(bundle);
    EXPECT_TRUE(package->WasLoadAttempted()) << fixture;
    EXPECT_FALSE(package->IsLoaded()) << fixture;
    EXPECT_TRUE(package->Plugins().empty()) << fixture;
    EXPECT_EQ(dlopen(BinaryOf(bundle).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << fixture;
    // Loading again does not reopen it.
    EXPECT_TRUE(package->LoadPlugins(false));
    EXPECT_FALSE(package->IsLoaded()) << fixture;
    PackageCacheContents contents;
    ASSERT_TRUE(ParseOFXPackageCache(ReadFile(CacheFileOf(bundle)), contents)) << fixture;
    EXPECT_EQ(contents.compatiblePluginCount, 0) << fixture;
    auto again = Make(bundle);
    EXPECT_TRUE(again->CacheRecord().valid) << fixture;
    EXPECT_FALSE(again->WasLoadAttempted()) << fixture;
  }
}

TEST_F(Packages, ACrashWhileTheBinaryOpensLeavesTheMarker) {
  // Its initialisers run inside the loader, before any entry point.
  const std::string bundle = Bundle("abort_when_opened");
  {
    std::ofstream(CacheFileOf(bundle), std::ios::binary | std::ios::trunc) << "left by an older binary";
  }
  EXPECT_DEATH(Make(bundle), "");
  PackageCacheContents contents;
  ASSERT_TRUE(ParseOFXPackageCache(ReadFile(CacheFileOf(bundle)), contents));
  EXPECT_EQ(contents.compatiblePluginCount, 0);
  auto package = Make(bundle);
  EXPECT_TRUE(package->CacheRecord().valid);
  EXPECT_FALSE(package->WasLoadAttempted());
}

TEST_F(Packages, CacheFilesAreCreatedOrReplacedWhole) {
  // A scan lists the cache folder once; a file missing from that listing is
  // not looked for, and may have appeared since.
  const std::string bundle = Bundle("pair");
  const std::string cache = CacheFileOf(bundle);
  const std::string current = [&] {
    PackageEnvironment none;
    const std::string folder = dir.Path() + "/first";
    fs::create_directories(folder);
    none.cacheFolder = folder;
    none.host = environment.host;
    PluginPackage(Utf8ToWide(bundle), none, false).WriteCache();
    return ReadFile(OFXPackageCacheFile(folder, Utf8ToWide(bundle)));
  }();
  const struct {
    const char* what;
    const char* before;  // null: no file
    bool listed;  // in the scan's listing of the folder
    bool withListing;
    bool valid;
  } cases[] = {
      {"no file", nullptr, false, false, false},
      {"no file, listed as missing", nullptr, false, true, false},
      {"a bad file", "garbage", false, false, false},
      {"a bad file that appeared after the listing", "garbage", false, true, false},
      {"a bad file, listed", "garbage", true, true, false},
      {"a valid file that appeared after the listing", "current", false, true, false},
      {"a valid file, listed", "current", true, true, true},
  };
  for (const auto& c : cases) {
    fs::remove(cache);
    if (c.before != nullptr) {
      std::ofstream(cache, std::ios::binary) << (std::string(c.before) == "current" ? current : c.before);
    }
    environment.cacheFolderNames.reset();
    if (c.withListing) {
      auto names = std::make_shared<OFXCacheFolderNames>();
      if (c.listed) names->insert(fs::path(cache).filename().string());
      environment.cacheFolderNames = names;
    }
    auto package = Make(bundle);
    EXPECT_EQ(package->CacheRecord().valid, c.valid) << c.what;
    EXPECT_EQ(package->Plugins().size(), 2u) << c.what;
    EXPECT_EQ(ReadFile(cache), current) << c.what;
    // Nothing else in the folder but the cache file's lock: no temporary
    // file left behind.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(environment.cacheFolder)) {
      if (entry.path() == CacheLockFile(cache)) continue;
      files += entry.path() == cache ? 1 : 100;
    }
    EXPECT_EQ(files, 1u) << c.what;
  }
}

// Another process asking the binary keeps its marker (0) in the file and the
// file's lock held. A package made meanwhile waits for the answer rather
// than taking the 0 for a crash; one that waits longer than it will asks
// the binary itself and leaves the file to the other. A 0 no process holds
// is a crash's (or a binary's without plug-ins) and stays a verdict.
TEST_F(Packages, AMarkerOfAProcessStillAskingIsNoVerdict) {
  const std::string bundle = Bundle("pair");
  const std::string cache = CacheFileOf(bundle);
  PackageCacheRecord other;
  InitOFXPackageCache(other, Utf8ToWide(bundle), environment.cacheFolder);
  other.compatiblePluginCount = 0;
  const std::string marker = FormatOFXPackageCache(other);
  other.compatiblePluginCount = 2;
  const std::string answer = FormatOFXPackageCache(other);
  struct Case {
    const char* what;
    bool marked;  // the marker is in the file, else no file yet
    bool held;
    bool answers;  // the holder writes its answer after a while
    int waitMs;
    std::size_t plugins;
    bool valid;
    std::string file;  // what the file holds after the package was made
  };
  const Case cases[] = {
      {"marker held, answered while waiting", true, true, true, 10000, 2, true, answer},
      {"marker held longer than the wait", true, true, false, 100, 2, false, marker},
      {"marker of a crash", true, false, false, 10000, 0, true, marker},
      {"no file, answered while waiting", false, true, true, 10000, 2, true, answer},
      {"no file, asked for longer than the wait", false, true, false, 100, 2, false, ""},
  };
  for (const Case& c : cases) {
    fs::remove(cache);
    if (c.marked) std::ofstream(cache, std::ios::binary) << marker;
    CacheFileLock lock;
    if (c.held) lock = CacheFileLock(cache, std::chrono::milliseconds(0));
    ASSERT_EQ(lock.GetState(), c.held ? CacheFileLock::State::Held : CacheFileLock::State::None) << c.what;
    std::thread holder([&] {
      if (!c.answers) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::ofstream(cache, std::ios::binary | std::ios::trunc) << answer;
      lock.Release();
    });
    environment.cacheLockWait = std::chrono::milliseconds(c.waitMs);
    auto package = Make(bundle);
    holder.join();
    EXPECT_EQ(package->Plugins().size(), c.plugins) << c.what;
    EXPECT_EQ(package->CacheRecord().valid, c.valid) << c.what;
    // What the manager does after describing writes nothing either.
    package->SetCompatiblePluginCount(1);
    package->WriteCache();
    EXPECT_EQ(ReadFile(cache), c.file) << c.what;
  }
}

TEST_F(Packages, SetHostIsCalledBeforeThePluginsAreAskedFor) {
  const std::string bundle = Bundle("set_host_accepts");
  WatchCache(bundle);
  const FixtureLog log(BinaryOf(bundle));
  auto package = Make(bundle);
  EXPECT_EQ(log.Text().find("cache in OfxSetHost=0\nOfxSetHost=host\ncache in OfxGetNumberOfPlugins=0\n"), 0u)
      << log.Text();
}

}  // namespace
}  // namespace kavo::pendrel::OFX
