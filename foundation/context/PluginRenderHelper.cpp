/*
 * GPU quad passes for the plug-in hosts, each built on a shader program made lazily in the current
 * context. TextureProgram, ColorProgram and ConversionProgram go through Build, which caches each
 * linked program in the Programs slots. The texture-to-texture and conversion passes save
 * attachment 0 and unit-0 state in SavedPassState and route the draw through PassIntoDestination.
 * A ScopeExit runs AbandonPass if a GL check throws half-way; on success it is dismissed and the
 * saved state is restored with checking. Every pass ends through ResetUnitAndProgram, so callers
 * find unit 0 active, 2D texturing off and no program in use.
 */
#include <GL/glew.h>

#include "foundation/context/PluginRenderHelper.h"

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/util/ScopeExit.h"
#include "kavo/KavoRenderRecords.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::pendrel::OFX {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::ZyShaderProgram;

namespace {

const char kQuadVertex[] =
    "attribute vec4 in_Position;attribute vec2 in_TexCoord;uniform mat4 clipMatrix;uniform mat4 eyeMatrix;varying "
    "vec2 ex_TexCoord;void main(){ex_TexCoord = in_TexCoord;gl_Position = clipMatrix * eyeMatrix * in_Position;}";

const char kTextureFragment[] =
    "uniform sampler2D textureMap;\nvarying vec2 ex_TexCoord;\nvoid main()\n{\n   gl_FragColor = "
    "texture2D(textureMap, ex_TexCoord);\n}\n";

const char kColorFragment[] =
    "uniform vec4 color;\nvarying vec2 ex_TexCoord;\nvoid main()\n{\n   gl_FragColor = color;\n}\n";

// Positions arrive in clip space.
const char kConversionVertex[] =
    "attribute vec4 in_Position;\n"
    "attribute vec2 in_TexCoord;\n"
    "varying vec2 ex_TexCoord;\n"
    "void main()\n"
    "{\n"
    "   ex_TexCoord = in_TexCoord;\n"
    "   gl_Position = in_Position;\n"
    "}\n";

// Flips y to maxUV.y - y. Going to the After Effects layout, it un-premultiplies (only when alpha
// > 0), optionally encodes linear to sRGB, scales by maxValue and reorders to ARGB. Coming back,
// it reads the stored (A, R, G, B) channels back into RGBA, divides by maxValue, optionally
// decodes to linear and premultiplies again.
const char kConversionFragment[] =
    "uniform sampler2D textureMap;\n"
    "uniform vec2 maxUV;\n"
    "uniform int verticalFlip;\n"
    "uniform int convToAE;\n"
    "uniform int isLinear;\n"
    "uniform float maxValue;\n"
    "varying vec2 ex_TexCoord;\n"
    "float LinearTosRGB(float v)\n"
    "{\n"
    "   if (v <= 0.0031308) return v * 12.92;\n"
    "   return 1.055 * pow(v, 0.41666) - 0.055;\n"
    "}\n"
    "float sRGBToLinear(float v)\n"
    "{\n"
    "   if (v <= 0.04045) return v / 12.92;\n"
    "   return pow((v + 0.055) / 1.055, 2.4);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "   vec2 texCoord = ex_TexCoord;\n"
    "   if (verticalFlip != 0) texCoord.y = maxUV.y - texCoord.y;\n"
    "   vec4 color = texture2D(textureMap, texCoord);\n"
    "   if (convToAE != 0)\n"
    "   {\n"
    "      if (color.a > 0.0) color.rgb /= color.a;\n"
    "      if (isLinear != 0) color.rgb = vec3(LinearTosRGB(color.r), LinearTosRGB(color.g), LinearTosRGB(color.b));\n"
    "      color *= maxValue;\n"
    "      color = vec4(color.a, color.r, color.g, color.b);\n"
    "   }\n"
    "   else\n"
    "   {\n"
    "      color = vec4(color.g, color.b, color.a, color.r);\n"
    "      color /= maxValue;\n"
    "      if (isLinear != 0) color.rgb = vec3(sRGBToLinear(color.r), sRGBToLinear(color.g), sRGBToLinear(color.b));\n"
    "      color.rgb *= color.a;\n"
    "   }\n"
    "   gl_FragColor = color;\n"
    "}\n";

GLint Uniform(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// What a pass changes and puts back: colour attachment 0 of GL_FRAMEBUFFER,
// the active unit, and unit 0's 2D enable and binding.
struct SavedPassState {
  GLint attachmentName = -1;
  GLint attachmentType = -1;
  GLint activeUnit = GL_TEXTURE0;
  GLboolean texture2DEnabled = GL_FALSE;
  GLint binding2D = 0;

  // Unit 0 is selected briefly because the GL_TEXTURE_2D enable and binding queries apply to the
  // active unit; the caller's active unit is then selected again, so Save itself changes nothing.
  void Save() {
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attachmentName);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &attachmentType);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(GL_TEXTURE0);
    texture2DEnabled = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding2D);
    glActiveTexture(static_cast<GLenum>(activeUnit));
    GLCheckRuntimeErrors();
  }

  // Unchecked when a pass is being abandoned after a check threw.
  void Restore(bool check = true) const {
    // Unit 0 must be active while its enable and binding are put back; the caller's unit is
    // selected only after that.
    glActiveTexture(GL_TEXTURE0);
    if (texture2DEnabled) {
      glEnable(GL_TEXTURE_2D);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding2D));
    glActiveTexture(static_cast<GLenum>(activeUnit));
    // Only a texture attachment is attached again, always at level 0; any other attachment type is
    // left as the pass left it.
    if (attachmentType == GL_TEXTURE) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(attachmentName),
                             0);
    }
    // AbandonPass passes false, so a failing restore cannot throw from inside a ScopeExit while
    // another exception is already unwinding.
    if (check) GLCheckRuntimeErrors();
  }
};

