#pragma once
// The baselines' hand-written flat caster draw: the caster program's
// uniforms for four maps set directly, then each caster's emitted vertices
// (14 floats each) drawn from client memory with its texture on unit 0.
// The target, blending and viewport are the caller's.
#include <GL/glew.h>

#include <array>
#include <vector>

#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"

namespace pendrel::bench {

// A layer material of size x size that only keeps its picture: drawing it
// gives nothing, its depth nothing to do.
class KeptPictureMaterial : public kavo::lumo::lib::AbstractMaterial {
 public:
  explicit KeptPictureMaterial(int32_t size, int32_t kind = kavo::lumo::lib::MaterialKind_Image)
      : AbstractMaterial(kind, size, size, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 1, 0, nullptr, {}, nullptr, 0, false, {}) {}
  int32_t RenderContent(const std::shared_ptr<kavo::lumo::lib::Canvas>&,
                        const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                        const std::shared_ptr<kavo::lumo::lib::Camera>&, kavo::lumo::lib::Renderer&, int32_t, float,
                        const kavo::lumo::lib::LightDataMap&, kavo::lumo::lib::RenderLookupTables&) override {
    return 1;
  }
  int32_t RenderDepth(const std::shared_ptr<kavo::lumo::lib::RenderLookupTables>&,
                      const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                      const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                      const std::shared_ptr<kavo::lumo::lib::Camera>&, kavo::lumo::lib::Renderer&, int32_t, float,
                      std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) override {
    return 0;
  }
};

struct ShadowCastersByHand {
  // Per map k: channel mask (4 floats), plane normal, origin and light
  // position (3 floats each), in the light camera's eye space.
  float channels[16] = {};
  std::vector<float> planes, origins, lights;
  std::vector<std::vector<float>> vertices;
  std::vector<GLuint> textures;
  std::vector<std::array<float, 2>> extents;
  float textureSize = 0.0f;

  void Draw(const kavo::lumo::lib::AlphaShadowMapProgram& program, const kavo::lumo::lib::Camera& lightCamera) const {
    const GLuint p = program.Program()->Name();
    glUseProgram(p);
    const kavo::lumo::lib::ViewFrustum& frustum = lightCamera.FrustumRef();
    glUniformMatrix4fv(glGetUniformLocation(p, "clipEyeMatrix"), 1, GL_FALSE, frustum.ClipMatrix().Data());
    glUniformMatrix4fv(glGetUniformLocation(p, "eyeMatrix"), 1, GL_FALSE, frustum.ViewMatrix().Data());
    glUniform4fv(glGetUniformLocation(p, "channel"), 4, channels);
    glUniform3fv(glGetUniformLocation(p, "clipPlanes"), 4, planes.data());
    glUniform3fv(glGetUniformLocation(p, "planeOrigins"), 4, origins.data());
    glUniform3fv(glGetUniformLocation(p, "lightPos"), 4, lights.data());
    const GLint sizeAt = glGetUniformLocation(p, "textureSize");
    const GLint extentsAt = glGetUniformLocation(p, "extents");
    glActiveTexture(GL_TEXTURE0);
    const struct {
      GLuint index;
      GLint floats;
      size_t offset;
    } layout[] = {{0, 3, 0}, {8, 2, 3}, {2, 3, 5}, {9, 2, 8}, {3, 4, 10}};
    for (size_t c = 0; c < vertices.size(); ++c) {
      glBindTexture(GL_TEXTURE_2D, textures[c]);
      const float size[2] = {textureSize, textureSize};
      glUniform2fv(sizeAt, 1, size);
      glUniform2fv(extentsAt, 1, extents[c].data());
      const std::vector<float>& v = vertices[c];
      for (const auto& a : layout) {
        glEnableVertexAttribArray(a.index);
        glVertexAttribPointer(a.index, a.floats, GL_FLOAT, GL_FALSE, 14 * sizeof(float), v.data() + a.offset);
      }
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / 14));
      for (const auto& a : layout) glDisableVertexAttribArray(a.index);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
};

}  // namespace pendrel::bench
