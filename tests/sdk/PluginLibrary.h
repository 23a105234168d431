#pragma once
// Opens a built plug-in library for a test and resolves its exports.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace pendrel::test {

// Where the build put the example and test plug-ins.
// The build folder: from the environment, else the folder above the test
// program's own (<build>/tests/test_<area>).
inline std::string BuildDir() {
  if (const char* dir = std::getenv("PENDREL_TEST_BINARY_DIR")) return dir;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) throw std::runtime_error("cannot find the build folder");
  std::string path(self, size_t(n));
  for (int up = 0; up < 2; ++up) path = path.substr(0, path.rfind('/'));
  return path;
}
inline std::string BuiltPluginPath(const std::string& relative) { return BuildDir() + "/" + relative; }
inline std::string ExamplePluginPath(const std::string& name) {
  return BuiltPluginPath("examples/" + name + ".kvpl");
}
inline std::string TestPluginPath(const std::string& variant) {
  return BuiltPluginPath("testplugins/" + variant + "/" + variant + ".kvpl");
}

class PluginLibrary {
 public:
  explicit PluginLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
  }
  ~PluginLibrary() { dlclose(handle_); }
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Null when the library does not export `name`.
  template <typename Fn>
  Fn Find(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }
  template <typename Fn>
  Fn Get(const char* name) const {
    Fn fn = Find<Fn>(name);
    if (!fn) throw std::runtime_error(std::string("missing export ") + name);
    return fn;
  }

 private:
  void* handle_;
};

}  // namespace pendrel::test
