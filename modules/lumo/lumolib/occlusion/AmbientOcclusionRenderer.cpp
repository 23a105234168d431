/*
 * Computes screen-space ambient occlusion from a position canvas and a normal canvas in two
 * full-screen passes. The term pass samples neighbours around each pixel and writes one minus the
 * occlusion as grey into a pooled canvas. The blur pass smooths that term with a Gaussian whose
 * weights fall with depth difference. Both passes draw the same quad through programs built once
 * in the constructor, whose uniform locations are cached there. Render runs them in order: it
 * unbinds the active canvas's texture, attaches the term canvas, renders the term, sizes the back
 * canvas, blurs, and finally rebinds the active texture.
 */
#include "modules/lumo/lumolib/occlusion/AmbientOcclusionRenderer.h"

#include <GL/glew.h>

#include <algorithm>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionSettings.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {
namespace {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyShaderProgram;

// (x, y, u, v) of the full-screen quad, as a strip.
constexpr float kOcclusionQuad[16] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};

// The quad lies at z 0, one unit in front of the eye, inside near and far.
zytl::matl::ZyMatrix<4, 4, float> OcclusionClipEyeMatrix() {
  zytl::matl::ZyMatrix<4, 4, float> m;
  // The ortho box spans -1..1 in x and y, so the quad's corners land on the viewport's corners
  // unchanged.
  m.OrthoProjection(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 2.0f);
  m.Translate(0.0f, 0.0f, -1.0f);
  return m;
}

std::shared_ptr<ZyShaderProgram> BuildOcclusionProgram(const std::string& fragment) {
  // Linking follows the attribute bindings because glBindAttribLocation takes effect only at the
  // next link.
  auto program = std::make_shared<ZyShaderProgram>(AmbientOcclusionRenderer::VertexSource(), fragment, false);
  glBindAttribLocation(program->Name(), zytl::gl::kPositionAttribute, "in_Position");
  glBindAttribLocation(program->Name(), zytl::gl::kTexCoordAttribute, "in_TexCoord");
  program->Link(false);
  return program;
}

// The filter and clamp settings change the canvas texture's own parameters, which persist after
// the pass.
void BindOcclusionInput(GLenum unit, const Canvas& canvas, GLint filter) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, canvas.TextureName());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Leaves unit 0 active with nothing bound on units 0 and 1.
void UnbindOcclusionUnits() {
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Fills the whole back texture with white, then draws into the part the
// positions cover.
void PrepareOcclusionTarget(Renderer& renderer, const Canvas& positions) {
  const auto& back = renderer.Surface()->BackCanvas()->Texture();
  DrawQuadWithProgram(0.0f, 0.0f, back->width, back->height, *renderer.ShaderStateRef(), 1.0f, 1.0f, 1.0f, 1.0f);
  // The quad then covers only the positions' pixel area, and the shaders scale coordinates by the
  // TopRight extents to read just the used part of each texture.
  glViewport(0, 0, static_cast<GLsizei>(positions.PixelWidth()), static_cast<GLsizei>(positions.PixelHeight()));
}

void DrawOcclusionQuad(ShaderState& state) {
  zytl::gl::DrawTexturedArrays(kOcclusionQuad, 4, GL_TRIANGLE_STRIP);
  state.Release();
  GLCheckRuntimeErrors();
}

// Negative settings become 0. Zero samples make the term shader output ao 0, which is white.
int32_t NotNegative(int32_t v) { return std::max(v, 0); }

}  // namespace

// GLSL 1.20 vertex shader shared by both programs; it passes the quad's coordinates through the
// clip-eye matrix.
const std::string& AmbientOcclusionRenderer::VertexSource() {
  static const std::string source =
      "#version 120\n"
      "attribute vec4 in_Position;\n"
      "attribute vec2 in_TexCoord;\n"
      "varying vec2 ex_TexCoord;\n"
      "uniform mat4 clipEyeMatrix;\n"
      "void main(void)\n"
      "{\n"
      "  ex_TexCoord = in_TexCoord;\n"
      "  gl_Position = clipEyeMatrix * in_Position;\n"
      "}\n";
  return source;
}

