#include <GL/glew.h>

#include "siblings/lumofactory/CanvasPrograms.h"

#include <utility>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"

namespace kavo::lumo {

// Positions of two components get z 0 and w 1 from GL; the grade
// coverage hands three.
const char* const kCanvasVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
in vec4 position;
in vec4 colour;
in vec2 texCoord;
out vec2 vTexCoord;
out vec4 vColour;
void main() {
  vTexCoord = texCoord;
  vColour = colour;
  gl_Position = matrix * position;
}
)";

namespace {

// Depth draws hand it three-component positions; two-component arrays get
// z 0 and w 1 from GL.
const char* const kPositionVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
in vec4 position;
void main() { gl_Position = matrix * position; }
)";

// Fragment stages are this head, a body that sets fragColour, and "}".
const char* const kFragmentHead = R"(#version 330 compatibility
uniform sampler2D sourceTexture;
in vec2 vTexCoord;
in vec4 vColour;
out vec4 fragColour;
vec3 LinearToSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec3 SrgbToLinear(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
void main() {
  vec4 c = texture(sourceTexture, vTexCoord);
)";

std::string Fragment(const char* body) { return std::string(kFragmentHead) + body + "}\n"; }

struct Source {
  int number;
  const char* body;
};

// Colours are premultiplied. 2 draws like 3: the opaque fill its
// background colour gets (alpha 1) makes the result opaque, and a
// transparent source must leave that fill as it is. 4, 23 and 28 take
// straight colour (pictures as files hold them) and premultiply it.
const Source kTextured[] = {
    {2, "  fragColour = c;\n"},
    {3, "  fragColour = c;\n"},
    {4, "  fragColour = vec4(c.rgb * c.a, c.a);\n"},
    {6, "  fragColour = vec4(c.rgb, 1.0);\n"},
    {12, "  fragColour = vec4(vec3(c.r), c.a);\n"},
    {13, "  fragColour = vec4(vec3(c.g), c.a);\n"},
    {14, "  fragColour = vec4(vec3(c.b), c.a);\n"},
    {16, "  fragColour = vColour;\n"},
    {18, "  fragColour = c * vColour;\n"},
    {19, "  fragColour = c * vColour;\n"},
    {22, "  vec3 straight = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);\n"
         "  fragColour = vec4(LinearToSrgb(straight) * c.a, c.a);\n"},
    {23, "  fragColour = vec4(LinearToSrgb(c.rgb) * c.a, c.a);\n"},
    {24, "  fragColour = vec4(LinearToSrgb(c.rgb), 1.0);\n"},
    {27, "  vec3 straight = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);\n"
         "  fragColour = vec4(SrgbToLinear(straight) * c.a, c.a);\n"},
    {28, "  fragColour = vec4(SrgbToLinear(c.rgb) * c.a, c.a);\n"},
    {29, "  fragColour = vec4(SrgbToLinear(c.rgb), 1.0);\n"},
};

const char* const kPositionsOnlyFragment = R"(#version 330 compatibility
out vec4 fragColour;
void main() { fragColour = vec4(1.0); }
)";

int32_t Location(GLuint program, const char* name) {
  const GLint location = glGetUniformLocation(program, name);
  zytl::gl::GLCheckRuntimeErrors();
  return location;
}

}  // namespace

std::shared_ptr<zytl::gl::ZyShaderProgram> MakeCanvasProgram(const std::string& vertexSource,
                                                              const std::string& fragmentSource) {
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(vertexSource, fragmentSource, false);
  glBindAttribLocation(program->Name(), zytl::gl::kPositionAttribute, "position");
  glBindAttribLocation(program->Name(), zytl::gl::kColorAttribute, "colour");
  glBindAttribLocation(program->Name(), zytl::gl::kTexCoordAttribute, "texCoord");
  zytl::gl::GLCheckRuntimeErrors();
  program->Link(false);
  return program;
}

lib::ShaderProgramTable::Entry MakeCanvasProgramEntry(std::shared_ptr<zytl::gl::ZyShaderProgram> program) {
  lib::ShaderProgramTable::Entry entry;
  entry.matrixLocation = Location(program->Name(), "matrix");
  entry.samplerLocation = Location(program->Name(), "sourceTexture");
  entry.sizeLocation = Location(program->Name(), "size");
  entry.program = std::move(program);
  return entry;
}

std::shared_ptr<lib::ShaderProgramTable> MakeCanvasProgramTable() {
  auto table = std::make_shared<lib::ShaderProgramTable>();
  // Compiled when first drawn with: most renders use a few of them, and on a
  // software GL each compile costs milliseconds.
  table->SetEntryMaker(
      0, [] { return MakeCanvasProgramEntry(MakeCanvasProgram(kPositionVertexShader, kPositionsOnlyFragment)); });
  for (const Source& source : kTextured) {
    const std::string fragment = Fragment(source.body);
    table->SetEntryMaker(source.number, [fragment] {
      return MakeCanvasProgramEntry(MakeCanvasProgram(kCanvasVertexShader, fragment));
    });
  }
  return table;
}

}  // namespace kavo::lumo