void SetColorUniforms(GLuint program, const kavo::project::KavoColor& color,
                      const PluginRenderHelper::Matrix& eyeMatrix, const PluginRenderHelper::Matrix& clipMatrix) {
  glUseProgram(program);
  // Checked before the uniforms are set, so a program that cannot be bound is reported as such
  // rather than as a uniform error.
  GLCheckRuntimeErrors();
  glUniformMatrix4fv(Uniform(program, "clipMatrix"), 1, GL_FALSE, clipMatrix.Data());
  glUniformMatrix4fv(Uniform(program, "eyeMatrix"), 1, GL_FALSE, eyeMatrix.Data());
  glUniform4f(Uniform(program, "color"), color.R(), color.G(), color.B(), color.A());
  GLCheckRuntimeErrors();
}

// How every operation leaves unit 0 and the program.
void ResetUnitAndProgram() {
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  glUseProgram(0);
}

void EndPass() {
  ResetUnitAndProgram();
  GLCheckRuntimeErrors();
}

// A pass that a check ended half-way: no program left in use and the
// destination not left attached in place of what the caller had there.
void AbandonPass(const SavedPassState& saved) {
  // The destination is detached before Restore, so when the caller had no texture attachment,
  // nothing is left attached in its place.
  ResetUnitAndProgram();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  saved.Restore(false);
}

}  // namespace

struct PluginRenderHelper::Programs {
  std::shared_ptr<ZyShaderProgram> texture;
  std::shared_ptr<ZyShaderProgram> color;
  std::shared_ptr<ZyShaderProgram> conversion;
};

const PluginRenderHelper::ShaderSources& PluginRenderHelper::DefaultShaderSources() {
  static const ShaderSources sources{kQuadVertex, kTextureFragment, kColorFragment, kConversionVertex,
                                     kConversionFragment};
  return sources;
}

PluginRenderHelper::PluginRenderHelper() : PluginRenderHelper(DefaultShaderSources()) {}

PluginRenderHelper::PluginRenderHelper(ShaderSources sources)
    : sources_(std::move(sources)), programs_(std::make_unique<Programs>()) {}

PluginRenderHelper::~PluginRenderHelper() = default;

std::shared_ptr<ZyShaderProgram> PluginRenderHelper::Build(std::shared_ptr<ZyShaderProgram>& slot,
                                                           const std::string& vertex, const std::string& fragment) {
  // A cached program is returned without any GL call, so only the first successful call needs a
  // current context.
  if (slot) return slot;
  auto program = std::make_shared<ZyShaderProgram>(vertex, fragment, true);
  // Attribute locations take effect at link time, so they are bound before Link; both programs
  // share the attribute indices that DrawTexturedArrays feeds.
  glBindAttribLocation(program->Name(), zytl::gl::kPositionAttribute, "in_Position");
  glBindAttribLocation(program->Name(), zytl::gl::kTexCoordAttribute, "in_TexCoord");
  GLCheckRuntimeErrors();
  // Stored only once linked: a program that failed stays out, so the next
  // call builds it again and reports the failure again.
  program->Link(true);
  // Reached only when Link did not throw, so the slot never holds a program that failed.
  slot = program;
  return slot;
}

