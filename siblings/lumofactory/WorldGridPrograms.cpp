/*
 * Compiles the two world-grid programs and builds the record that holds the grid sizes and the way
 * to make them. Each program pairs one vertex shader with a fragment source made of the common
 * prefix plus a body: the plane body draws major and minor grid lines, the line body a single
 * centre strip. Compile binds the three inputs before linking and reads the uniform locations in
 * kUniformNames order. MakeWorldGridRecord stores MakeWorldGridPrograms itself, so no GL work
 * happens until the record calls it.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/WorldGridPrograms.h"

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"

namespace kavo::lumo {

namespace {

// Positions are in the scene; the fog distances grow with the camera's
// height over the plane so that a high view still sees the grid's edge fade.
const char* const kVertexShader = R"(#version 330 compatibility
uniform mat4 clipEyeMatrix;
uniform vec3 cameraPos;
uniform vec3 planeNormal;
in vec3 in_Position;
in vec2 in_TexCoord;
in vec3 in_Normal;
out vec3 ex_WorldPos;
out vec2 ex_TexCoord;
out vec3 ex_CameraPosOnGrid;
out vec2 ex_FogRange;
void main() {
  ex_WorldPos = in_Position;
  ex_TexCoord = in_TexCoord;
  float dist = dot(planeNormal, cameraPos);
  ex_CameraPosOnGrid = cameraPos - dist * planeNormal;
  float heightScale = 1.0 + abs(dist / 5000.0);
  ex_FogRange = vec2(clamp(3000.0 * heightScale, 3000.0, 90000.0), clamp(7000.0 * heightScale, 7000.0, 100000.0));
  gl_Position = clipEyeMatrix * vec4(in_Position, 1.0);
}
)";

// Shared by both fragment shaders: 0 on a line of a grid of g cells across
// the texture, 1 between lines, antialiased over a few pixels.
const char* const kFragmentCommon = R"(#version 330 compatibility
uniform int useDistAtten;
in vec3 ex_WorldPos;
in vec2 ex_TexCoord;
in vec3 ex_CameraPosOnGrid;
in vec2 ex_FogRange;
float gridLine(float g, vec2 c, vec2 offset) {
  vec2 sawtooth = fract(c * g + offset);
  vec2 triangle = abs(2.0 * sawtooth - 1.0);
  vec2 dc = vec2(length(vec2(dFdx(c.x), dFdy(c.x))), length(vec2(dFdx(c.y), dFdy(c.y))));
  vec2 edge = dc * g * 5.0;
  vec2 s = smoothstep(-edge, edge, triangle);
  return min(s.x, s.y);
}
float depthScale() {
  if (useDistAtten != 1) return 1.0;
  float d = length(ex_WorldPos - ex_CameraPosOnGrid);
  return clamp((ex_FogRange.y - d) / (ex_FogRange.y - ex_FogRange.x), 0.0, 1.0);
}
float lineStep(float a) { return a > 0.6 ? 1.0 : a / 0.6; }
)";

const char* const kPlaneFragment = R"(
uniform float MajorGridSize;
uniform float MinorGridSize;
uniform vec3 horizLineColor;
uniform vec3 vertLineColor;
void main() {
  float depth = depthScale();
  float majorAlpha = depth;
  float minorAlpha = 0.5 * depth * depth;
  vec2 dc = vec2(length(vec2(dFdx(ex_TexCoord.x), dFdy(ex_TexCoord.x))),
                 length(vec2(dFdx(ex_TexCoord.y), dFdy(ex_TexCoord.y))));
  vec3 lineColor = vec3(1.0);
  if (abs(ex_TexCoord.y - 0.5) < 1.5 * dc.y) lineColor = horizLineColor;
  else if (abs(ex_TexCoord.x - 0.5) < 1.5 * dc.x) lineColor = vertLineColor;
  float a = lineStep(mix(majorAlpha, 0.0, gridLine(MajorGridSize, ex_TexCoord, vec2(0.0))));
  vec4 major = vec4(lineColor * a, a);
  float m = mix(minorAlpha, 0.0, gridLine(MinorGridSize, ex_TexCoord, vec2(0.5)));
  vec4 minor = vec4(vec3(m), m);
  vec4 colour = max(major, minor);
  if (colour.a == 0.0) discard;
  gl_FragColor = colour;
}
)";

// Only fragments within 1.5 pixels of x = 0.5 in texture space can get alpha. gridLine with 3
// cells has a line there (0.5 * 3 = 1.5), so the strip's alpha follows the fog factor. Fragments
// left at zero alpha are discarded.
const char* const kLineFragment = R"(
uniform vec3 lineColor;
void main() {
  vec4 colour = vec4(lineColor * 0.00001, 0.0);
  float dx = length(vec2(dFdx(ex_TexCoord.x), dFdy(ex_TexCoord.x)));
  if (abs(ex_TexCoord.x - 0.5) < 1.5 * dx) {
    float a = lineStep(mix(depthScale(), 0.0, gridLine(3.0, ex_TexCoord, vec2(0.0))));
    colour = vec4(lineColor * a, a);
  }
  if (colour.a == 0.0) discard;
  gl_FragColor = colour;
}
)";

// Indexed by the WorldGridUniform enumeration, so the order must match it; a name a program does
// not declare, such as lineColor in the plane program, reads as location -1.
const char* const kUniformNames[lib::WorldGridUniform_Count] = {
    "clipEyeMatrix", "cameraPos",     "useDistAtten",  "planeNormal", "MajorGridSize",
    "MinorGridSize", "horizLineColor", "vertLineColor", "lineColor"};

lib::WorldGridProgram Compile(const std::string& fragment) {
  lib::WorldGridProgram made;
  // The common prefix carries the #version line, so it has to come first in the joined fragment
  // source.
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(kVertexShader, std::string(kFragmentCommon) + fragment,
                                                             false);
  glBindAttribLocation(program->Name(), lib::kWorldGridPositionAttribute, "in_Position");
  glBindAttribLocation(program->Name(), lib::kWorldGridTexCoordAttribute, "in_TexCoord");
  glBindAttribLocation(program->Name(), lib::kWorldGridNormalAttribute, "in_Normal");
  zytl::gl::GLCheckRuntimeErrors();
  program->Link(false);
  for (int i = 0; i < lib::WorldGridUniform_Count; ++i)
    made.locations[static_cast<size_t>(i)] = glGetUniformLocation(program->Name(), kUniformNames[i]);
  zytl::gl::GLCheckRuntimeErrors();
  made.program = std::move(program);
  return made;
}

}  // namespace

std::vector<lib::WorldGridProgram> MakeWorldGridPrograms() {
  std::vector<lib::WorldGridProgram> programs;
  programs.push_back(Compile(kPlaneFragment));
  programs.push_back(Compile(kLineFragment));
  return programs;
}

std::shared_ptr<lib::WorldGridRecord> MakeWorldGridRecord() {
  auto record = std::make_shared<lib::WorldGridRecord>();
  // 101 major cells of 200 and 1010 minor cells of 20: the major lines fall
  // on the quad's centre lines (the axes) and on minor lines.
  record->gridSize = 20200.0f;
  record->majorSpacing = 200.0f;
  record->minorSpacing = 20.0f;
  // The first three kinds use program 0 and the last three program 1, matching the order
  // MakeWorldGridPrograms pushes them in.
  record->programIndex = {0, 0, 0, 1, 1, 1};
  record->makePrograms = MakeWorldGridPrograms;
  return record;
}

}  // namespace kavo::lumo