// The screen radius is sampleRadius / p.z, so farther pixels sample a smaller area; sampleRadius 4
// at p.z 8 gives rad 0.5. Each of up to ten directions is reflected about a per-pixel
// pseudo-random vector. It gets four taps, at 0.25, 0.5 and 0.75 of itself and the full length of
// its 45-degree turn. The sum is divided by sampleCount squared. Pixels with no position, z 0 or w
// below 0.9 are discarded and keep the white fill.
const std::string& AmbientOcclusionRenderer::TermFragmentSource() {
  // A sample at exactly the centre's position has no direction: it adds
  // nothing. No samples at all occlude nothing. A sample farther from the
  // centre than the sample radius lies outside the sampled hemisphere: a
  // layer seen beside another across a depth step (not meeting it) would
  // otherwise darken a halo along the nearer one's outline; the weight fades
  // out beyond the radius.
  static const std::string source =
      "#version 120\n"
      "varying vec2 ex_TexCoord;\n"
      "uniform sampler2D posTexture;\n"
      "uniform sampler2D normalTexture;\n"
      "uniform vec2 posTopRight;\n"
      "uniform vec2 normalTopRight;\n"
      "uniform int sampleCount;\n"
      "uniform float sampleRadius;\n"
      "uniform float intensity;\n"
      "uniform float depthScale;\n"
      "uniform float bias;\n"
      "vec4 Position(vec2 t) { return texture2D(posTexture, t * posTopRight); }\n"
      "vec3 Normal(vec2 t) { return normalize(texture2D(normalTexture, t * normalTopRight).xyz); }\n"
      "float Sample(vec2 uv, vec2 offset, vec3 p, vec3 n)\n"
      "{\n"
      "  vec4 s = Position(uv + offset);\n"
      "  if (s.xyz == vec3(0.0) || s.w < 0.8) return 0.0;\n"
      "  vec3 diff = s.xyz - p;\n"
      "  if (diff == vec3(0.0)) return 0.0;\n"
      "  vec3 v = normalize(diff);\n"
      "  float reach = length(diff);\n"
      "  float dist = reach * depthScale;\n"
      "  float inRange = smoothstep(0.0, 1.0, abs(sampleRadius) / reach);\n"
      "  return max(0.0, dot(n, v) - bias) * (1.0 / (1.0 + dist)) * inRange * intensity * 10.0;\n"
      "}\n"
      "float Term(vec2 uv, vec2 c1, vec3 p, vec3 n)\n"
      "{\n"
      "  vec2 c2 = vec2(c1.x * 0.707 - c1.y * 0.707, c1.x * 0.707 + c1.y * 0.707);\n"
      "  return Sample(uv, c1 * 0.25, p, n) + Sample(uv, c2 * 0.5, p, n) + Sample(uv, c1 * 0.75, p, n) +\n"
      "         Sample(uv, c2, p, n);\n"
      "}\n"
      "void main(void)\n"
      "{\n"
      "  vec2 uv = ex_TexCoord;\n"
      "  vec4 p = Position(uv);\n"
      "  if (p.xyz == vec3(0.0) || p.z == 0.0 || p.w < 0.9) discard;\n"
      "  vec3 n = Normal(uv);\n"
      "  float noiseX = fract(sin(dot(uv, vec2(12.9898, 78.233))) * 43758.5453);\n"
      "  float noiseY = fract(sin(dot(uv, vec2(12.9898, 78.233) * 2.0)) * 43758.5453);\n"
      "  vec2 rand = normalize(normalize(vec2(noiseX, noiseY) * 0.004));\n"
      "  vec2 d[10] = vec2[10](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0),\n"
      "                        vec2(1.0, 1.0), vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, -1.0),\n"
      "                        vec2(0.7, 0.7), vec2(-0.7, -0.65));\n"
      "  float rad = sampleRadius / p.z;\n"
      "  float ao = 0.0;\n"
      "  for (int k = 0; k < 10; ++k) {\n"
      "    if (k >= sampleCount) break;\n"
      "    vec2 c1 = reflect(d[k], rand) * rad;\n"
      "    ao += Term(uv, c1, p.xyz, n);\n"
      "  }\n"
      "  float count = float(sampleCount);\n"
      "  ao = sampleCount > 0 ? ao / (count * count) : 0.0;\n"
      "  gl_FragColor = vec4(1.0 - ao, 1.0 - ao, 1.0 - ao, 1.0);\n"
      "}\n";
  return source;
}