std::shared_ptr<ZyShaderProgram> PluginRenderHelper::TextureProgram() {
  return Build(programs_->texture, sources_.quadVertex, sources_.textureFragment);
}

std::shared_ptr<ZyShaderProgram> PluginRenderHelper::ColorProgram() {
  return Build(programs_->color, sources_.quadVertex, sources_.colorFragment);
}

std::shared_ptr<ZyShaderProgram> PluginRenderHelper::ConversionProgram() {
  return Build(programs_->conversion, sources_.conversionVertex, sources_.conversionFragment);
}

float PluginRenderHelper::ConversionMaxValue(int internalFormat) {
  // The conversion shader multiplies by this value going to the After Effects layout and divides
  // by it coming back; a destination in any format other than GL_RGBA16F uses 1, leaving values
  // unscaled.
  return internalFormat == GL_RGBA16F ? 32768.0f / 65535.0f : 1.0f;
}

// Precondition: a framebuffer is bound to GL_FRAMEBUFFER, and the caller has already set the
// program and its uniforms. The destination is attached only for this draw.
void PluginRenderHelper::PassIntoDestination(const tagKavoTexture& source, const tagKavoTexture& destination,
                                             const float (&vertices)[16]) {
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, source.name);
  GLCheckRuntimeErrors();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination.name, 0);
  GLCheckRuntimeErrors();
  // The viewport spans the destination's content size, not its allocated size.
  glViewport(0, 0, destination.contentWidth, destination.contentHeight);
  GLCheckRuntimeErrors();
  zytl::gl::DrawTexturedArrays(vertices, 4, GL_TRIANGLE_STRIP);
  EndPass();
  // Submits the draw into the texture before the texture is detached.
  glFlush();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  GLCheckRuntimeErrors();
}

namespace {

// A width x height quad as a triangle strip of (x, y, u, v), showing the
// texture's content rectangle.
void TextureQuad(const tagKavoTexture& source, int width, int height, float out[16]) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float uMin = source.contentOffsetX, vMin = source.contentOffsetY;
  const float uMax = source.extentU, vMax = source.extentV;
  // A strip in the order bottom-left, bottom-right, top-left, top-right. With width 100, height
  // 50, offset (0, 0) and extent (0.5, 1), the vertices are (0,0,0,0), (100,0,0.5,0), (0,50,0,1),
  // (100,50,0.5,1).
  const float quad[16] = {0, 0, uMin, vMin, w, 0, uMax, vMin, 0, h, uMin, vMax, w, h, uMax, vMax};
  for (int i = 0; i < 16; ++i) out[i] = quad[i];
}

}  // namespace

void PluginRenderHelper::DrawTextureToTexture(const tagKavoTexture& source, const tagKavoTexture& destination,
                                              const Matrix& clipMatrix, int width, int height) {
  // The program is built before Save, so a build failure leaves the caller's state untouched and
  // nothing needs restoring.
  const GLuint program = TextureProgram()->Name();
  GLCheckRuntimeErrors();
  SavedPassState saved;
  saved.Save();
  // Runs only if something below throws; Dismiss on the success path leaves the checked Restore to
  // put state back.
  zytl::ScopeExit abandon([&saved] { AbandonPass(saved); });
  glUseProgram(program);
  glUniformMatrix4fv(Uniform(program, "clipMatrix"), 1, GL_FALSE, clipMatrix.Data());
  const Matrix identity;
  // Unlike DrawTexture, this pass takes no eye matrix from the caller; it uses a
  // default-constructed one.
  glUniformMatrix4fv(Uniform(program, "eyeMatrix"), 1, GL_FALSE, identity.Data());
  glUniform1i(Uniform(program, "textureMap"), 0);
  GLCheckRuntimeErrors();
  float vertices[16];
  TextureQuad(source, width, height, vertices);
  PassIntoDestination(source, destination, vertices);
  abandon.Dismiss();
  saved.Restore();
}

