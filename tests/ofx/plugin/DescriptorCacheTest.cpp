// The descriptor cache file: what is read back, what counts as valid for a
// plug-in, and that a damaged file is only a reason to describe again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ofx/plugin/DescriptorCache.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel::OFX {
namespace {

using ::pendrel::test::TempDir;

// As this host writes it.
const std::string kCurrent =
    "<Size>42</Size><HostCacheVersion>" + std::to_string(kOFXHostCacheVersion) + "</HostCacheVersion>";

std::string V2(const char* supports, const std::string& extra = kCurrent) {
  return std::string("<OFX_Plugin Version=\"2\"><MajorVersion>1</MajorVersion><MinorVersion>2</MinorVersion>"
                     "<ModifiedTime>1000</ModifiedTime>") +
         supports + "<CategoryPath>A|B</CategoryPath><DisplayName>Blur</DisplayName><Keywords>k ofx</Keywords>" +
         extra + "</OFX_Plugin>";
}

const char* const kAll =
    "<SupportsTransitions>1</SupportsTransitions><SupportsCompositionEffects>1</SupportsCompositionEffects>"
    "<SupportsTimelineEffects>1</SupportsTimelineEffects>";
const char* const kNone =
    "<SupportsTransitions>0</SupportsTransitions><SupportsCompositionEffects>0</SupportsCompositionEffects>"
    "<SupportsTimelineEffects>0</SupportsTimelineEffects>";

std::string V1(const char* supports) {
  return std::string("<OFX_Plugin Version=\"1\"><MajorVersion>1</MajorVersion><MinorVersion>2</MinorVersion>"
                     "<ModifiedTime>1000</ModifiedTime>") +
         supports + "<CategoryPath/><DisplayName/></OFX_Plugin>";
}

TEST(DescriptorCache, WhatParsesAndWhatDoesNot) {
  DescriptorCacheContents contents;
  ASSERT_TRUE(ParseDescriptorCache(V2(kAll), contents));
  EXPECT_EQ(contents.majorVersion, 1u);
  EXPECT_EQ(contents.minorVersion, 2u);
  EXPECT_EQ(contents.modifiedTime, 1000);
  EXPECT_EQ(contents.size, 42);
  EXPECT_TRUE(contents.supportsTransitions && contents.supportsCompositionEffects && contents.supportsTimelineEffects);
  EXPECT_EQ(contents.categoryPath, L"A|B");
  EXPECT_EQ(contents.displayName, L"Blur");
  EXPECT_EQ(contents.keywords, L"k ofx");
  EXPECT_EQ(contents.hostCacheVersion, kOFXHostCacheVersion);
  // Files of older hosts have no host cache version: still read, as 0.
  ASSERT_TRUE(ParseDescriptorCache(V2(kAll, "<Size>42</Size>"), contents));
  EXPECT_EQ(contents.hostCacheVersion, 0);
  EXPECT_EQ(contents.size, 42);

  // Older files knew no keywords: only their supports-nothing marker counts.
  EXPECT_TRUE(ParseDescriptorCache(V1(kNone), contents));
  EXPECT_EQ(contents.size, -1);
  EXPECT_FALSE(ParseDescriptorCache(V1(kAll), contents));

  const std::string bad[] = {
      "",
      "not xml",
      "<OFX_Package Version=\"2\"/>",
      V2(kAll, "").replace(V2(kAll, "").find("<Keywords>"), 26, ""),  // no keywords in version 2
      std::string(V2(kAll)).replace(V2(kAll).find("Version=\"2\""), 11, "Version=\"3\""),
      std::string(V2(kAll)).replace(V2(kAll).find("Version=\"2\""), 11, ""),
      std::string(V2(kAll)).replace(V2(kAll).find("<MajorVersion>1"), 15, "<MajorVersion>-1"),
      std::string(V2(kAll)).replace(V2(kAll).find("<MajorVersion>1"), 15, "<MajorVersion>99999999999"),
      std::string(V2(kAll)).replace(V2(kAll).find("<SupportsTransitions>1"), 22, "<SupportsTransitions>70000"),
      V2(kAll, "<Size>x</Size>"),
      V2(kAll, "<Size>42</Size><HostCacheVersion>-1</HostCacheVersion>"),
      V2(kAll, "<Size>42</Size><HostCacheVersion>one</HostCacheVersion>"),
      std::string(V2(kAll)).replace(V2(kAll).find("<DisplayName>"), 13, "<Nothing>"),
  };
  for (const std::string& text : bad) EXPECT_FALSE(ParseDescriptorCache(text, contents)) << text;
}

TEST(DescriptorCache, WrittenRecordsReadBack) {
  DescriptorCacheRecord record;
  record.majorVersion = 7;
  record.minorVersion = 3;
  record.modifiedTime = -5;
  record.size = 123456;
  record.supportsCompositionEffects = true;
  record.categoryPath = L"Fl\u00FCgel|<&>";
  record.displayName = L"\"Blur\"";
  record.keywords = L"a b";
  DescriptorCacheContents contents;
  ASSERT_TRUE(ParseDescriptorCache(FormatDescriptorCache(record), contents));
  EXPECT_EQ(contents.majorVersion, 7u);
  EXPECT_EQ(contents.minorVersion, 3u);
  EXPECT_EQ(contents.modifiedTime, -5);
  EXPECT_EQ(contents.size, 123456);
  EXPECT_FALSE(contents.supportsTransitions);
  EXPECT_TRUE(contents.supportsCompositionEffects);
  EXPECT_EQ(contents.categoryPath, record.categoryPath);
  EXPECT_EQ(contents.displayName, record.displayName);
  EXPECT_EQ(contents.keywords, record.keywords);
  EXPECT_EQ(contents.hostCacheVersion, kOFXHostCacheVersion);
}

TEST(DescriptorCache, ValidOnlyForTheSameVersionAndBinary) {
  TempDir dir;
  const std::string file = DescriptorCacheFile(dir.Path(), "com.example:blur");
  EXPECT_EQ(file, dir.Path() + "/com.example%3ablur.xml");
  std::ofstream(file) << V2(kAll);

  struct Case {
    const char* what;
    uint32_t major, minor;
    int64_t time, size;
    bool valid;
  };
  const Case cases[] = {
      {"same", 1, 2, 1000, 42, true},         {"new minor version", 1, 3, 1000, 42, false},
      {"new major version", 2, 2, 1000, 42, false}, {"binary replaced", 1, 2, 1001, 42, false},
      {"binary rebuilt within the second", 1, 2, 1000, 43, false},
  };
  for (const Case& c : cases) {
    DescriptorCacheRecord record;
    InitDescriptorCache(record, "com.example:blur", c.major, c.minor, c.time, c.size, dir.Path());
    EXPECT_EQ(record.valid, c.valid) << c.what;
    // The record then speaks for the plug-in as it is.
    EXPECT_EQ(record.minorVersion, c.minor) << c.what;
    EXPECT_EQ(record.modifiedTime, c.time) << c.what;
  }

  // Written by another host cache version, or by a host before there was
  // one: not trusted, described again.
  const std::string others[] = {"<Size>42</Size>", "<Size>42</Size><HostCacheVersion>0</HostCacheVersion>",
                                "<Size>42</Size><HostCacheVersion>" + std::to_string(kOFXHostCacheVersion - 1) +
                                    "</HostCacheVersion>",
                                "<Size>42</Size><HostCacheVersion>" + std::to_string(kOFXHostCacheVersion + 1) +
                                    "</HostCacheVersion>"};
  for (const std::string& other : others) {
    std::ofstream(file, std::ios::trunc) << V2(kNone, other);
    DescriptorCacheRecord record;
    InitDescriptorCache(record, "com.example:blur", 1, 2, 1000, 42, dir.Path());
    EXPECT_FALSE(record.valid) << other;
    EXPECT_EQ(record.hostCacheVersion, kOFXHostCacheVersion) << "rewritten as this host's";
  }

  // Damaged: not valid, and no exception for the scan to trip over.
  std::ofstream(file, std::ios::trunc) << "<OFX_Plugin Version=\"2\"><MajorVersion>1";
  DescriptorCacheRecord damaged;
  EXPECT_NO_THROW(InitDescriptorCache(damaged, "com.example:blur", 1, 2, 1000, 42, dir.Path()));
  EXPECT_FALSE(damaged.valid);

  // A version 1 file that supports nothing records a crash; it has no size
  // and no host cache version, so it is read but no longer trusted.
  std::ofstream(file, std::ios::trunc) << V1(kNone);
  DescriptorCacheRecord marker;
  InitDescriptorCache(marker, "com.example:blur", 1, 2, 1000, 42, dir.Path());
  EXPECT_FALSE(marker.valid);
  EXPECT_FALSE(marker.supportsTransitions || marker.supportsCompositionEffects || marker.supportsTimelineEffects);
  std::ofstream(file, std::ios::trunc) << V1(kAll);
  DescriptorCacheRecord stale;
  InitDescriptorCache(stale, "com.example:blur", 1, 2, 1000, 42, dir.Path());
  EXPECT_FALSE(stale.valid);

  // No folder: nothing is read or written.
  DescriptorCacheRecord none;
  InitDescriptorCache(none, "com.example:blur", 1, 2, 1000, 42, "");
  EXPECT_FALSE(none.valid);
  EXPECT_TRUE(none.cacheFile.empty());
}

TEST(DescriptorCache, AValidRecordIsNeverRewritten) {
  TempDir dir;
  DescriptorCacheRecord record;
  record.valid = true;
  const std::string file = dir.Path() + "/x.xml";
  WriteDescriptorCache(record, file);
  EXPECT_FALSE(std::filesystem::exists(file));
  record.valid = false;
  WriteDescriptorCache(record, file);
  EXPECT_TRUE(std::filesystem::exists(file));
  // A folder that does not exist: ignored.
  EXPECT_NO_THROW(WriteDescriptorCache(record, dir.Path() + "/missing/x.xml"));
}

// Another process describing the plug-in keeps the supports-nothing marker
// in the file and the file's lock held. A record made meanwhile, or one
// about to describe the plug-in, waits for that answer rather than taking
// the marker for a crash; one that waits longer than it will describes the
// plug-in itself and leaves the file to the other. A marker no process
// holds is a crash's and stays a verdict.
TEST(DescriptorCache, AMarkerOfAProcessStillDescribingIsNoVerdict) {
  TempDir dir;
  const std::string file = DescriptorCacheFile(dir.Path(), "com.example:blur");
  struct Case {
    const char* what;
    bool before;  // the marker is in the file before the record is made
    bool held;
    bool answers;  // the holder writes its answer after a while
    int waitMs;
    bool valid, readOnly, supports;
  };
  const Case cases[] = {
      {"marker held, answered while waiting", true, true, true, 10000, true, false, true},
      {"marker held longer than the wait", true, true, false, 100, false, true, false},
      {"marker of a crash", true, false, false, 10000, true, false, false},
      {"no file, described meanwhile", false, true, true, 10000, true, false, true},
      {"no file, described for longer than the wait", false, true, false, 100, false, true, false},
      {"no file, no other", false, false, false, 10000, false, false, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    if (c.before) std::ofstream(file) << V2(kNone);
    CacheFileLock other;
    if (c.held) other = CacheFileLock(file, std::chrono::milliseconds(0));
    ASSERT_EQ(other.GetState(), c.held ? CacheFileLock::State::Held : CacheFileLock::State::None) << c.what;
    std::thread holder([&] {
      if (!c.answers) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::ofstream(file, std::ios::trunc) << V2(kAll);
      other.Release();
    });
    DescriptorCacheRecord record;
    InitDescriptorCache(record, "com.example:blur", 1, 2, 1000, 42, dir.Path(), std::chrono::milliseconds(c.waitMs));
    // Not valid: about to be described, the marker goes in under the lock.
    const CacheFileLock mine = LockDescriptorCache(record, std::chrono::milliseconds(c.waitMs));
    holder.join();
    EXPECT_EQ(record.valid, c.valid) << c.what;
    EXPECT_EQ(record.readOnly, c.readOnly) << c.what;
    EXPECT_EQ(record.SupportsAnything(), c.supports) << c.what;
    // The lock stays only with a record that is to write.
    EXPECT_EQ(mine.GetState() == CacheFileLock::State::Held, !c.valid && !c.readOnly) << c.what;
    // Left to the other: what this one learns is not written.
    const std::string before = std::filesystem::exists(file) ? V2(c.answers ? kAll : kNone) : "";
    record.supportsTransitions = !record.supportsTransitions;
    WriteDescriptorCache(record, file);
    if (c.readOnly) {
      std::ifstream in(file);
      std::ostringstream text;
      text << in.rdbuf();
      EXPECT_EQ(text.str(), before) << c.what;
    }
  }
}

TEST(DescriptorCache, LockFilesKeepToTheFileSystemsNameLength) {
  EXPECT_EQ(CacheLockFile("/c/com.example%3ablur.xml"), "/c/com.example%3ablur.xml.lock");
  EXPECT_EQ(CacheLockFile(""), "");
  const std::string longA = DescriptorCacheFile("/c", std::string(300, 'a') + "1");
  const std::string longB = DescriptorCacheFile("/c", std::string(300, 'a') + "2");
  const std::string lockA = CacheLockFile(longA), lockB = CacheLockFile(longB);
  EXPECT_NE(lockA, lockB);
  for (const std::string& lock : {lockA, lockB}) {
    EXPECT_EQ(lock.rfind("/c/", 0), 0u) << lock;
    EXPECT_LE(lock.size() - 3, kMaxCacheFileName) << lock;
    EXPECT_EQ(lock.substr(lock.size() - 5), ".lock") << lock;
  }
}

}  // namespace
}  // namespace kavo::pendrel::OFX
