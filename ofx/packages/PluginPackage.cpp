#include "ofx/packages/PluginPackage.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "foundation/context/OpenGLContextManager.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/BundlePaths.h"
#include "ofx/plugin/Plugin.h"
#include "ofxImageEffect.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel::OFX {

namespace {

// Only image effects of the API version this host speaks, each with an
// identifier; a binary may hold plug-ins of other APIs beside them. Empty
// when the record is taken.
std::string RecordRefusal(const OfxPlugin* record) {
  if (record == nullptr) return "OfxGetPlugin answered null";
  if (record->pluginApi == nullptr || std::strcmp(record->pluginApi, kOfxImageEffectPluginApi) != 0 ||
      record->apiVersion != kOfxImageEffectPluginApiVersion) {
    const std::string api = record->pluginApi != nullptr ? record->pluginApi : "(null)";
    return "API " + api + " version " + std::to_string(record->apiVersion) + ", not " + kOfxImageEffectPluginApi +
           " version " + std::to_string(kOfxImageEffectPluginApiVersion);
  }
  // Every identity of a plug-in is made from its identifier.
  if (record->pluginIdentifier == nullptr || record->pluginIdentifier[0] == '\0') return "no identifier";
  return std::string();
}

}  // namespace

PackageEnvironment PackageEnvironment::For(PluginManagerServices* manager) {
  PackageEnvironment environment;
  environment.manager = manager;
  if (manager != nullptr) {
    environment.cacheFolder = OFXPluginCacheFolder(manager->HostEdition());
    environment.host = manager->GetOFXHost().Host();
  }
  return environment;
}

PluginPackage::PluginPackage(const std::wstring& bundlePath, PluginManagerServices* manager, bool verbose)
    : PluginPackage(bundlePath, PackageEnvironment::For(manager), verbose) {}

PluginPackage::PluginPackage(const std::wstring& bundlePath, const PackageEnvironment& environment, bool verbose)
    : environment_(environment),
      bundlePath_(bundlePath),
      narrowBundlePath_(kavo::platform::WideToFileName(bundlePath)),
      binaryPath_(BundleBinaryPath(bundlePath)),
      verbose_(verbose) {
  InitOFXPackageCache(cache_, bundlePath, environment_.cacheFolder, environment_.cacheFolderNames.get());
  // Stale once this package writes; and not kept alive by every package.
  environment_.cacheFolderNames.reset();
  // Every marker of this package is written below, and answered before the
  // lock goes.
  const CacheFileLock lock = LockCache();
  constructing_ = true;
  LoadPlugins(true);
  constructing_ = false;
  // An invalid cache is made current even when the binary never ran.
  if (!cache_.valid && writtenCount_ < 0) MarkCache(cache_.compatiblePluginCount);
}

CacheFileLock PluginPackage::LockCache() {
  // A count above 0 opens the binary with no marker.
  if (cache_.cacheFile.empty() || (cache_.valid && cache_.compatiblePluginCount > 0)) return CacheFileLock();
  CacheFileLock lock(cache_.cacheFile, environment_.cacheLockWait);
  if (lock.Busy()) {
    // The holder still asks the binary: its 0 is no verdict, and its file
    // is its own.
    cache_.valid = false;
    cache_.readOnly = true;
  } else if (lock.GetState() == CacheFileLock::State::Held && (cache_.valid || lock.Waited())) {
    // The holder has answered meanwhile; or the 0 is a crash's, or a
    // binary's with no plug-in for this host. (With no file and no holder,
    // this process asks the binary itself.) An answer replaces the file
    // whole, so an unchanged file still holds what was read.
    CacheFileIdentity now;
    if (!cache_.valid || !StatCacheFile(cache_.cacheFile, now) || !(now == cache_.readIdentity)) {
      ReadOFXPackageCache(cache_);
    }
    if (cache_.valid) lock.Release();
  }
  return lock;
}

PluginPackage::~PluginPackage() {
  try {
    Unload();
  } catch (...) {
  }
}

void PluginPackage::Report(const std::string& text) const {
  if (!verbose_) return;
  std::fprintf(stdout, "%s\n\t%s\n", text.c_str(), narrowBundlePath_.c_str());
  std::fflush(stdout);
}

void PluginPackage::Fail(const std::string& reason) {
  failureReason_ = reason;
  Report(reason);
}

