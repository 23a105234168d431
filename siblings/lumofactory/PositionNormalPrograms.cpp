/*
 * Supplies the three position-and-normal pass variants for the occlusion pass set. Each variant
 * returns GLSL snippets that the library base class splices into its shaders, plus attribute
 * bindings and extra uniform lookups. A shared base fills every hook with nothing except the
 * eye-space position at the start of the vertex main, and each variant overrides only what it
 * needs. MakePositionNormalPassSet hands the text-box, flat-layer and model variants to the pass
 * set together with the receiver and caster alphas.
 */
#include "siblings/lumofactory/PositionNormalPrograms.h"

#include <GL/glew.h>

#include <string>

#include "modules/lumo/lumolib/occlusion/PositionNormalPass.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPassSet.h"

namespace kavo::lumo {
namespace {

const char* const kEyePosition = "ex_Position = eyeMatrix * in_Position;\n";
// Flips the normal when its dot product with the eye-space position is positive, meaning it points
// away from the eye, so a back face still faces the viewer.
const char* const kNormalTowardEye = "if (dot(ex_Normal, ex_Position.xyz) > 0.0) ex_Normal = -ex_Normal;\n";

// What the three variants share: eye position first, nothing else unless
// a variant says so.
class PositionNormalVariant : public lib::PositionNormalPass {
 public:
  void GetExtraUniformLocations(uint32_t) override {}
  std::string VertexVaryings() const override { return ""; }
  std::string VertexAttributes() const override { return ""; }
  std::string FragmentMainBody() const override { return ""; }
  std::string FragmentDeclarations() const override { return ""; }
  std::string VertexUniforms() const override { return ""; }
  // Every variant computes ex_Position first, because the normal flip in kNormalTowardEye reads it
  // later in the same vertex main.
  std::string VertexMainBegin() const override { return kEyePosition; }
  std::string VertexAfterPosition() const override { return ""; }
  void BindExtraAttributes(uint32_t) override {}
};

class FlatLayerPositionNormal : public PositionNormalVariant {
 public:
  // Sampler, texture size, canvas pixel size.
  void GetExtraUniformLocations(uint32_t program) override {
    // The locations land in the base class's extra_ slots 0 to 2, in this order.
    extra_[0] = glGetUniformLocation(program, "layerTexture");
    extra_[1] = glGetUniformLocation(program, "textureSize");
    extra_[2] = glGetUniformLocation(program, "canvasSize");
  }
  std::string VertexAttributes() const override {
    return "attribute vec2 in_TexCoord;\n"
           "attribute vec3 in_Normal;\n";
  }
  std::string VertexVaryings() const override { return "varying vec2 ex_TexCoord;\n"; }
  std::string VertexAfterPosition() const override { return "ex_TexCoord = in_TexCoord;\n"; }
  std::string VertexMainEnd() const override {
    return std::string("ex_Normal = normalMatrix * in_Normal;\n") + kNormalTowardEye;
  }
  std::string FragmentDeclarations() const override {
    return "varying vec2 ex_TexCoord;\n"
           "uniform sampler2D layerTexture;\n"
           "uniform vec2 textureSize;\n"
           "uniform vec2 canvasSize;\n";
  }
  // The layer's own alpha decides coverage only; the written alpha keeps
  // the role (receiver or caster), which the alpha test then lets through.
  std::string FragmentMainBody() const override {
    // The texture coordinate is rescaled by canvasSize / textureSize; for example, a 300-pixel
    // canvas in a 512-texel texture reads at 300/512 of the coordinate. Below half coverage, the
    // written alpha becomes 0.
    return "if (texture2D(layerTexture, ex_TexCoord * canvasSize / textureSize).a < 0.5) alpha = 0.0;\n";
  }
  void BindExtraAttributes(uint32_t program) override {
    // Locations 8 and 2 match the triangle-list vertex layout. glBindAttribLocation only takes
    // effect at the next link.
    glBindAttribLocation(program, 8, "in_TexCoord");
    glBindAttribLocation(program, 2, "in_Normal");
  }
};

class TextBoxPositionNormal : public PositionNormalVariant {
 public:
  void GetExtraUniformLocations(uint32_t program) override {
    // The glyph plane has one normal for the whole draw, so it comes from a uniform rather than
    // from a vertex attribute.
    extra_[0] = glGetUniformLocation(program, "glyphNormal");
  }
  std::string VertexUniforms() const override { return "uniform vec3 glyphNormal;\n"; }
  std::string VertexMainEnd() const override {
    return std::string("ex_Normal = normalMatrix * glyphNormal;\n") + kNormalTowardEye;
  }
};

class ModelPositionNormal : public PositionNormalVariant {
 public:
  std::string VertexAttributes() const override { return "attribute vec3 in_Normal;\n"; }
  // Unlike the layer and text variants, models do not flip the normal toward the eye.
  std::string VertexMainEnd() const override { return "ex_Normal = normalMatrix * in_Normal;\n"; }
  void BindExtraAttributes(uint32_t program) override { glBindAttribLocation(program, 2, "in_Normal"); }
};

}  // namespace

std::shared_ptr<lib::PositionNormalPassSet> MakePositionNormalPassSet(float receiverAlpha, float casterAlpha) {
  // The constructor takes text box, flat layer and model, in that order, followed by the two
  // alphas.
  return std::make_shared<lib::PositionNormalPassSet>(std::make_shared<TextBoxPositionNormal>(),
                                                      std::make_shared<FlatLayerPositionNormal>(),
                                                      std::make_shared<ModelPositionNormal>(), receiverAlpha,
                                                      casterAlpha);
}

}  // namespace kavo::lumo