// Blurs over (2r+1)² taps with sigma (2r+1)/3; radius 2 gives 5×5 taps and sigma 5/3. Each
// Gaussian weight is multiplied by 1/(depthFallOff + |Δz|), so taps across a depth step count
// less, with 1000 used when that sum is not positive. Pixels with no position output white.
const std::string& AmbientOcclusionRenderer::BlurFragmentSource() {
  // When the term has the positions' layout (as Render makes it), both are
  // read at one coordinate, computed once per tap: the same value either
  // way, at about half the coordinate arithmetic.
  static const std::string source =
      "#version 120\n"
      "varying vec2 ex_TexCoord;\n"
      "uniform sampler2D posTexture;\n"
      "uniform sampler2D toBlurTexture;\n"
      "uniform vec2 posTopRight;\n"
      "uniform vec2 posDim;\n"
      "uniform vec2 toBlurTopRight;\n"
      "uniform vec2 toBlurDim;\n"
      "uniform float blurRadius;\n"
      "uniform float depthFallOff;\n"
      "void main(void)\n"
      "{\n"
      "  vec2 uv = ex_TexCoord;\n"
      "  vec4 centre = texture2D(posTexture, uv * posTopRight);\n"
      "  if (centre.xyz == vec3(0.0) || centre.w < 0.8) {\n"
      "    gl_FragColor = vec4(1.0);\n"
      "    return;\n"
      "  }\n"
      "  float sigma = (blurRadius * 2.0 + 1.0) / 3.0;\n"
      "  float sum = 0.0;\n"
      "  vec4 colour = vec4(0.0);\n"
      "  if (posDim == toBlurDim && posTopRight == toBlurTopRight) {\n"
      "    for (float i = -blurRadius; i <= blurRadius; i += 1.0) {\n"
      "      for (float j = -blurRadius; j <= blurRadius; j += 1.0) {\n"
      "        float wG = (1.0 / (2.0 * 3.14 * sigma * sigma)) * exp(-(j * j + i * i) / (2.0 * sigma * sigma));\n"
      "        vec2 at = (uv + vec2(i, j) * posDim) * posTopRight;\n"
      "        float z = texture2D(posTexture, at).z;\n"
      "        float a = depthFallOff + abs(centre.z - z);\n"
      "        float wZ = a > 0.0 ? 1.0 / a : 1000.0;\n"
      "        float w = wG * wZ;\n"
      "        sum += w;\n"
      "        colour += w * texture2D(toBlurTexture, at);\n"
      "      }\n"
      "    }\n"
      "  } else {\n"
      "    for (float i = -blurRadius; i <= blurRadius; i += 1.0) {\n"
      "      for (float j = -blurRadius; j <= blurRadius; j += 1.0) {\n"
      "        float wG = (1.0 / (2.0 * 3.14 * sigma * sigma)) * exp(-(j * j + i * i) / (2.0 * sigma * sigma));\n"
      "        float z = texture2D(posTexture, (uv + vec2(i, j) * posDim) * posTopRight).z;\n"
      "        float a = depthFallOff + abs(centre.z - z);\n"
      "        float wZ = a > 0.0 ? 1.0 / a : 1000.0;\n"
      "        float w = wG * wZ;\n"
      "        sum += w;\n"
      "        colour += w * texture2D(toBlurTexture, (uv + vec2(i, j) * toBlurDim) * toBlurTopRight);\n"
      "      }\n"
      "    }\n"
      "  }\n"
      "  gl_FragColor = colour / sum;\n"
      "}\n";
  return source;
}

