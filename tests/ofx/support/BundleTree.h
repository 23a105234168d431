#pragma once
// Temporary trees of OpenFX bundles made of copies of the test bundles
// (copies, not links: the loader would share one library between links).
#include <filesystem>
#include <string>

#include "tests/ofx/support/TestBundles.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel::ofxtest {

// Copies the test bundle `name` to `folder`/`as`.ofx.bundle and returns the
// bundle path; the binary inside is named after `as`.
inline std::string CopyBundle(const std::string& name, const std::string& folder, const std::string& as) {
  namespace fs = std::filesystem;
  const std::string bundle = folder + "/" + as + ".ofx.bundle";
  fs::create_directories(bundle + "/Contents/Linux-x86-64");
  fs::copy_file(TestBundleBinary(name), bundle + "/Contents/Linux-x86-64/" + as + ".ofx",
                fs::copy_options::overwrite_existing);
  return bundle;
}

inline std::string BinaryOf(const std::string& bundle) {
  const std::string name = std::filesystem::path(bundle).filename().string();
  return bundle + "/Contents/Linux-x86-64/" + name.substr(0, name.size() - 7);
}

}  // namespace kavo::pendrel::ofxtest
