#pragma once
// The OpenFX folder scan: bundles found below the search folders, filtered
// by the manager's path patterns, one package each.
#include <memory>
#include <string>
#include <vector>

#include "ofx/packages/OFXSearchFolders.h"
#include "ofx/packages/PluginPackage.h"

namespace kavo::pendrel::OFX {

class PluginManagerServices;

// Every bundle below the folders: a folder that is itself a bundle is taken
// without looking inside; a bundle inside a bundle is not found. Links are
// followed, but each folder is visited once, so a link loop ends and one
// bundle reached through two folders is found once. Sorted by UTF-16 code
// units.
std::vector<std::wstring> CollectOFXBundles(const std::vector<std::wstring>& folders);

// A bundle the scan could make no package of, and why.
struct OFXBundleFailure {
  std::wstring bundle;
  std::string reason;
  // Not opened: the patterns leave it out (no reason then).
  bool byPatterns = false;
};

// One package per bundle that passes the patterns (full matches; with
// `patternsExclude` a match rejects, else it admits; an empty list admits
// all; patterns see the path's bytes). A bundle the patterns leave out, or
// whose package cannot be made, is skipped and added to `failures` when
// given; the latter is also reported on standard output when `verbose`.
// Invalid patterns are skipped and reported.
std::vector<std::shared_ptr<PluginPackage>> ScanOFXPluginFolders(const PackageEnvironment& environment, int edition,
                                                                const std::wstring& pluginFolder,
                                                                const std::vector<std::string>& patterns,
                                                                bool verbose, bool patternsExclude,
                                                                const OFXSearchRoots& roots = OFXSearchRoots(),
                                                                std::vector<OFXBundleFailure>* failures = nullptr);
std::vector<std::shared_ptr<PluginPackage>> ScanOFXPluginFolders(PluginManagerServices* manager,
                                                                const std::wstring& pluginFolder,
                                                                const std::vector<std::string>& patterns,
                                                                bool verbose, bool patternsExclude,
                                                                const OFXSearchRoots& roots = OFXSearchRoots(),
                                                                std::vector<OFXBundleFailure>* failures = nullptr);

// Whether `a` sorts before `b` by their UTF-16 code units.
bool Utf16Less(const std::wstring& a, const std::wstring& b);

}  // namespace kavo::pendrel::OFX
