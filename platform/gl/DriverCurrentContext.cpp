#include "platform/gl/DriverCurrentContext.h"

#include <dlfcn.h>

namespace kavo::platform {
namespace {

using DriverGetContext = void* (*)();

// Mesa's shared dispatch library exports the thread's current driver context.
// Every switch, by any code and through either window-system layer, sets it,
// and libglvnd releases it when another vendor's context is made current.
DriverGetContext LookUpDriverGetContext() {
  void* library = dlopen("libglapi.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  // The reference the look-up took keeps the library for the process.
  return reinterpret_cast<DriverGetContext>(dlsym(library, "_glapi_get_context"));
}

}  // namespace

const void* DriverCurrentContext() {
  static const DriverGetContext getContext = LookUpDriverGetContext();
  return getContext != nullptr ? getContext() : nullptr;
}

}  // namespace kavo::platform
