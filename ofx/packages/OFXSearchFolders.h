#pragma once
// Where OpenFX bundles are looked for, in this order: the application's
// plug-in folder; the edition's folder and "Plugins" below the common OpenFX
// folder ("/usr/OFX"); every folder of "OFX_PLUGIN_PATH" (split at ':'); and
// the standard folder "/usr/OFX/Plugins" when it is not already the second.
#include <string>
#include <vector>

namespace kavo::pendrel::OFX {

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

}  // namespace kavo::pendrel::OFX
