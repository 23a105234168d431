#pragma once
// Loading shared libraries (plug-ins) by path: dlopen with RTLD_NOW |
// RTLD_LOCAL, dlsym, dlclose, with the loader's error text kept for the caller.
#include <string>

namespace kavo::platform {

using LibraryHandle = void*;

// Null on failure; `error` (if given) receives the loader's text. An empty
// path is refused (dlopen would hand back the main program).
LibraryHandle OpenLibrary(const std::string& path, std::string* error = nullptr);
// Null when the symbol is missing (or the handle is null).
void* FindSymbol(LibraryHandle library, const char* name, std::string* error = nullptr);
// False on failure; a null handle is a no-op that succeeds.
bool CloseLibrary(LibraryHandle library, std::string* error = nullptr);
// Text of the last failure of the three calls above on this thread; empty
// after a success.
const std::string& LastLibraryError();

// Owns one open library; closes it on destruction.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  explicit DynamicLibrary(const std::string& path) { Open(path); }
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool Open(const std::string& path);  // closes the current one first
  bool Close();
  bool IsOpen() const { return handle_ != nullptr; }
  LibraryHandle Handle() const { return handle_; }

  void* Symbol(const char* name);
  template <class Function>
  Function SymbolAs(const char* name) {
    return reinterpret_cast<Function>(Symbol(name));
  }
  // Text of the last failure of this object; empty after a success.
  const std::string& Error() const { return error_; }

 private:
  LibraryHandle handle_ = nullptr;
  std::string error_;
};

}  // namespace kavo::platform
