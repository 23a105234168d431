#include "ofx/packages/ScanOFXPluginFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "foundation/util/RegexList.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/BundlePaths.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel::OFX {

namespace {

// Names are bytes: wide text keeps those that are not UTF-8 (FileName.h).
using kavo::platform::FileNameToWide;
using kavo::platform::WideToFileName;

const wchar_t* EditionFolderName(int edition) {
  switch (edition) {
    case 2000:
      return L"/OFX/KelvroPro";
    case 2500:
      return L"/OFX/BriskenEffects";
    default:
      return L"/OFX/KelvroExpress";
  }
}

// A bundle's name as a line shows it: escaped.
std::string ShownBundle(const std::wstring& bundle) {
  return kavo::platform::WideToUtf8(kavo::platform::ShownFileName(bundle));
}

using FileIdentity = std::pair<dev_t, ino_t>;

// Lists folders depth first; each folder, by device and inode, only once.
// Bundles are never walked into. A bundle met as a folder entry is not
// looked up: it cannot be met twice that way, since folders are walked once
// and folders have no hard links (a bundle bind-mounted into a second place
// is the exception taken). Only when some bundle came through a link or by
// name, and so may be one of those under another path, is every bundle
// looked up and each taken once.
class BundleCollector {
 public:
  void Collect(const std::wstring& path) {
    struct stat status {};
    if (::stat(WideToFileName(path).c_str(), &status) != 0) {
      // A bundle given by name is taken as it is, even when it cannot be read.
      if (IsBundlePath(path)) AddBundle(path, std::nullopt, false);
      return;
    }
    Collect(path, status);
  }

  // In the order met.
  std::vector<std::wstring> Take() {
    std::vector<std::wstring> bundles;
    std::set<FileIdentity> seen;
    for (Bundle& bundle : bundles_) {
      struct stat status {};
      if (linkedBundle_ && bundle.fromEntry && ::stat(WideToFileName(bundle.path).c_str(), &status) == 0) {
        bundle.identity = FileIdentity(status.st_dev, status.st_ino);
      }
      if (!linkedBundle_ || !bundle.identity || seen.insert(*bundle.identity).second) {
        bundles.push_back(std::move(bundle.path));
      }
    }
    return bundles;
  }

 private:
  struct Bundle {
    std::wstring path;
    std::optional<FileIdentity> identity;
    // Met as a folder entry, not looked up.
    bool fromEntry = false;
  };

  void AddBundle(std::wstring path, std::optional<FileIdentity> identity, bool fromEntry) {
    if (!fromEntry) linkedBundle_ = true;
    bundles_.push_back({std::move(path), identity, fromEntry});
  }

  // `status`: what the path names, links followed.
  void Collect(const std::wstring& path, const struct stat& status) {
    if (IsBundlePath(path)) {
      // Nor walked later through a link of another name.
      visited_.insert({status.st_dev, status.st_ino});
      AddBundle(path, FileIdentity(status.st_dev, status.st_ino), false);
      return;
    }
    if (!visited_.insert({status.st_dev, status.st_ino}).second || !S_ISDIR(status.st_mode)) return;
    const std::string narrow = WideToFileName(path);
    DIR* dir = ::opendir(narrow.c_str());
    if (dir == nullptr) return;
    const std::string separator = narrow.empty() || narrow.back() == '/' ? "" : "/";
    struct Entry {
      std::string path;
      bool folder;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      // Regular files and the like are never bundles; links are followed.
      if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
      entries.push_back({narrow + separator + name, entry->d_type == DT_DIR});
    }
    ::closedir(dir);
    for (Entry& entry : entries) {
      std::wstring wide = FileNameToWide(entry.path);
      if (entry.folder && IsBundlePath(wide)) {
        AddBundle(std::move(wide), std::nullopt, true);
        continue;
      }
      struct stat entryStatus {};
      if (::stat(entry.path.c_str(), &entryStatus) != 0 || !S_ISDIR(entryStatus.st_mode)) continue;
      Collect(wide, entryStatus);
    }
  }

  std::set<FileIdentity> visited_;
  std::vector<Bundle> bundles_;
  // Some bundle came through a link or by name.
  bool linkedBundle_ = false;
};

}  // namespace

bool Utf16Less(const std::wstring& a, const std::wstring& b) {
  return kavo::platform::WideToUtf16(a) < kavo::platform::WideToUtf16(b);
}

