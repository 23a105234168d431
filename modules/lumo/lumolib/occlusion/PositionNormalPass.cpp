/*
 * Builds the position and normal program from fixed GLSL text and the variant's virtual pieces,
 * links it and keeps its uniform locations, then loads camera matrices into it for each draw.
 * CompileShader must run before SetMatrices, and SetMatrices needs the program current, since
 * glUniform calls go to whichever program is in use.
 */
#include "modules/lumo/lumolib/occlusion/PositionNormalPass.h"

#include <GL/glew.h>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/camera/Camera.h"

namespace kavo::lumo::lib {

PositionNormalPass::PositionNormalPass() = default;
PositionNormalPass::~PositionNormalPass() = default;

std::string PositionNormalPass::VertexSource() const {
  return "attribute vec4 in_Position;\n" + VertexAttributes() +
         "varying vec4 ex_Position;\n"
         "varying vec3 ex_Normal;\n" +
         VertexVaryings() +
         "uniform mat4 clipMatrix, eyeMatrix;\n"
         "uniform mat3 normalMatrix;\n" +
         VertexUniforms() +
         "void main(void)\n"
         "{\n" +
         VertexMainBegin() + "gl_Position = clipMatrix * ex_Position;\n" + VertexAfterPosition() + VertexMainEnd() +
         "}\n";
}

std::string PositionNormalPass::FragmentSource() const {
  // alpha starts at the uniform so FragmentMainBody can change it before both outputs take it; the
  // normal is normalised again here because interpolation across the triangle shortens it.
  return "varying vec4 ex_Position;\n"
         "varying vec3 ex_Normal;\n" +
         FragmentDeclarations() +
         "uniform float alphaValue;\n"
         "void main(void)\n"
         "{\n"
         "float alpha = alphaValue;\n" +
         FragmentMainBody() +
         "gl_FragData[0] = vec4(ex_Position.xyz, alpha);\n"
         "gl_FragData[1] = vec4(normalize(ex_Normal), alpha);\n"
         "}\n";
}

void PositionNormalPass::CompileShader() {
  const std::string fragment = FragmentSource();
  const std::string vertex = VertexSource();
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(vertex, fragment, false);
  // Bound before Link because attribute bindings only take effect when the program is linked.
  glBindAttribLocation(program->Name(), 0, "in_Position");
  BindExtraAttributes(program->Name());
  program->Link(false);
  const GLuint name = program->Name();
  glUseProgram(name);
  clipMatrix_ = glGetUniformLocation(name, "clipMatrix");
  eyeMatrix_ = glGetUniformLocation(name, "eyeMatrix");
  normalMatrix_ = glGetUniformLocation(name, "normalMatrix");
  // A uniform the linker dropped yields -1, and glUniform calls with -1 are ignored by GL, so an
  // unused uniform is harmless.
  alpha_ = glGetUniformLocation(name, "alphaValue");
  GetExtraUniformLocations(name);
  glUseProgram(0);
  // Assigned last: if the constructor or Link throws, program_ stays empty and the pass counts as
  // uncompiled.
  program_ = std::move(program);
  zytl::gl::GLCheckRuntimeErrors();
}

void PositionNormalPass::SetMatrices(const Camera& camera, const Matrix4& model) const {
  Matrix4 eye = camera.ViewMatrix();
  // The normal matrix comes from the same view x model product, so normals end up in the eye space
  // that ex_Position uses.
  eye *= model;
  const auto normal = eye.InverseLinearPart();
  // GL_FALSE means no transpose, so Data() is read in GL's column-major order.
  glUniformMatrix4fv(clipMatrix_, 1, GL_FALSE, camera.ProjectionMatrix().Data());
  glUniformMatrix4fv(eyeMatrix_, 1, GL_FALSE, eye.Data());
  glUniformMatrix3fv(normalMatrix_, 1, GL_FALSE, normal.data());
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