void PluginRenderHelper::DrawTexture(const tagKavoTexture& source, const Matrix& eyeMatrix, const Matrix& clipMatrix,
                                     int width, int height) {
  const GLuint program = TextureProgram()->Name();
  // Runs only on an exception; it unbinds unit 0's texture as the success path does, and then
  // resets the unit and program.
  zytl::ScopeExit abandon([] {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    ResetUnitAndProgram();
  });
  glUseProgram(program);
  glUniformMatrix4fv(Uniform(program, "clipMatrix"), 1, GL_FALSE, clipMatrix.Data());
  glUniformMatrix4fv(Uniform(program, "eyeMatrix"), 1, GL_FALSE, eyeMatrix.Data());
  glUniform1i(Uniform(program, "textureMap"), 0);
  GLCheckRuntimeErrors();
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, source.name);
  GLCheckRuntimeErrors();
  float vertices[16];
  TextureQuad(source, width, height, vertices);
  zytl::gl::DrawTexturedArrays(vertices, 4, GL_TRIANGLE_STRIP);
  abandon.Dismiss();
  glBindTexture(GL_TEXTURE_2D, 0);
  EndPass();
}

void PluginRenderHelper::FillRect(const kavo::project::KavoColor& color, const Matrix& eyeMatrix,
                                  const Matrix& clipMatrix, float left, float top, float width, float height) {
  const GLuint program = ColorProgram()->Name();
  zytl::ScopeExit abandon([] { ResetUnitAndProgram(); });
  SetColorUniforms(program, color, eyeMatrix, clipMatrix);
  // Here y grows upwards from top - height to top. The texture coordinates are ignored by the
  // colour shader and only fill the vertex layout.
  const float vertices[16] = {left, top - height, 0, 0, left + width, top - height, 1, 0,
                              left, top,          0, 1, left + width, top,          1, 1};
  zytl::gl::DrawTexturedArrays(vertices, 4, GL_TRIANGLE_STRIP);
  abandon.Dismiss();
  EndPass();
}

void PluginRenderHelper::FillVertices(const kavo::project::KavoColor& color, const Matrix& eyeMatrix,
                                      const Matrix& clipMatrix, const std::vector<std::array<float, 4>>& segments) {
  const GLuint program = ColorProgram()->Name();
  zytl::ScopeExit abandon([] { ResetUnitAndProgram(); });
  SetColorUniforms(program, color, eyeMatrix, clipMatrix);
  std::vector<float> vertices;
  vertices.reserve(segments.size() * 8);
  for (const auto& s : segments) {
    // Each endpoint becomes one four-float vertex with zero texture coordinates. For example, 3
    // segments give 24 floats and 6 vertices.
    const float pair[8] = {s[0], s[1], 0, 0, s[2], s[3], 0, 0};
    vertices.insert(vertices.end(), pair, pair + 8);
  }
  // An empty segment list draws nothing, but the program is still reset.
  if (!vertices.empty()) {
    zytl::gl::DrawTexturedArrays(vertices.data(), static_cast<int32_t>(segments.size() * 2), GL_LINES);
  }
  abandon.Dismiss();
  EndPass();
}

void PluginRenderHelper::ConvertTexture(const tagKavoTexture& source, const tagKavoTexture& destination,
                                        bool toAfterEffects, bool linear) {
  const GLuint program = ConversionProgram()->Name();
  GLCheckRuntimeErrors();
  SavedPassState saved;
  saved.Save();
  zytl::ScopeExit abandon([&saved] { AbandonPass(saved); });
  glUseProgram(program);
  glUniform1i(Uniform(program, "textureMap"), 0);
  // Always set to 1, so both directions flip vertically.
  glUniform1i(Uniform(program, "verticalFlip"), 1);
  glUniform1i(Uniform(program, "convToAE"), toAfterEffects ? 1 : 0);
  glUniform1i(Uniform(program, "isLinear"), linear ? 1 : 0);
  glUniform1f(Uniform(program, "maxValue"), ConversionMaxValue(destination.internalFormat));
  glUniform2f(Uniform(program, "maxUV"), source.extentU, source.extentV);
  GLCheckRuntimeErrors();
  const float uMin = source.contentOffsetX, vMin = source.contentOffsetY;
  const float uMax = source.extentU, vMax = source.extentV;
  // Corners are given directly in clip space, which the conversion vertex shader passes through,
  // so the quad covers the whole viewport whatever the matrices.
  const float vertices[16] = {-1, -1, uMin, vMin, 1, -1, uMax, vMin, -1, 1, uMin, vMax, 1, 1, uMax, vMax};
  PassIntoDestination(source, destination, vertices);
  abandon.Dismiss();
  saved.Restore();
}

}  // namespace kavo::pendrel::OFX
