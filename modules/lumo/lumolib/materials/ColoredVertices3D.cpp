/*
 * Draws interleaved position-and-colour vertices with glDrawArrays. The two attribute arrays are
 * enabled only for the draw, and GL errors are checked after every call.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/ColoredVertices3D.h"

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"

namespace kavo::lumo::lib {

void DrawColoredVertices3D(const float* vertices, int32_t count, uint32_t mode) {
  using zytl::gl::GLCheckRuntimeErrors;
  // Seven floats a vertex, three of position then four of colour, so the colour pointer starts
  // three floats in.
  constexpr GLsizei kStride = 7 * sizeof(float);
  glEnableVertexAttribArray(zytl::gl::kPositionAttribute);
  GLCheckRuntimeErrors();
  glVertexAttribPointer(zytl::gl::kPositionAttribute, 3, GL_FLOAT, GL_FALSE, kStride, vertices);
  GLCheckRuntimeErrors();
  glEnableVertexAttribArray(zytl::gl::kColorAttribute);
  GLCheckRuntimeErrors();
  glVertexAttribPointer(zytl::gl::kColorAttribute, 4, GL_FLOAT, GL_FALSE, kStride, vertices + 3);
  GLCheckRuntimeErrors();
  // `count` counts vertices, not primitives; `mode` picks the primitive type.
  glDrawArrays(mode, 0, count);
  GLCheckRuntimeErrors();
  glDisableVertexAttribArray(zytl::gl::kPositionAttribute);
  GLCheckRuntimeErrors();
  glDisableVertexAttribArray(zytl::gl::kColorAttribute);
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
