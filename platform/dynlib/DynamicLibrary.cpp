#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>

namespace kavo::platform {
namespace {

thread_local std::string t_lastError;

// dlerror() is per thread and cleared by reading, so take it once, here.
void Fail(std::string* error, const char* fallback) {
  const char* text = dlerror();
  t_lastError = text ? text : fallback;
  if (error) *error = t_lastError;
}

void Succeed(std::string* error) {
  t_lastError.clear();
  if (error) error->clear();
}

}  // namespace

LibraryHandle OpenLibrary(const std::string& path, std::string* error) {
  if (path.empty()) {
    t_lastError = "empty library path";
    if (error) *error = t_lastError;
    return nullptr;
  }
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    Fail(error, "cannot open library");
    return nullptr;
  }
  Succeed(error);
  return handle;
}

void* FindSymbol(LibraryHandle library, const char* name, std::string* error) {
  if (!library || !name) {
    t_lastError = library ? "null symbol name" : "library not open";
    if (error) *error = t_lastError;
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol) {
    Fail(error, "symbol not found");
    return nullptr;
  }
  Succeed(error);
  return symbol;
}

bool CloseLibrary(LibraryHandle library, std::string* error) {
  if (!library) {
    Succeed(error);
    return true;
  }
  dlerror();
  if (dlclose(library) != 0) {
    Fail(error, "cannot close library");
    return false;
  }
  Succeed(error);
  return true;
}

const std::string& LastLibraryError() { return t_lastError; }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(other.handle_), error_(std::move(other.error_)) {
  other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    error_ = std::move(other.error_);
    other.handle_ = nullptr;
  }
  return *this;
}

bool DynamicLibrary::Open(const std::string& path) {
  Close();
  handle_ = OpenLibrary(path, &error_);
  return handle_ != nullptr;
}

bool DynamicLibrary::Close() {
  if (!handle_) return true;
  const bool ok = CloseLibrary(handle_, &error_);
  handle_ = nullptr;  // the handle is unusable either way
  return ok;
}

void* DynamicLibrary::Symbol(const char* name) {
  if (!handle_) {
    error_ = "library not open";
    return nullptr;
  }
  return FindSymbol(handle_, name, &error_);
}

}  // namespace kavo::platform