// Each program is current while its locations are read by name and is unbound afterwards. A name
// the linker dropped gets -1, whose uploads GL ignores.
AmbientOcclusionRenderer::AmbientOcclusionRenderer() {
  termProgram_ = BuildOcclusionProgram(TermFragmentSource());
  glUseProgram(termProgram_->Name());
  {
    const GLuint p = termProgram_->Name();
    AmbientOcclusionUniforms& u = termUniforms_;
    u.clipEyeMatrix = glGetUniformLocation(p, "clipEyeMatrix");
    u.posTexture = glGetUniformLocation(p, "posTexture");
    u.posTopRight = glGetUniformLocation(p, "posTopRight");
    u.normalTexture = glGetUniformLocation(p, "normalTexture");
    u.normalTopRight = glGetUniformLocation(p, "normalTopRight");
    u.sampleCount = glGetUniformLocation(p, "sampleCount");
    u.sampleRadius = glGetUniformLocation(p, "sampleRadius");
    u.intensity = glGetUniformLocation(p, "intensity");
    u.depthScale = glGetUniformLocation(p, "depthScale");
    u.bias = glGetUniformLocation(p, "bias");
  }
  glUseProgram(0);
  blurProgram_ = BuildOcclusionProgram(BlurFragmentSource());
  glUseProgram(blurProgram_->Name());
  {
    const GLuint p = blurProgram_->Name();
    AmbientOcclusionUniforms& u = blurUniforms_;
    u.clipEyeMatrix = glGetUniformLocation(p, "clipEyeMatrix");
    u.posTexture = glGetUniformLocation(p, "posTexture");
    u.posTopRight = glGetUniformLocation(p, "posTopRight");
    u.posDim = glGetUniformLocation(p, "posDim");
    u.toBlurTexture = glGetUniformLocation(p, "toBlurTexture");
    u.toBlurTopRight = glGetUniformLocation(p, "toBlurTopRight");
    u.toBlurDim = glGetUniformLocation(p, "toBlurDim");
    u.blurRadius = glGetUniformLocation(p, "blurRadius");
    u.depthFallOff = glGetUniformLocation(p, "depthFallOff");
  }
  glUseProgram(0);
  glFlush();
  GLCheckRuntimeErrors();
}

AmbientOcclusionRenderer::~AmbientOcclusionRenderer() = default;

// Positions are read with NEAREST filtering so exact per-pixel positions are compared, and normals
// with LINEAR; they sit on units 0 and 1 to match the sampler uniforms.
void AmbientOcclusionRenderer::RenderTerm(Renderer& renderer, const AmbientOcclusionSettings& settings,
                                          const Canvas& positions, const Canvas& normals) {
  PrepareOcclusionTarget(renderer, positions);
  ShaderState& state = *renderer.ShaderStateRef();
  state.UseProgram(termProgram_);
  const AmbientOcclusionUniforms& u = termUniforms_;
  glUniformMatrix4fv(u.clipEyeMatrix, 1, GL_FALSE, OcclusionClipEyeMatrix().Data());
  glUniform1i(u.posTexture, 0);
  glUniform1i(u.normalTexture, 1);
  glUniform2fv(u.posTopRight, 1, positions.TextureExtent().data());
  glUniform2fv(u.normalTopRight, 1, normals.TextureExtent().data());
  glUniform1i(u.sampleCount, NotNegative(settings.samples));
  // The radius setting is an integer, clamped before it is converted to float.
  glUniform1f(u.sampleRadius, static_cast<float>(NotNegative(settings.sampleRadius)));
  glUniform1f(u.intensity, settings.intensity);
  glUniform1f(u.depthScale, settings.depthScale);
  glUniform1f(u.bias, settings.bias);
  BindOcclusionInput(GL_TEXTURE0, positions, GL_NEAREST);
  BindOcclusionInput(GL_TEXTURE1, normals, GL_LINEAR);
  DrawOcclusionQuad(state);
  // Unit 1 is cleared, and the positions texture on unit 0 gets LINEAR filtering back, since
  // BindOcclusionInput changed the canvas texture's own parameters.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLCheckRuntimeErrors();
}

