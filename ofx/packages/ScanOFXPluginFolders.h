#pragma once
// Where OpenFX bundles are looked for, in this order: the application's
// plug-in folder; the edition's folder and "Plugins" below the common OpenFX
// folder ("/usr/OFX"); every folder of "OFX_PLUGIN_PATH" (split at ':'); and
// the standard folder "/usr/OFX/Plugins" when it is not already the second.
#include <memory>
#include <string>
#include <vector>

#include "ofx/packages/PluginPackage.h"

namespace kavo::pendrel::OFX {

class PluginManagerServices;

struct OFXSearchRoots {
  // Holds "OFX/<edition folder>" and "OFX/Plugins".
  std::wstring commonFolder = L"/usr";
  std::wstring standardFolder = L"/usr/OFX/Plugins";
  // The value of "OFX_PLUGIN_PATH" to use; read from the environment when
  // not given.
  bool usePluginPathValue = false;
  std::string pluginPathValue;
};

// The folders to search, duplicates kept.
std::vector<std::wstring> OFXSearchFolders(const std::wstring& pluginFolder, int edition,
                                           const OFXSearchRoots& roots = OFXSearchRoots());

// Every bundle below the folders: a folder that is itself a bundle is taken
// without looking inside; a bundle inside a bundle is not found. Links are
// followed, but each folder is visited once, so a link loop ends and one
// bundle reached through two folders is found once. Sorted by UTF-16 code
// units.
std::vector<std::wstring> CollectOFXBundles(const std::vector<std::wstring>& folders);

// One package per bundle that passes the patterns (full matches; with
// `patternsExclude` a match rejects, else it admits; an empty list admits
// all). A bundle whose package cannot be made is skipped, and reported on
// standard output when `verbose`. Invalid patterns are skipped and reported.
std::vector<std::shared_ptr<PluginPackage>> ScanOFXPluginFolders(const PackageEnvironment& environment, int edition,
                                                                const std::wstring& pluginFolder,
                                                                const std::vector<std::string>& patterns,
                                                                bool verbose, bool patternsExclude,
                                                                const OFXSearchRoots& roots = OFXSearchRoots());
std::vector<std::shared_ptr<PluginPackage>> ScanOFXPluginFolders(PluginManagerServices* manager,
                                                                const std::wstring& pluginFolder,
                                                                const std::vector<std::string>& patterns,
                                                                bool verbose, bool patternsExclude,
                                                                const OFXSearchRoots& roots = OFXSearchRoots());

// Whether `a` sorts before `b` by their UTF-16 code units.
bool Utf16Less(const std::wstring& a, const std::wstring& b);

}  // namespace kavo::pendrel::OFX
