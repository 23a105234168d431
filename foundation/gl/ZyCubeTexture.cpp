/*
 * Allocates a GL cube-map texture with clamp-to-edge wrapping and one filter on all axes, and
 * uploads six square faces. Create leaves no cube map bound and unpack alignment at 4, whether it
 * succeeds or throws. The wrapper deletes the name when it goes.
 */
#include <GL/glew.h>

#include "foundation/gl/ZyCubeTexture.h"

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/util/ScopeExit.h"

namespace zytl::gl {

ZyCubeTexture::~ZyCubeTexture() {
  if (name_ != 0) glDeleteTextures(1, &name_);
}

uint32_t ZyCubeTexture::Create(uint32_t internalFormat, int32_t size, int32_t format, uint32_t type,
                               const void* const faces[6], uint32_t filter) {
  // Errors already pending from earlier calls are drained first, so that the checks below concern
  // this allocation only.
  DrainPendingGLErrors("cube texture allocation");
  GLuint name = 0;
  // Whichever check throws: no texture left behind or bound.
  ScopeExit undo([&] {
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    if (name != 0) glDeleteTextures(1, &name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  });
  // Alignment 4 is set explicitly so that face rows are read with that stepping, whatever earlier
  // code left behind.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GLCheckRuntimeErrors();
  glGenTextures(1, &name);
  GLCheckRuntimeErrors();
  glBindTexture(GL_TEXTURE_CUBE_MAP, name);
  GLCheckRuntimeErrors();
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
  GLCheckRuntimeErrors();
  // The six face targets are consecutive enums from POSITIVE_X, so adding i walks +X, -X, +Y, -Y,
  // +Z, -Z. A null `faces` allocates storage without data.
  for (GLenum i = 0; i < 6; ++i) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, static_cast<GLint>(internalFormat), size, size, 0,
                 static_cast<GLenum>(format), type, faces != nullptr ? faces[i] : nullptr);
  }
  // One check covers all six uploads. The header says it throws unconditionally, so a failed face
  // leads undo to unbind and delete the texture.
  ThrowGLError();
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  GLCheckRuntimeErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GLCheckRuntimeErrors();
  undo.Dismiss();
  return name;
}

}  // namespace zytl::gl
