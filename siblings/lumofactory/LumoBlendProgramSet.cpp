#include <GL/glew.h>

#include "siblings/lumofactory/LumoBlendProgramSet.h"

#include <stdexcept>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "siblings/lumofactory/CanvasPrograms.h"

namespace kavo::lumo {

namespace {

// Premultiplied source over the destination; GL blends it in place.
const char* const kNormalFragment = R"(#version 330 compatibility
uniform sampler2D sourceTexture;
uniform sampler2D maskTexture;
uniform int useMask;
in vec2 vTexCoord;
out vec4 fragColour;
void main() {
  vec4 s = texture(sourceTexture, vTexCoord);
  if (useMask != 0) s *= texture(maskTexture, vTexCoord).a;
  fragColour = s;
}
)";

// The destination is read texel for texel under the fragment (the bracket
// keeps the target and the destination the same size).
const char* const kMultiplyFragment = R"(#version 330 compatibility
uniform sampler2D sourceTexture;
uniform sampler2D destinationTexture;
uniform sampler2D maskTexture;
uniform int useMask;
in vec2 vTexCoord;
out vec4 fragColour;
void main() {
  vec4 s = texture(sourceTexture, vTexCoord);
  if (useMask != 0) s *= texture(maskTexture, vTexCoord).a;
  vec4 d = texelFetch(destinationTexture, ivec2(gl_FragCoord.xy), 0);
  fragColour = vec4(s.rgb * d.rgb + s.rgb * (1.0 - d.a) + d.rgb * (1.0 - s.a), s.a + d.a - s.a * d.a);
}
)";

LumoBlendProgramSet::Program Make(const char* fragment) {
  LumoBlendProgramSet::Program p;
  p.program = MakeCanvasProgram(kCanvasVertexShader, fragment);
  const GLuint name = p.program->Name();
  p.matrixLocation = glGetUniformLocation(name, "matrix");
  p.sourceLocation = glGetUniformLocation(name, "sourceTexture");
  p.destinationLocation = glGetUniformLocation(name, "destinationTexture");
  p.maskLocation = glGetUniformLocation(name, "maskTexture");
  p.useMaskLocation = glGetUniformLocation(name, "useMask");
  zytl::gl::GLCheckRuntimeErrors();
  return p;
}

void RequireMode(int32_t blendMode) {
  if (blendMode != LumoBlendProgramSet::kNormal && blendMode != LumoBlendProgramSet::kMultiply)
    throw std::out_of_range("Blend mode " + std::to_string(blendMode) + " is not in the program set");
}

}  // namespace

LumoBlendProgramSet::LumoBlendProgramSet() = default;

const LumoBlendProgramSet::Program& LumoBlendProgramSet::ProgramFor(int32_t blendMode) const {
  RequireMode(blendMode);
  Program& p = blendMode == kNormal ? normal_ : multiply_;
  if (!p.program) p = Make(blendMode == kNormal ? kNormalFragment : kMultiplyFragment);
  return p;
}

bool LumoBlendProgramSet::IsInPlace(int32_t group, int32_t blendMode) const {
  if (group != lib::kBlendProgramGroupQuads) {
    throw std::out_of_range("Blend program group " + std::to_string(group) + " is not in the program set");
  }
  RequireMode(blendMode);
  return blendMode == kNormal;
}

void LumoBlendProgramSet::Use(int32_t blendMode, const float* matrix, bool withMask) const {
  const Program& p = ProgramFor(blendMode);
  const bool inPlace = IsInPlace(lib::kBlendProgramGroupQuads, blendMode);
  glUseProgram(p.program->Name());
  zytl::gl::GLCheckRuntimeErrors();
  glUniformMatrix4fv(p.matrixLocation, 1, GL_FALSE, matrix);
  glUniform1i(p.sourceLocation, 0);
  if (p.destinationLocation >= 0) glUniform1i(p.destinationLocation, 1);
  glUniform1i(p.maskLocation, inPlace ? 1 : 2);
  glUniform1i(p.useMaskLocation, withMask ? 1 : 0);
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo
