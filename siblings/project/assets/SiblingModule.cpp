/*
 * Opens a module from the directory of the library holding this code, and falls back to the
 * loader's own search.
 */
#include "siblings/project/assets/SiblingModule.h"

#include <dlfcn.h>

namespace kavo::project {

namespace {

void SiblingModuleAnchor() {}

std::string SiblingModuleLoaderError(const std::string& fallback) {
  const char* reason = dlerror();
  return reason ? reason : fallback;
}

}  // namespace

void* OpenSiblingModule(const char* fileName, std::string& error) {
  error.clear();
  Dl_info info{};
  // Asking dladdr about a function in this library yields the library's own file name, whose
  // directory is kept with its trailing slash.
  if (dladdr(reinterpret_cast<void*>(&SiblingModuleAnchor), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    error = SiblingModuleLoaderError(path);
  }
  if (void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) return handle;
  // The first reason names the file beside the library: the one to mend.
  if (error.empty()) error = SiblingModuleLoaderError(fileName);
  return nullptr;
}

}  // namespace kavo::project
