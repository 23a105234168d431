#pragma once
// One OpenFX bundle: its binary, loaded when needed, the plug-in records the
// binary returns and one Plugin per usable record, and the package cache
// that decides whether the binary is loaded at all and marks each call into
// it while the binary is new.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ofx/packages/OFXPackageCache.h"
#include "ofxCore.h"

namespace kavo::pendrel::OFX {

class Plugin;
class PluginManagerServices;

// What a package needs of its surroundings. From a manager: its edition's
// cache folder and its global host; tests give their own.
struct PackageEnvironment {
  PluginManagerServices* manager = nullptr;
  // Empty: no package cache is read or written.
  std::string cacheFolder;
  // Handed to a binary that exports "OfxSetHost"; without one such a binary
  // gives no plug-ins.
  OfxHost* host = nullptr;
  // A listing of the cache folder made when a scan began: a package whose
  // cache file is not in it does not look for the file. Null: every one does.
  std::shared_ptr<const OFXCacheFolderNames> cacheFolderNames;
  // How long a package or plug-in waits for another process asking its
  // binary before it asks the binary itself.
  std::chrono::milliseconds cacheLockWait = kCacheLockWait;

  static PackageEnvironment For(PluginManagerServices* manager);
};

class PluginPackage {
 public:
  using NumberOfPluginsEntry = int (*)();
  using GetPluginEntry = OfxPlugin* (*)(int);
  using SetHostEntry = OfxStatus (*)(const OfxHost*);

  // Reads the package cache and loads the plug-ins unless the cache says
  // the binary has none. Throws std::filesystem::filesystem_error when the
  // binary is missing or unreadable.
  PluginPackage(const std::wstring& bundlePath, const PackageEnvironment& environment, bool verbose);
  PluginPackage(const std::wstring& bundlePath, PluginManagerServices* manager, bool verbose);
  ~PluginPackage();
  PluginPackage(const PluginPackage&) = delete;
  PluginPackage& operator=(const PluginPackage&) = delete;

  // Loads the binary when needed and makes the plug-ins. With `useCache`, a
  // valid cache recording no compatible plug-in leaves the binary unopened.
  // A binary that fails to load is never tried again by this package.
  // Always true.
  bool LoadPlugins(bool useCache);
  // Destroys the plug-ins (each loaded one gets its unload action) and
  // releases the binary.
  void Unload();

  const std::vector<std::shared_ptr<Plugin>>& Plugins() const { return plugins_; }
  // Why the binary gave no plug-in at this start ("OfxGetNumberOfPlugins
  // threw", the loader's error, ...); empty when it gave some, was not
  // opened, or refused this host through OfxSetHost (skipped silently, as
  // OpenFX asks).
  const std::string& FailureReason() const { return failureReason_; }
  // Why each record the binary returned was not made a plug-in, while
  // others were ("record 1: no identifier").
  const std::vector<std::string>& RefusedRecords() const { return refusedRecords_; }
  // A valid package cache recorded no usable plug-in, so the binary was
  // left unopened.
  bool SkippedByCache() const { return cache_.valid && cache_.compatiblePluginCount == 0 && !loadAttempted_; }
  bool IsLoaded() const { return module_ != nullptr; }
  bool WasLoadAttempted() const { return loadAttempted_; }
  const std::wstring& BundlePath() const { return bundlePath_; }
  const std::string& NarrowBundlePath() const { return narrowBundlePath_; }
  const std::string& BinaryPath() const { return binaryPath_; }
  // Last-write time of the binary when it was loaded; 0 before.
  int64_t BinaryModifiedTime() const { return binaryModifiedTime_; }
  PluginManagerServices* Manager() const { return environment_.manager; }
  std::chrono::milliseconds CacheLockWait() const { return environment_.cacheLockWait; }

  int32_t CompatiblePluginCount() const { return cache_.compatiblePluginCount; }
  void SetCompatiblePluginCount(int32_t count) { cache_.compatiblePluginCount = count; }
  const PackageCacheRecord& CacheRecord() const { return cache_; }
  // Writes the package cache unless it was valid when read.
  void WriteCache() const { WriteOFXPackageCache(cache_); }

 private:
  bool LoadBinary();
  // Before the cache decides anything: a record that may lead to markers
  // (none yet, or a count of 0, which another process asking the binary
  // right now also shows) waits for the cache file's lock and reads the
  // file again. Held while this process may write markers.
  CacheFileLock LockCache();
  // Closes the binary without unloading plug-ins: for a binary none of
  // whose plug-ins the host uses.
  void ReleaseBinary();
  // Stores `count` in an invalid cache unless the file holds it already.
  void MarkCache(int32_t count);
  // Runs one call into the binary with the crash marker (0) in the file
  // while the cache is not valid. False when the call threw.
  template <class Call>
  bool MarkedCall(Call&& call);
  // The records the binary offers, or none when any call failed.
  bool ReadRecords();
  void Report(const std::string& text) const;
  // Records why the binary gives no plug-in, and reports it.
  void Fail(const std::string& reason);

  PackageCacheRecord cache_;
  // The count this package last wrote to an invalid cache; -1: none yet.
  int32_t writtenCount_ = -1;
  PackageEnvironment environment_;
  std::wstring bundlePath_;
  std::string narrowBundlePath_;
  std::string binaryPath_;
  int64_t binaryModifiedTime_ = 0;
  bool verbose_;
  // Inside the constructor, just after the binary's time was read.
  bool constructing_ = false;
  void* module_ = nullptr;
  bool loadAttempted_ = false;
  NumberOfPluginsEntry numberOfPlugins_ = nullptr;
  GetPluginEntry getPlugin_ = nullptr;
  SetHostEntry setHost_ = nullptr;
  std::vector<std::shared_ptr<Plugin>> plugins_;
  std::vector<OfxPlugin*> records_;
  std::string failureReason_;
  std::vector<std::string> refusedRecords_;
};

}  // namespace kavo::pendrel::OFX
