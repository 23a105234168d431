#pragma once
// Folders of a test's own for a plug-in manager's OpenFX scan: the program
// data (package and descriptor caches) in a temporary folder, no folders
// from OFX_PLUGIN_PATH, and an empty plug-in folder the test fills with
// bundles.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/manager/PluginManager.h"
#include "platform/text/Utf.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel::ofxtest {

struct ScanFolders {
  ScanFolders() {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    std::filesystem::create_directories(plugins);
  }
  ~ScanFolders() {
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }
  ScanFolders(const ScanFolders&) = delete;
  ScanFolders& operator=(const ScanFolders&) = delete;

  // A manager over `plugins`, its load finished.
  std::shared_ptr<PluginManager> Start(int flags, PluginManager::LogMode mode) const {
    auto manager = PluginManager::Create(nullptr, platform::Utf8ToWide(plugins), L"", L"Host", 2000, nullptr, flags,
                                         mode, false, false, nullptr);
    manager->WaitOnPluginLoad();
    return manager;
  }

  ::pendrel::test::TempDir dir;
  std::string plugins = dir.Path() + "/plugins";
};

}  // namespace kavo::pendrel::ofxtest
