#include <GL/glew.h>

#include "foundation/gl/GLVendor.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zytl::gl {
namespace {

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

bool IsIntelGLVendor() {
  return IsIntelGLVendor(reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
                         reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

}  // namespace zytl::gl
