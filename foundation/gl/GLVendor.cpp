#include <GL/glew.h>

#include "foundation/gl/GLVendor.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zytl::gl {
namespace {

std::string LowerGLString(GLenum which) {
  const auto* text = reinterpret_cast<const char*>(glGetString(which));
  std::string lower = text != nullptr ? text : "";
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

bool IsIntelGLVendor() {
  return LowerGLString(GL_VENDOR).find("intel") != std::string::npos ||
         LowerGLString(GL_RENDERER).find("intel") != std::string::npos;
}

}  // namespace zytl::gl
