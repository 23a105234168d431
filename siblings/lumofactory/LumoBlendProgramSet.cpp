#include <GL/glew.h>

#include "siblings/lumofactory/LumoBlendProgramSet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/lumofactory/CanvasPrograms.h"

namespace kavo::lumo {

namespace {

using zytl::gl::GLCheckRuntimeErrors;

// The layer emitters' vertices: the texture-mode pair carries the mode's
// integer bits in its first word; every mode but 0 modulates the texture by
// the vertex colour, whose alpha is the layer's opacity.
const char* const kVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
in vec2 position;
in vec2 texCoord;
in vec2 textureMode;
in vec4 colour;
out vec2 vTexCoord;
out vec4 vColour;
flat out int vMode;
void main() {
  vTexCoord = texCoord;
  vColour = colour;
  vMode = floatBitsToInt(textureMode.x);
  gl_Position = matrix * vec4(position, 0.0, 1.0);
}
)";

// Fragment stages are the version line, the mask switch, this head, a body
// that sets fragColour from s (the premultiplied source) and, for
// destination-reading modes, d, and "}". The layer draws bind no mask: their
// programs leave the mask's code out (a software rasterizer pays for it).
const char* const kFragmentHead = R"(
uniform sampler2D sourceTexture;
uniform sampler2D destinationTexture;
uniform sampler2D maskTexture;
uniform int useMask;
uniform vec2 destinationScale;
in vec2 vTexCoord;
in vec4 vColour;
flat in int vMode;
out vec4 fragColour;
vec4 Source() {
  vec4 s = texture(sourceTexture, vTexCoord);
  if (vMode != 0) s = vec4(s.rgb * vColour.rgb, s.a) * vColour.a;
#if MASKED
  if (useMask != 0) s *= texture(maskTexture, vTexCoord).a;
#endif
  return s;
}
// The destination texel under the fragment: the bracket's target covers the
// destination picture pixel for pixel, scaled when their sizes differ.
vec4 Destination() {
  return texelFetch(destinationTexture, ivec2(gl_FragCoord.xy * destinationScale), 0);
}
void main() {
  vec4 s = Source();
)";

const char* const kInPlaceBody = "  fragColour = s;\n";

const char* const kMultiplyBody = R"(  vec4 d = Destination();
  fragColour = vec4(s.rgb * d.rgb + s.rgb * (1.0 - d.a) + d.rgb * (1.0 - s.a), s.a + d.a - s.a * d.a);
)";

// Premultiplied overlay: multiply where the destination is dark, screen
// where it is light, each over the uncovered parts.
const char* const kOverlayBody = R"(  vec4 d = Destination();
  vec3 dark = 2.0 * s.rgb * d.rgb;
  vec3 light = s.a * d.a - 2.0 * (d.a - d.rgb) * (s.a - s.rgb);
  vec3 both = mix(light, dark, vec3(lessThanEqual(2.0 * d.rgb, vec3(d.a))));
  fragColour = vec4(both + s.rgb * (1.0 - d.a) + d.rgb * (1.0 - s.a), s.a + d.a - s.a * d.a);
)";

size_t IndexOf(int32_t blendMode) {
  const auto& modes = LumoBlendProgramSet::kModes;
  const auto found = std::find(modes.begin(), modes.end(), blendMode);
  if (found == modes.end())
    throw std::out_of_range("Blend mode " + std::to_string(blendMode) + " is not in the program set");
  return static_cast<size_t>(found - modes.begin());
}

bool ReadsDestination(int32_t blendMode) {
  return blendMode == LumoBlendProgramSet::kMultiply || blendMode == LumoBlendProgramSet::kOverlay;
}

const char* BodyOf(int32_t blendMode) {
  if (blendMode == LumoBlendProgramSet::kMultiply) return kMultiplyBody;
  if (blendMode == LumoBlendProgramSet::kOverlay) return kOverlayBody;
  return kInPlaceBody;
}

LumoBlendProgramSet::Program Make(int32_t blendMode, bool masked) {
  LumoBlendProgramSet::Program p;
  const std::string head = std::string("#version 330 compatibility\n#define MASKED ") + (masked ? "1" : "0");
  p.program = MakeCanvasProgram(kVertexShader, head + kFragmentHead + BodyOf(blendMode) + "}\n");
  // The canvas programs bind 0, 3 and 8; the mode pair is the emitters' 9.
  glBindAttribLocation(p.program->Name(), zytl::gl::kTextureModeAttribute, "textureMode");
  GLCheckRuntimeErrors();
  p.program->Link(false);
  const GLuint name = p.program->Name();
  p.matrixLocation = glGetUniformLocation(name, "matrix");
  p.sourceLocation = glGetUniformLocation(name, "sourceTexture");
  p.destinationLocation = glGetUniformLocation(name, "destinationTexture");
  p.destinationScaleLocation = glGetUniformLocation(name, "destinationScale");
  p.maskLocation = glGetUniformLocation(name, "maskTexture");
  p.useMaskLocation = glGetUniformLocation(name, "useMask");
  GLCheckRuntimeErrors();
  return p;
}

