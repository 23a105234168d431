#pragma once
// The descriptor cache: one small XML file per OpenFX plug-in identifier,
// below the program-data folder, recording in which of the host's uses the
// plug-in can serve and its names, so that a later start registers it
// without sending it any action. Written as supporting nothing before the
// plug-in is first described, it also disables, at the next start, a
// plug-in that brought the process down while it was described.
#include <chrono>
#include <cstdint>
#include <string>

#include "ofx/packages/CacheFiles.h"

namespace kavo::pendrel::OFX {

class Plugin;

// Longest cache file name the file systems take; a longer one is hashed.
constexpr std::size_t kMaxCacheFileName = 255;

struct DescriptorCacheContents {
  unsigned version = 2;
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  int64_t modifiedTime = 0;
  // -1: the file records no size (older files).
  int64_t size = -1;
  // 0: written before the host recorded one.
  int64_t hostCacheVersion = 0;
  bool supportsTransitions = false;
  bool supportsCompositionEffects = false;
  bool supportsTimelineEffects = false;
  std::wstring categoryPath;
  std::wstring displayName;
  std::wstring keywords;
};

struct DescriptorCacheRecord {
  // Read, and matches the plug-in's version and binary; fixed when made.
  bool valid = false;
  std::string identifier;
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  // The binary's last-write time (whole seconds since 1970 UTC) and size.
  int64_t modifiedTime = 0;
  int64_t size = 0;
  // Of the host that wrote the file; valid only when it is this host's.
  int64_t hostCacheVersion = kOFXHostCacheVersion;
  bool supportsTransitions = false;
  bool supportsCompositionEffects = false;
  bool supportsTimelineEffects = false;
  std::wstring categoryPath;
  std::wstring displayName;
  std::wstring keywords;
  // Full path (UTF-8); empty: nothing is read or written.
  std::string cacheFile;
  // Another process was describing the plug-in for longer than this one
  // waits: this one describes it too but leaves the file to that one.
  bool readOnly = false;

  bool SupportsAnything() const {
    return supportsTransitions || supportsCompositionEffects || supportsTimelineEffects;
  }

  // While not valid: takes what describing taught (supports-nothing for a
  // disabled plug-in) and writes the file.
  void UpdateFromPlugin(const Plugin& plugin);
};

// The cache folder below the program-data folder, the same for every
// edition, created when missing; empty when it cannot be had.
std::string OFXDescriptorCacheFolder();

// `folder`/ESCAPED.xml: "%" and two lower-case hex digits for each of
// % " < > : = { } ? / | \ in the identifier. A name too long for the file
// system keeps a prefix and gets a hash of the identifier.
std::string DescriptorCacheFile(const std::string& folder, const std::string& identifier);

// Parses a cache file. False for anything but a complete "OFX_Plugin" of
// version 0 to 2 (versions below 2 only when they support nothing); never
// throws. A file without "HostCacheVersion" reads as host cache version 0.
bool ParseDescriptorCache(const std::string& utf8, DescriptorCacheContents& contents);
std::string FormatDescriptorCache(const DescriptorCacheRecord& record);

// Reads `file` into the record's content fields; false when it cannot be
// read or parsed (the record is then left as it was).
bool ReadDescriptorCache(DescriptorCacheRecord& record, const std::string& file);
// Writes unless the record is valid or read-only or `file` is empty;
// replaces the file whole. Failures are ignored.
void WriteDescriptorCache(const DescriptorCacheRecord& record, const std::string& file);

// Makes the record of a plug-in: reads its file from `folder` and decides
// whether it is valid. A malformed file, or one another host cache version
// wrote, is not valid. A file that supports nothing may be the crash marker
// of another process describing the plug-in right now: the file's lock is
// waited for (at most `lockWait`) and the file read again; still held after
// that, the record is not valid and read-only.
void InitDescriptorCache(DescriptorCacheRecord& record, const std::string& identifier, uint32_t majorVersion,
                         uint32_t minorVersion, int64_t modifiedTime, int64_t size, const std::string& folder,
                         std::chrono::milliseconds lockWait = kCacheLockWait);

// Before a plug-in whose record is not valid is described: takes the file's
// lock, held until the description is written, so that the marker is known
// as this process's while it lives. Another process may have described the
// plug-in while this one waited: the record then becomes valid from the
// file and the lock goes at once. Busy: the record turns read-only.
CacheFileLock LockDescriptorCache(DescriptorCacheRecord& record, std::chrono::milliseconds lockWait);

}  // namespace kavo::pendrel::OFX
