#pragma once
// The package cache: one small XML file per OpenFX bundle, below the
// program-data folder, that records how many of its binary's plug-ins proved
// compatible. A binary recorded with none is not loaded again; a binary that
// brought the process down while it was first opened or asked for its
// plug-ins leaves 0 behind (the crash marker) and is not loaded again either,
// until the binary changes.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "ofx/packages/CacheFiles.h"

namespace kavo::pendrel::OFX {

// Plug-ins of one binary the host takes at most; a larger count is refused.
constexpr int32_t kMaxPluginsPerBinary = 4096;

struct PackageCacheRecord {
  // A cache file was read, names this bundle and matches the binary as it is.
  bool valid = false;
  std::wstring bundlePath;
  // Full path of the cache file (UTF-8); empty: nothing is read or written.
  std::string cacheFile;
  int32_t compatiblePluginCount = 0;
  // The binary's last-write time (whole seconds since 1970 UTC) and size,
  // read when the record was made.
  int64_t modifiedTime = 0;
  int64_t size = 0;
  // Of the host that writes the file; one another host generation wrote is
  // not valid.
  int64_t hostCacheVersion = kOFXHostCacheVersion;
  // The last read found no file: the next write creates it in place rather
  // than replacing it.
  bool fileMissing = false;
  // Another process was asking the binary for longer than this one waits:
  // this one asks it too but leaves the file to that one.
  bool readOnly = false;
  // The file the last read found, to tell whether it has changed since.
  CacheFileIdentity readIdentity;
};

// What a cache file holds, before it is compared with a binary.
struct PackageCacheContents {
  std::wstring path;
  int64_t modifiedTime = 0;
  int64_t size = 0;
  int32_t compatiblePluginCount = 0;
  // 0: written before the host recorded one.
  int64_t hostCacheVersion = 0;
};

// The edition's cache folder below the program-data folder, created with its
// parents when missing; empty when there is no program-data folder or it
// cannot be created.
std::string OFXPluginCacheFolder(int edition);

// The cache file of a bundle: the binary name and a hash of the whole bundle
// path, so two bundles with one binary name keep apart. Empty when `folder`
// or the binary name is empty.
std::string OFXPackageCacheFile(const std::string& folder, const std::wstring& bundlePath);

// Parses the text of a cache file. False for anything but a complete
// "OFX_Package" of version 1 with in-range numbers; never throws.
bool ParseOFXPackageCache(const std::string& utf8, PackageCacheContents& contents);

// The two readers behind ParseOFXPackageCache. The quick one takes the form
// this host writes and is false whenever unsure; the document reader takes
// any XML. Whatever the quick one accepts, the document reader reads alike.
bool ParseOFXPackageCacheQuick(const std::string& utf8, PackageCacheContents& contents);
bool ParseOFXPackageCacheDocument(const std::string& utf8, PackageCacheContents& contents);
// A number of the cache: optional '-' and decimal digits, white space
// around, within [low, high].
bool ParseOFXPackageCacheInteger(const std::string& text, int64_t low, int64_t high, int64_t& value);

// The text WriteOFXPackageCache stores for `record`.
std::string FormatOFXPackageCache(const PackageCacheRecord& record);
// The same text, always through the XML document (FormatOFXPackageCache
// lays out plain paths itself, to the byte).
std::string FormatOFXPackageCacheDocument(const PackageCacheRecord& record);

// Sets `record.valid` and, when valid, its count. A file that cannot be
// read, does not parse, names another bundle or another binary, or was
// written by another host cache version, is not valid.
bool ReadOFXPackageCache(PackageCacheRecord& record);

// Writes the file unless the record is valid, read-only or has no file. A missing file
// is created with the whole text in one write; an existing one is replaced
// whole from a temporary file. Either way a process that dies meanwhile
// never leaves a file that reads as valid. Failures are ignored: the cache
// is an optimisation and a guard, never a requirement. True when written.
bool WriteOFXPackageCache(const PackageCacheRecord& record);

// The names of a cache folder's entries at one moment.
using OFXCacheFolderNames = std::unordered_set<std::string>;
// Null when the folder cannot be read.
std::shared_ptr<const OFXCacheFolderNames> ListOFXPackageCacheFolder(const std::string& folder);

// Fills the record for a bundle: its file, the binary's time and size, and
// what the cache says. Throws std::filesystem::filesystem_error when the
// binary is missing or unreadable. An invalid cache is left to its package,
// whose first crash marker replaces it. With `names` (a listing of `folder`),
// a file not among them is taken as missing without looking.
void InitOFXPackageCache(PackageCacheRecord& record, const std::wstring& bundlePath, const std::string& folder,
                         const OFXCacheFolderNames* names = nullptr);

}  // namespace kavo::pendrel::OFX
