/*
 * Supplies the caster-specific GLSL and bindings of the alpha shadow map program for flat textured
 * layers, text and 3D models. Each subclass returns vertex and fragment snippets that the library
 * base class assembles. Each binds its attribute locations before linking and sets up uniforms
 * after linking. Every fragment prologue defines the float alpha that the rest of the shader uses
 * as coverage. MakeShadowCasterProgram picks the subclass by kind, and MakeShadowCasterProgramSet
 * builds one program each for 1, 2 and 4 maps in the given form.
 */
#include "siblings/lumofactory/ShadowCasterPrograms.h"

#include <GL/glew.h>

#include <string>

namespace kavo::lumo {
namespace {

// The flat and text variants use this directly because their positions need no model matrix; the
// model variant applies its model matrix first.
const char* const kEyeAndClip =
    "  ecPos = (eyeMatrix * in_Position).xyz;\n"
    "  gl_Position = clipEyeMatrix * in_Position;\n";

class FlatCasterProgram : public lib::AlphaShadowMapProgram {
 public:
  using AlphaShadowMapProgram::AlphaShadowMapProgram;

  // Either pointer may be null, in which case that uniform keeps its previous value. glUniform2fv
  // writes to the program currently in use.
  void SetExtraUniforms(const float* textureSize, const float* extents) override {
    // The emitted texture coordinates already carry the canvas extents; the
    // sizes are kept for a texel-accurate prologue.
    if (textureSize) glUniform2fv(textureSizeLocation_, 1, textureSize);
    if (extents) glUniform2fv(extentsLocation_, 1, extents);
  }
  std::string VertexDeclarations() const override {
    return "attribute vec2 in_TexCoord;\n"
           "attribute vec3 in_Normal;\n"
           "attribute vec2 in_TexMode;\n"
           "attribute vec4 in_TexColor;\n"
           "varying vec2 vTexCoord;\n"
           "varying vec4 vTexColor;\n"
           "flat out int vTexFunc;\n";
  }
  // in_TexMode.x carries an integer's bit pattern, so floatBitsToInt recovers it exactly rather
  // than converting the value.
  std::string VertexMain() const override {
    return std::string(kEyeAndClip) +
           "  vTexCoord = in_TexCoord;\n"
           "  vTexColor = in_TexColor;\n"
           "  vTexFunc = floatBitsToInt(in_TexMode.x);\n";
  }
  std::string FragmentDeclarations() const override {
    return "uniform sampler2D casterTexture;\n"
           "uniform vec2 textureSize;\n"
           "uniform vec2 extents;\n"
           "varying vec2 vTexCoord;\n"
           "varying vec4 vTexColor;\n"
           "flat in int vTexFunc;\n";
  }
  // Only the alpha of CalcTextureFunc's result, computed from the canvas texel, the vertex colour
  // and the texture mode, is kept as coverage.
  std::string FragmentMainPrologue() const override {
    return "  float alpha = CalcTextureFunc(texture2D(casterTexture, vTexCoord), vTexColor, vTexFunc).a;\n";
  }
  void BindAttributes(uint32_t program) override {
    glBindAttribLocation(program, 8, "in_TexCoord");
    glBindAttribLocation(program, 2, "in_Normal");
    glBindAttribLocation(program, 9, "in_TexMode");
    glBindAttribLocation(program, 3, "in_TexColor");
  }
  void GetUniformLocations(uint32_t program) override {
    // glUniform1i writes to the program currently in use, so the sampler points at unit 0 only if
    // this program is current when the call is made.
    glUniform1i(glGetUniformLocation(program, "casterTexture"), 0);
    textureSizeLocation_ = glGetUniformLocation(program, "textureSize");
    extentsLocation_ = glGetUniformLocation(program, "extents");
  }