// In-place modes blend with GL; the others write their result as it is.
void SetBlendFunction(int32_t blendMode) {
  switch (blendMode) {
    case LumoBlendProgramSet::kAdd:
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case LumoBlendProgramSet::kScreen:
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case LumoBlendProgramSet::kNormal:
    case LumoBlendProgramSet::kIntoClearedTarget:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    default:
      glDisable(GL_BLEND);
      break;
  }
  GLCheckRuntimeErrors();
}

void SetSamplers(const LumoBlendProgramSet::Program& p, bool inPlace, bool withMask, float scaleX, float scaleY) {
  glUniform1i(p.sourceLocation, 0);
  if (p.destinationLocation >= 0) glUniform1i(p.destinationLocation, 1);
  if (p.destinationScaleLocation >= 0) glUniform2f(p.destinationScaleLocation, scaleX, scaleY);
  glUniform1i(p.maskLocation, inPlace ? 1 : 2);
  glUniform1i(p.useMaskLocation, withMask ? 1 : 0);
  GLCheckRuntimeErrors();
}

}  // namespace

LumoBlendProgramSet::LumoBlendProgramSet() = default;

const LumoBlendProgramSet::Program& LumoBlendProgramSet::ProgramFor(int32_t blendMode, bool masked) const {
  Program& p = programs_[IndexOf(blendMode) * 2 + (masked ? 1 : 0)];
  if (!p.program) p = Make(blendMode, masked);
  return p;
}

bool LumoBlendProgramSet::IsInPlace(int32_t group, int32_t blendMode) const {
  if (group != lib::kBlendProgramGroupQuads) {
    throw std::out_of_range("Blend program group " + std::to_string(group) + " is not in the program set");
  }
  IndexOf(blendMode);
  return !ReadsDestination(blendMode);
}

void LumoBlendProgramSet::Use(int32_t blendMode, const float* matrix, bool withMask) const {
  const Program& p = ProgramFor(blendMode, true);
  const bool inPlace = IsInPlace(lib::kBlendProgramGroupQuads, blendMode);
  glUseProgram(p.program->Name());
  GLCheckRuntimeErrors();
  glUniformMatrix4fv(p.matrixLocation, 1, GL_FALSE, matrix);
  SetSamplers(p, inPlace, withMask, 1.0f, 1.0f);
  // (x, y, u, v) vertices carry no mode: the plain texture.
  glVertexAttrib4f(zytl::gl::kTextureModeAttribute, 0.0f, 0.0f, 0.0f, 0.0f);
  glVertexAttrib4f(zytl::gl::kColorAttribute, 1.0f, 1.0f, 1.0f, 1.0f);
  GLCheckRuntimeErrors();
}

void LumoBlendProgramSet::DrawFlat(lib::Renderer& renderer, const zytl::matl::ZyMatrix<4, 4, float>& projection,
                                   const zytl::matl::ZyMatrix<4, 4, float>& modelView, const float* vertices,
                                   int32_t vertexCount, uint32_t primitiveMode, lib::BlendDrawSize,
                                   lib::BlendDrawSize, lib::BlendDrawSize destinationPixels, lib::BlendDrawSize,
                                   int32_t blendMode, bool) const {
  const bool inPlace = IsInPlace(lib::kBlendProgramGroupQuads, blendMode);
  const std::shared_ptr<lib::ShaderState>& state = renderer.ShaderStateRef();
  if (!state) throw std::logic_error("DrawFlat: the renderer has no shader state");
  const Program& p = ProgramFor(blendMode);

  if (vertexCount > 0 && vertices) {
    // The viewport is the target's pixel size.
    GLint viewport[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const float scaleX = viewport[2] > 0 ? static_cast<float>(destinationPixels.width) / viewport[2] : 1.0f;
    const float scaleY = viewport[3] > 0 ? static_cast<float>(destinationPixels.height) / viewport[3] : 1.0f;

    state->UseProgram(p.program);
    const zytl::matl::ZyMatrix<4, 4, float> matrix = projection * modelView;
    glUniformMatrix4fv(p.matrixLocation, 1, GL_FALSE, matrix.Data());
    SetSamplers(p, inPlace, false, scaleX, scaleY);
    SetBlendFunction(blendMode);
    zytl::gl::DrawLayerVertexArrays(vertices, vertexCount, primitiveMode);
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  GLCheckRuntimeErrors();
  state->Release();
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo
