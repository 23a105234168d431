#pragma once
// The OpenFX test bundles built beside the tests, and a second way into a
// loaded bundle: opening its binary again reaches the same instance of the
// library, through which a test reads the fixture's log.
#include <dlfcn.h>

#include <map>
#include <stdexcept>
#include <string>

namespace kavo::pendrel::ofxtest {

inline std::string TestBundlesFolder() { return PENDREL_OFX_TESTBUNDLES_DIR; }

inline std::string TestBundlePath(const std::string& name) {
  return TestBundlesFolder() + "/" + name + ".ofx.bundle";
}

inline std::string TestBundleBinary(const std::string& name) {
  return TestBundlePath(name) + "/Contents/Linux-x86-64/" + name + ".ofx";
}

class BundleLibrary {
 public:
  explicit BundleLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error("cannot open " + path + ": " + dlerror());
  }
  ~BundleLibrary() { dlclose(handle_); }
  BundleLibrary(const BundleLibrary&) = delete;
  BundleLibrary& operator=(const BundleLibrary&) = delete;

  template <class Function>
  Function Symbol(const char* name) const {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    return reinterpret_cast<Function>(symbol);
  }

 private:
  void* handle_;
};

// The "key=value" lines a fixture logged, read through its exported
// ProbeLog and ProbeLogClear.
class FixtureLog {
 public:
  explicit FixtureLog(const std::string& binary) : library_(binary) {}

  std::string Text() const { return library_.Symbol<const char* (*)()>("ProbeLog")(); }
  void Clear() const { library_.Symbol<void (*)()>("ProbeLogClear")(); }

  // A key logged twice keeps its last value.
  std::map<std::string, std::string> Values() const {
    std::map<std::string, std::string> values;
    const std::string text = Text();
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
      start = end + 1;
    }
    return values;
  }

 private:
  BundleLibrary library_;
};

}  // namespace kavo::pendrel::ofxtest
