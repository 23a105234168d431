/*
 * Compiles the model renderer's geometry-only programs: two depth programs sharing one vertex
 * shader, and a clip-plane program whose uniform arrays are sized from a plane budget. Each Make
 * function builds its program through Build, which binds in_Position to attribute 0 before
 * linking, then reads the uniform locations into the library's program record.
 * MakeModel3DGeometryProgramMakers hands the three functions over uncalled.
 */
#include "siblings/lumofactory/Model3DGeometryPrograms.h"

#include <GL/glew.h>

#include <memory>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"

namespace kavo::lumo {
namespace {

const char* const kDepthVertex = R"(#version 330 compatibility
uniform mat4 clipMatrix;
uniform mat4 modelMatrix;
in vec3 in_Position;
void main() {
  gl_Position = clipMatrix * modelMatrix * vec4(in_Position, 1.0);
}
)";

// Colour output is constant black. The depth written is the rasteriser's own, from clipMatrix *
// modelMatrix.
const char* const kDepthFragmentA = R"(#version 330 compatibility
void main() {
  gl_FragColor = vec4(0.0);
}
)";

// The offset is added in window space after projection, so it moves near and far fragments by the
// same depth amount. Writing gl_FragDepth means the depth test can no longer run before this
// shader.
const char* const kDepthFragmentB = R"(#version 330 compatibility
uniform float depthOffset;
void main() {
  gl_FragDepth = clamp(gl_FragCoord.z + depthOffset, 0.0, 1.0);
  gl_FragColor = vec4(0.0);
}
)";

// Passes the eye-space position on, divided by w unless w is 0, so the fragment stage tests the
// planes in eye space.
const char* const kClipVertex = R"(#version 330 compatibility
uniform mat4 projectionMatrix;
uniform mat4 viewMatrix;
uniform mat4 modelMatrix;
in vec3 in_Position;
out vec3 eyePosition;
void main() {
  vec4 eye = viewMatrix * modelMatrix * vec4(in_Position, 1.0);
  eyePosition = eye.xyz / (eye.w != 0.0 ? eye.w : 1.0);
  gl_Position = projectionMatrix * eye;
}
)";

// GLSL arrays cannot be empty, so the size is at least 1. The loop also stops at that size, so a
// planeCount larger than the arrays never indexes past them. For example, planes = 14 declares
// arrays of 14 and loops while i < planeCount and i < 14. Any plane that rejects the point sets
// the output to 0.
std::string ClipFragment(int32_t planes) {
  const std::string size = std::to_string(planes > 0 ? planes : 1);
  return "#version 330 compatibility\n"
         "uniform vec3 planePoints[" + size + "];\n"
         "uniform vec3 planeNormals[" + size + "];\n"
         "uniform int planeCount;\n"
         "in vec3 eyePosition;\n"
         "void main() {\n"
         "  vec4 kept = vec4(1.0);\n"
         "  for (int i = 0; i < planeCount && i < " + size + "; ++i)\n"
         "    if (dot(eyePosition - planePoints[i], planeNormals[i]) < 0.0) kept = vec4(0.0);\n"
         "  gl_FragColor = kept;\n"
         "}\n";
}

// Attribute bindings only take effect at link time, so in_Position is bound to slot 0 between
// creating the program and calling Link.
std::shared_ptr<zytl::gl::ZyShaderProgram> Build(const std::string& vertex, const std::string& fragment) {
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(vertex, fragment, false);
  glBindAttribLocation(program->Name(), 0, "in_Position");
  program->Link(false);
  zytl::gl::GLCheckRuntimeErrors();
  return program;
}

// valueLocation is looked up only for program B. For program A it keeps the record's default
// value.
lib::Model3DDepthProgram MakeDepthProgram(const char* fragment, bool withOffset) {
  lib::Model3DDepthProgram result;
  result.program = Build(kDepthVertex, fragment);
  const GLuint name = result.program->Name();
  result.clipMatrixLocation = glGetUniformLocation(name, "clipMatrix");
  result.modelMatrixLocation = glGetUniformLocation(name, "modelMatrix");
  if (withOffset) result.valueLocation = glGetUniformLocation(name, "depthOffset");
  zytl::gl::GLCheckRuntimeErrors();
  return result;
}

}  // namespace

lib::Model3DDepthProgram MakeModel3DDepthProgramA() { return MakeDepthProgram(kDepthFragmentA, false); }

lib::Model3DDepthProgram MakeModel3DDepthProgramB() { return MakeDepthProgram(kDepthFragmentB, true); }

lib::Model3DClipPlaneProgram MakeModel3DClipPlaneProgram() {
  lib::Model3DClipPlaneProgram result;
  result.budget = kClipPlaneProgramBudget;
  // The budget is stored first because the fragment shader's array size is derived from it through
  // ClipPlaneCapacity.
  result.program = Build(kClipVertex, ClipFragment(lib::ClipPlaneCapacity(result.budget)));
  const GLuint name = result.program->Name();
  result.projectionLocation = glGetUniformLocation(name, "projectionMatrix");
  result.viewLocation = glGetUniformLocation(name, "viewMatrix");
  result.modelMatrixLocation = glGetUniformLocation(name, "modelMatrix");
  result.planePointsLocation = glGetUniformLocation(name, "planePoints");
  result.planeNormalsLocation = glGetUniformLocation(name, "planeNormals");
  result.planeCountLocation = glGetUniformLocation(name, "planeCount");
  zytl::gl::GLCheckRuntimeErrors();
  return result;
}

// Stores the three functions themselves, not their results. Nothing compiles until the model
// renderer calls a maker.
lib::Model3DGeometryProgramMakers MakeModel3DGeometryProgramMakers() {
  lib::Model3DGeometryProgramMakers makers;
  makers.depthA = MakeModel3DDepthProgramA;
  makers.depthB = MakeModel3DDepthProgramB;
  makers.clipPlane = MakeModel3DClipPlaneProgram;
  return makers;
}

}  // namespace kavo::lumo
