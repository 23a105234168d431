/*
 * Builds the depth buffer copier's program. Its vertex stage transforms the position by "matrix"
 * and passes the texture coordinate on. Its fragment stage writes the red channel sampled from
 * "textureMap" as the fragment's depth. Attributes are bound before linking, and the uniform
 * locations are read afterwards.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/DepthCopyProgram.h"

#include <memory>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"

namespace kavo::lumo {

namespace {

const char* const kVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
in vec3 in_Position;
in vec2 in_TexCoord;
out vec2 ex_TexCoord;
void main() {
  ex_TexCoord = in_TexCoord;
  gl_Position = matrix * vec4(in_Position, 1.0);
}
)";

// The depth line is the one the renderer's shader sources share.
const char* const kFragmentShader =
    "#version 330 compatibility\n"
    "uniform sampler2D textureMap;\n"
    "in vec2 ex_TexCoord;\n"
    "void main() {\n"
    "\t gl_FragDepth = texture2D(textureMap, ex_TexCoord).r;\n"
    "}\n";

}  // namespace

lib::DepthBufferCopier::Program MakeDepthCopyProgram() {
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(kVertexShader, kFragmentShader, false);
  // The attribute bindings must come before Link to take effect. The error check that follows
  // reports a binding failure apart from link errors.
  glBindAttribLocation(program->Name(), zytl::gl::kPositionAttribute, "in_Position");
  glBindAttribLocation(program->Name(), zytl::gl::kTexCoordAttribute, "in_TexCoord");
  zytl::gl::GLCheckRuntimeErrors();
  program->Link(false);
  lib::DepthBufferCopier::Program result;
  // glGetUniformLocation gives -1 for a name that the linked program does not use.
  result.matrixLocation = glGetUniformLocation(program->Name(), "matrix");
  result.samplerLocation = glGetUniformLocation(program->Name(), "textureMap");
  zytl::gl::GLCheckRuntimeErrors();
  result.program = std::move(program);
  return result;
}

}  // namespace kavo::lumo