bool PluginPackage::LoadBinary() {
  if (module_ != nullptr) return true;
  if (loadAttempted_) return false;
  loadAttempted_ = true;
  if (binaryPath_.empty()) return false;
  // Opening runs the binary's initialisers: the crash marker goes first.
  MarkCache(0);
  std::string error;
  void* module = kavo::platform::OpenLibrary(binaryPath_, &error);
  if (module == nullptr) {
    Fail("cannot load the binary: " + error);
    return false;
  }
  // The time read when the package was made, unless that was a while ago.
  if (constructing_) {
    binaryModifiedTime_ = cache_.modifiedTime;
  } else {
    struct stat status {};
    binaryModifiedTime_ = ::stat(binaryPath_.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_mtime) : 0;
  }
  auto numberOfPlugins = reinterpret_cast<NumberOfPluginsEntry>(kavo::platform::FindSymbol(module, "OfxGetNumberOfPlugins"));
  auto getPlugin = reinterpret_cast<GetPluginEntry>(kavo::platform::FindSymbol(module, "OfxGetPlugin"));
  if (numberOfPlugins == nullptr || getPlugin == nullptr) {
    // Not an OpenFX binary: nothing of it is ever called.
    Fail(std::string("not an OpenFX binary: it exports no ") +
         (numberOfPlugins == nullptr ? "OfxGetNumberOfPlugins" : "OfxGetPlugin"));
    kavo::platform::CloseLibrary(module);
    return false;
  }
  module_ = module;
  numberOfPlugins_ = numberOfPlugins;
  getPlugin_ = getPlugin;
  setHost_ = reinterpret_cast<SetHostEntry>(kavo::platform::FindSymbol(module, "OfxSetHost"));
  return true;
}

void PluginPackage::MarkCache(int32_t count) {
  if (cache_.valid) return;
  cache_.compatiblePluginCount = count;
  if (writtenCount_ == count) return;
  if (WriteOFXPackageCache(cache_)) cache_.fileMissing = false;
  writtenCount_ = count;
}

template <class Call>
bool PluginPackage::MarkedCall(Call&& call) {
  // The file holds 0 from before the binary opens until its records are
  // read: a crash inside any call leaves the binary disabled at the next
  // start. The host does nothing between two calls that could fail on its
  // own, so one marker covers them all instead of 1 and 0 between each.
  MarkCache(0);
  try {
    call();
  } catch (...) {
    return false;
  }
  return true;
}

bool PluginPackage::ReadRecords() {
  records_.clear();
  if (setHost_ != nullptr) {
    OfxStatus status = kOfxStatFailed;
    if (environment_.host == nullptr) return false;
    if (!MarkedCall([&] { status = setHost_(environment_.host); })) {
      Fail("OfxSetHost threw");
      return false;
    }
    // The binary refuses this host: it is not asked for plug-ins.
    if (status != kOfxStatOK) return false;
  }
  int count = -1;
  if (!MarkedCall([&] { count = numberOfPlugins_(); })) {
    Fail("OfxGetNumberOfPlugins threw");
    return false;
  }
  if (count < 0 || count > kMaxPluginsPerBinary) {
    Fail("OfxGetNumberOfPlugins answered " + std::to_string(count) + ", not 0 to " +
         std::to_string(kMaxPluginsPerBinary));
    return false;
  }
  if (count == 0) Fail("OfxGetNumberOfPlugins answered 0");
  std::vector<OfxPlugin*> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    OfxPlugin* record = nullptr;
    if (!MarkedCall([&] { record = getPlugin_(index); })) {
      Fail("OfxGetPlugin(" + std::to_string(index) + ") threw");
      return false;
    }
    records.push_back(record);
  }
  records_ = std::move(records);
  return true;
}

bool PluginPackage::LoadPlugins(bool useCache) {
  if (module_ != nullptr) return true;
  if (useCache && cache_.valid && cache_.compatiblePluginCount == 0) return true;
  if (records_.empty() && LoadBinary() && !ReadRecords()) {
    ReleaseBinary();
    return true;
  }
  plugins_.clear();
  refusedRecords_.clear();
  for (std::size_t index = 0; index < records_.size(); ++index) {
    OfxPlugin* record = records_[index];
    const std::string refused = RecordRefusal(record);
    if (!refused.empty()) {
      refusedRecords_.push_back("record " + std::to_string(index) + ": " + refused);
      continue;
    }
    plugins_.push_back(std::make_shared<Plugin>(this, record, verbose_));
  }
  if (plugins_.empty() && !refusedRecords_.empty()) {
    std::string reasons;
    for (const std::string& refused : refusedRecords_) reasons += (reasons.empty() ? "" : "; ") + refused;
    Fail("no plug-in record this host takes (" + reasons + ")");
    refusedRecords_.clear();
  }
  if (plugins_.empty()) {
    // Nothing of it will ever be called: the file already says 0, which is
    // what the manager would record, and the binary goes at once rather
    // than staying mapped beside every other one until the load ends.
    ReleaseBinary();
  } else {
    MarkCache(1);
  }
  return true;
}

void PluginPackage::ReleaseBinary() {
  records_.clear();
  if (module_ != nullptr) kavo::platform::CloseLibrary(module_);
  module_ = nullptr;
  numberOfPlugins_ = nullptr;
  getPlugin_ = nullptr;
  setHost_ = nullptr;
}

void PluginPackage::Unload() {
  if (module_ == nullptr) return;
  // Plug-ins may release GL objects while they unload.
  std::shared_ptr<OpenGLContextManager> contexts = OpenGLContextManager::Instance();
  plugins_.clear();
  ReleaseBinary();
}

}  // namespace kavo::pendrel::OFX
