/*
 * Decides whether the GL driver is Intel's by a case-insensitive search for "intel" in the vendor
 * and renderer strings. A process-wide override, which tests set, is checked before the driver is
 * asked.
 */
#include <GL/glew.h>

#include "foundation/gl/GLVendor.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

namespace zytl::gl {
namespace {

// -1 means no override, and 0 or 1 is a forced answer; it is atomic so that setting and reading it
// on different threads is not a data race.
std::atomic<int> forcedIntel{-1};

bool ContainsIntel(const char* text) {
  std::string lower = text != nullptr ? text : "";
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("intel") != std::string::npos;
}

}  // namespace

bool IsIntelGLVendor(const char* vendor, const char* renderer) {
  return ContainsIntel(vendor) || ContainsIntel(renderer);
}

// Any negative value clears the override and any other nonzero value counts as 1, so 5 stores 1.
void ForceIntelGLVendorForTesting(int intel) { forcedIntel.store(intel < 0 ? -1 : (intel != 0 ? 1 : 0)); }

bool IsIntelGLVendor() {
  const int forced = forcedIntel.load();
  if (forced >= 0) return forced == 1;
  return IsIntelGLVendor(reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
                         reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

}  // namespace zytl::gl