 private:
  GLint textureSizeLocation_ = -1;
  GLint extentsLocation_ = -1;
};

// Text: its drawer feeds the inputs; the coverage is a constant of the
// draw.
class TextCasterProgram : public lib::AlphaShadowMapProgram {
 public:
  TextCasterProgram(int32_t layerCount, int32_t form) : AlphaShadowMapProgram(layerCount, form) {
    // attributes_ lists the four input locations the text drawer uses, matching the bindings in
    // BindAttributes.
    attributes_ = {{1, 4, 5, 6}};
  }
  std::string VertexDeclarations() const override {
    return "attribute vec4 in_First;\n"
           "attribute vec4 in_Second;\n"
           "attribute vec4 in_Third;\n"
           "attribute vec4 in_Fourth;\n";
  }
  std::string VertexMain() const override { return kEyeAndClip; }
  std::string FragmentDeclarations() const override { return "uniform float casterAlpha;\n"; }
  std::string FragmentMainPrologue() const override { return "  float alpha = casterAlpha;\n"; }
  void BindAttributes(uint32_t program) override {
    glBindAttribLocation(program, 1, "in_First");
    glBindAttribLocation(program, 4, "in_Second");
    glBindAttribLocation(program, 5, "in_Third");
    glBindAttribLocation(program, 6, "in_Fourth");
  }
  void GetUniformLocations(uint32_t program) override {
    // The coverage starts at 1 and stays there until a draw sets casterAlpha.
    glUniform1f(glGetUniformLocation(program, "casterAlpha"), 1.0f);
  }
};

// Models: the model drawer takes uniform locations, not attributes. Batch
// vertices are in the model's own space, so each instance's model matrix
// must reach the vertex stage; the drawer also sets the coverage per batch
// (its alpha times the motion-blur sample weight).
class ModelCasterProgram : public lib::AlphaShadowMapProgram {
 public:
  ModelCasterProgram(int32_t layerCount, int32_t form) : AlphaShadowMapProgram(layerCount, form) { restart_ = 1; }
  std::string VertexDeclarations() const override { return "uniform mat4 modelMatrix;\n"; }
  // Batch positions are in model space, so the world position is formed once and both the eye and
  // clip positions use it.
  std::string VertexMain() const override {
    return "  vec4 world = modelMatrix * in_Position;\n"
           "  ecPos = (eyeMatrix * world).xyz;\n"
           "  gl_Position = clipEyeMatrix * world;\n";
  }
  std::string FragmentDeclarations() const override { return "uniform float casterAlpha;\n"; }
  std::string FragmentMainPrologue() const override { return "  float alpha = casterAlpha;\n"; }
  void GetUniformLocations(uint32_t program) override {
    // For models, attributes_ holds uniform locations rather than attribute indices, so it can
    // only be filled here, after linking.
    const GLint alpha = glGetUniformLocation(program, "casterAlpha");
    glUniform1f(alpha, 1.0f);
    // First to fourth: coverage, model matrix, and no diffuse flag or
    // sampler (the coverage does not read the model's maps).
    attributes_ = {{alpha, glGetUniformLocation(program, "modelMatrix"), -1, -1}};
  }
};

}  // namespace

std::shared_ptr<lib::AlphaShadowMapProgram> MakeShadowCasterProgram(ShadowCasterKind kind, int32_t layerCount,
                                                                    int32_t form) {
  switch (kind) {
    case ShadowCasterKind_Flat: return std::make_shared<FlatCasterProgram>(layerCount, form);
    case ShadowCasterKind_Text: return std::make_shared<TextCasterProgram>(layerCount, form);
    case ShadowCasterKind_Model: return std::make_shared<ModelCasterProgram>(layerCount, form);
  }
  // This is reached only for a value outside the three enumerators, such as a cast integer; the
  // caller then gets null.
  return nullptr;
}

ShadowCasterProgramSet MakeShadowCasterProgramSet(ShadowCasterKind kind, int32_t form) {
  // Indices 0, 1 and 2 hold layer counts 1, 2 and 4, and the form is passed through unchanged.
  return {MakeShadowCasterProgram(kind, 1, form), MakeShadowCasterProgram(kind, 2, form),
          MakeShadowCasterProgram(kind, 4, form)};
}

}  // namespace kavo::lumo
