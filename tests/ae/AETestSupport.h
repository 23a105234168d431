#pragma once
// Test plug-ins of the After Effects-style host and what they leave behind.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/Utf.h"

namespace pendrel::test {

inline std::string AETestPlugin(const std::string& name) {
  return std::string(PENDREL_AE_TESTPLUGINS_DIR) + "/" + name + ".aex";
}

inline std::wstring WidePath(const std::string& path) { return kavo::platform::Utf8ToWide(path); }

// A copy of test plug-in `name` at `destination` (parent folders made).
inline std::string CopyAETestPlugin(const std::string& name, const std::string& destination) {
  std::filesystem::create_directories(std::filesystem::path(destination).parent_path());
  std::filesystem::copy_file(AETestPlugin(name), destination, std::filesystem::copy_options::overwrite_existing);
  return destination;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether the loader still holds the library at `path`.
inline bool LibraryStillLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

}  // namespace pendrel::test
