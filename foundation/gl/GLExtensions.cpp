/*
 * Walks the current context's extension list by index and compares each entry with `name`, on
 * every call.
 */
#include <GL/glew.h>

#include "foundation/gl/GLExtensions.h"

#include <cstring>

namespace zytl::gl {

bool HasGLExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    // Only an exact match counts, so a name that is merely a prefix of a listed extension gives
    // false.
    if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

}  // namespace zytl::gl