std::vector<std::wstring> OFXSearchFolders(const std::wstring& pluginFolder, int edition,
                                           const OFXSearchRoots& roots) {
  std::vector<std::wstring> folders;
  folders.push_back(pluginFolder);
  folders.push_back(roots.commonFolder + EditionFolderName(edition));
  const std::wstring common = roots.commonFolder + L"/OFX/Plugins";
  folders.push_back(common);
  std::string value;
  if (roots.usePluginPathValue) {
    value = roots.pluginPathValue;
  } else if (const char* env = std::getenv("OFX_PLUGIN_PATH")) {
    value = env;
  }
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    if (end > start) folders.push_back(FileNameToWide(value.substr(start, end - start)));
    start = end + 1;
  }
  if (roots.standardFolder != common) folders.push_back(roots.standardFolder);
  return folders;
}

std::vector<std::wstring> CollectOFXBundles(const std::vector<std::wstring>& folders) {
  BundleCollector collector;
  for (const std::wstring& folder : folders) {
    if (!folder.empty()) collector.Collect(folder);
  }
  // Sorted by keys made once, not once per comparison.
  std::vector<std::pair<std::u16string, std::wstring>> keyed;
  for (std::wstring& bundle : collector.Take()) {
    keyed.emplace_back(kavo::platform::WideToUtf16(bundle), std::move(bundle));
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::wstring> bundles;
  bundles.reserve(keyed.size());
  for (auto& entry : keyed) {
    if (bundles.empty() || bundles.back() != entry.second) bundles.push_back(std::move(entry.second));
  }
  return bundles;
}

std::vector<std::shared_ptr<PluginPackage>> ScanOFXPluginFolders(const PackageEnvironment& environment, int edition,
                                                                const std::wstring& pluginFolder,
                                                                const std::vector<std::string>& patterns,
                                                                bool verbose, bool patternsExclude,
                                                                const OFXSearchRoots& roots,
                                                                std::vector<OFXBundleFailure>* failures) {
  const RegexList filter(patterns);
  if (verbose) {
    for (const RegexList::InvalidPattern& bad : filter.Invalid()) {
      std::fprintf(stdout, "Invalid filter pattern: %s\n\t%s\n", bad.pattern.c_str(), bad.error.c_str());
    }
    std::fflush(stdout);
  }
  std::vector<std::shared_ptr<PluginPackage>> packages;
  const std::vector<std::wstring> bundles = CollectOFXBundles(OFXSearchFolders(pluginFolder, edition, roots));
  // One listing of the cache folder instead of a failed look for each new
  // bundle's file.
  PackageEnvironment scanEnvironment = environment;
  if (!bundles.empty() && !scanEnvironment.cacheFolderNames) {
    scanEnvironment.cacheFolderNames = ListOFXPackageCacheFolder(scanEnvironment.cacheFolder);
  }
  for (const std::wstring& bundle : bundles) {
    // Patterns see the name's bytes, as the file system has them.
    if (!patterns.empty() && filter.MatchesUtf8(WideToFileName(bundle)) == patternsExclude) {
      if (failures != nullptr) failures->push_back({bundle, std::string(), true});
      continue;
    }
    try {
      packages.push_back(std::make_shared<PluginPackage>(bundle, scanEnvironment, verbose));
    } catch (const std::exception& e) {
      // The reason may hold the binary's path as its bytes: shown escaped.
      if (failures != nullptr)
        failures->push_back({bundle, kavo::platform::WideToUtf8(kavo::platform::ShownFileName(FileNameToWide(e.what())))});
      if (verbose) {
        std::fprintf(stdout, "%s\n\t%s\n", e.what(), ShownBundle(bundle).c_str());
        std::fflush(stdout);
      }
    } catch (...) {
      if (failures != nullptr) failures->push_back({bundle, "unknown error"});
      if (verbose) {
        std::fprintf(stdout, "Unknown error\n\t%s\n", ShownBundle(bundle).c_str());
        std::fflush(stdout);
      }
    }
  }
  return packages;
}

std::vector<std::shared_ptr<PluginPackage>> ScanOFXPluginFolders(PluginManagerServices* manager,
                                                                const std::wstring& pluginFolder,
                                                                const std::vector<std::string>& patterns,
                                                                bool verbose, bool patternsExclude,
                                                                const OFXSearchRoots& roots,
                                                                std::vector<OFXBundleFailure>* failures) {
  const int edition = manager != nullptr ? manager->HostEdition() : 0;
  return ScanOFXPluginFolders(PackageEnvironment::For(manager), edition, pluginFolder, patterns, verbose,
                              patternsExclude, roots, failures);
}

}  // namespace kavo::pendrel::OFX
