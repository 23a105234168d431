/*
 * Builds the unlit text program. MakeUnlitTextProgram compiles the two shaders into a
 * ZyShaderProgram and hands it to LinkTextProgram. LinkTextProgram binds the four vertex inputs to
 * fixed indices, links, then reads each uniform location into the TextProgram it returns along
 * with the program. Both steps issue GL calls, so a GL context has to be current.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/TextPrograms.h"

#include <memory>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"

namespace kavo::lumo {

namespace {

// The index bound to in_Normal; the other three inputs take the shared indices from the GL draw
// helpers.
constexpr uint32_t kTextNormalAttribute = 2;

// Explicit locations keep the clip uniforms off location 0, which the glyph
// draw reads as "no clip uniform". A uniform both stages declare has the
// same location in both.
const char* const kUnlitTextVertexShader = R"(#version 330 compatibility
#extension GL_ARB_explicit_uniform_location : require
layout(location = 1) uniform mat4 viewProjection;
layout(location = 2) uniform mat4 view;
layout(location = 3) uniform mat3 normalMatrix;
layout(location = 4) uniform mat4 model;
in vec4 in_Position;
in vec3 in_Normal;
in vec4 in_Color;
in vec2 in_TexCoord;
out vec2 ex_GlyphPosition;
out vec3 ex_Normal;
void main() {
  ex_GlyphPosition = in_Position.xy;
  ex_Normal = normalMatrix * in_Normal;
  gl_Position = viewProjection * (model * in_Position);
}
)";

// A glyph fragment survives the clip only while clipBox.x <= x <= clipBox.y and clipBox.w <= y <=
// clipBox.z; with clipBox (0, 10, 5, -5), the point (4, 6) is discarded because 6 > 5.
const char* const kUnlitTextFragmentShader = R"(#version 330 compatibility
#extension GL_ARB_explicit_uniform_location : require
layout(location = 5) uniform vec4 color;
layout(location = 6) uniform int mode;
layout(location = 7) uniform int clipFlag;
layout(location = 8) uniform vec4 clipBox;
in vec2 ex_GlyphPosition;
in vec3 ex_Normal;
void main() {
  // The clip box is in glyph units: meshes (mode 0) are never clipped.
  if (mode == 1 && clipFlag != 0) {
    vec2 p = ex_GlyphPosition;
    if (p.x < clipBox.x || p.x > clipBox.y || p.y > clipBox.z || p.y < clipBox.w) discard;
  }
  gl_FragColor = color;
}
)";

}  // namespace

TextProgram LinkTextProgram(std::shared_ptr<zytl::gl::ZyShaderProgram> program) {
  const uint32_t name = program->Name();
  // Attribute bindings take effect only at link time, so they must all come before Link.
  glBindAttribLocation(name, zytl::gl::kPositionAttribute, "in_Position");
  glBindAttribLocation(name, kTextNormalAttribute, "in_Normal");
  glBindAttribLocation(name, zytl::gl::kColorAttribute, "in_Color");
  glBindAttribLocation(name, zytl::gl::kTexCoordAttribute, "in_TexCoord");
  zytl::gl::GLCheckRuntimeErrors();
  program->Link(false);
  TextProgram result;
  TextProgramLocations& l = result.locations;
  // Read after linking; a uniform the linker dropped reads as -1, and these six keep that -1.
  l.viewProjection = glGetUniformLocation(name, "viewProjection");
  l.view = glGetUniformLocation(name, "view");
  l.normal = glGetUniformLocation(name, "normalMatrix");
  l.colour = glGetUniformLocation(name, "color");
  l.model = glGetUniformLocation(name, "model");
  l.mode = glGetUniformLocation(name, "mode");
  // -1 (inactive) becomes the glyph draw's "none".
  const int32_t clipFlag = glGetUniformLocation(name, "clipFlag");
  const int32_t clipBox = glGetUniformLocation(name, "clipBox");
  l.clipFlag = clipFlag < 0 ? 0 : clipFlag;
  l.clipBox = clipBox < 0 ? 0 : clipBox;
  zytl::gl::GLCheckRuntimeErrors();
  result.program = std::move(program);
  return result;
}

TextProgram MakeUnlitTextProgram() {
  return LinkTextProgram(
      std::make_shared<zytl::gl::ZyShaderProgram>(kUnlitTextVertexShader, kUnlitTextFragmentShader, false));
}

}  // namespace kavo::lumo