void AmbientOcclusionRenderer::RenderBlur(Renderer& renderer, const AmbientOcclusionSettings& settings,
                                          const Canvas& positions, const Canvas& term) {
  PrepareOcclusionTarget(renderer, positions);
  ShaderState& state = *renderer.ShaderStateRef();
  state.UseProgram(blurProgram_);
  const AmbientOcclusionUniforms& u = blurUniforms_;
  const auto& pos = *positions.Texture();
  const auto& blur = *term.Texture();
  glUniformMatrix4fv(u.clipEyeMatrix, 1, GL_FALSE, OcclusionClipEyeMatrix().Data());
  glUniform1i(u.posTexture, 0);
  glUniform1i(u.toBlurTexture, 1);
  // One texel step in texture coordinates; a width of 800 gives 0.00125.
  glUniform2f(u.posDim, 1.0f / static_cast<float>(pos.width), 1.0f / static_cast<float>(pos.height));
  glUniform2f(u.toBlurDim, 1.0f / static_cast<float>(blur.width), 1.0f / static_cast<float>(blur.height));
  glUniform2fv(u.posTopRight, 1, positions.TextureExtent().data());
  glUniform2fv(u.toBlurTopRight, 1, term.TextureExtent().data());
  glUniform1f(u.blurRadius, static_cast<float>(NotNegative(settings.blurRadius)));
  glUniform1f(u.depthFallOff, settings.depthFallOff);
  // Positions are filtered linearly here, unlike in the term pass.
  BindOcclusionInput(GL_TEXTURE0, positions, GL_LINEAR);
  BindOcclusionInput(GL_TEXTURE1, term, GL_LINEAR);
  DrawOcclusionQuad(state);
  UnbindOcclusionUnits();
  GLCheckRuntimeErrors();
}

void AmbientOcclusionRenderer::Render(Renderer& renderer, const AmbientOcclusionSettings& settings,
                                      const std::shared_ptr<Canvas>& positions, const std::shared_ptr<Canvas>& normals,
                                      int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  // The active canvas's texture leaves unit 0, where both passes bind their inputs; it is rebound
  // at the end.
  glActiveTexture(GL_TEXTURE0);
  surface.ActiveCanvas()->UnbindTexture();
  const auto& posTexture = *positions->Texture();
  // The term canvas is pooled at the positions' texture size. SetSize gives it the positions'
  // logical size too, so both extents match and the blur takes its single-coordinate branch.
  CanvasPtr term = MakePooledCanvas(renderer.GetResourcePool().get(), posTexture.width, posTexture.height, GL_RGBA,
                                    SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_UNSIGNED_BYTE);
  term->SetSize(positions->Width(), positions->Height(), quality);
  surface.AttachCanvas(term);
  try {
    RenderTerm(renderer, settings, *positions, *normals);
  } catch (...) {
    // The term canvas is attached again on failure as well, matching the call that follows a
    // successful term pass.
    surface.AttachCanvas(term);
    throw;
  }
  surface.AttachCanvas(term);
  // The back canvas is given the term's size before the blur draws.
  surface.BackCanvas()->SetSize(term->Width(), term->Height(), quality);
  RenderBlur(renderer, settings, *positions, *term);
  glFlush();
  // glFinish waits until the GPU has finished the blur, which reads the term texture, before
  // term.reset() drops this reference to it.
  glFinish();
  term.reset();
  // Undoes the unbinding done at the start of Render.
  surface.ActiveCanvas()->BindTexture();
  GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
