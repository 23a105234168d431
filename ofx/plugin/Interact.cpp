/*
 * Makes a guarded call into an interact entry. A null entry answers kOfxStatErrUnknown without
 * calling anything. Any exception is printed to standard output and turned into kOfxStatErrFatal.
 */
#include "ofx/plugin/Interact.h"

#include <cstdio>
#include <exception>

#include "ofx/plugin/GLContextRestore.h"

namespace kavo::pendrel::OFX {

OfxStatus CallInteractEntry(OfxPluginEntryPoint* entry, const char* action, Interact* interact,
                            OfxPropertySetHandle inArgs, const std::string& identifier) {
  if (entry == nullptr) return kOfxStatErrUnknown;
  // Built before the try block, so the caller's GL context is put back on every way out, including
  // after a caught exception.
  const GLContextRestore restore;
  try {
    // Interact actions get no out-arguments here, so the last argument is null.
    return entry(action, InteractHandleOf(interact), inArgs, nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stdout, "Plugin exception: %s\n\t%s\n", identifier.c_str(), e.what());
  } catch (...) {
    std::fprintf(stdout, "Plugin exception: %s\n", identifier.c_str());
  }
  std::fflush(stdout);
  return kOfxStatErrFatal;
}

}  // namespace kavo::pendrel::OFX
