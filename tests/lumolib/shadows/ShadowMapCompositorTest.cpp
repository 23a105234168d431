// The shadow compositor of effect layers: flat and model particles get the
// same batch of maps (read back from the two real programs' uniforms), the
// texture uniforms reach the flat program as given, and the end of a model
// group leaves no program current.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"
#include "modules/lumo/lumolib/shadows/Unrolled3DModelParticleShadowMapCompositor.h"
#include "siblings/lumofactory/ShadowCasterPrograms.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::modelpass::MakeTrippingRenderer;

// A real flat caster program whose extra uniforms are recorded.
class CompositorRecordingFlatProgram : public lumo::AlphaShadowMapProgram {
 public:
  explicit CompositorRecordingFlatProgram(std::shared_ptr<lumo::AlphaShadowMapProgram> inner)
      : AlphaShadowMapProgram(inner->LayerCount(), inner->FormValue()), inner_(std::move(inner)) {}
  std::string VertexDeclarations() const override { return inner_->VertexDeclarations(); }
  std::string VertexMain() const override { return inner_->VertexMain(); }
  std::string FragmentDeclarations() const override { return inner_->FragmentDeclarations(); }
  std::string FragmentMainPrologue() const override { return inner_->FragmentMainPrologue(); }
  void SetExtraUniforms(const float* a, const float* b) override {
    lastA = a;
    lastB = b;
    values = {a ? a[0] : -1.0f, a ? a[1] : -1.0f, b ? b[0] : -1.0f, b ? b[1] : -1.0f};
  }
  const float* lastA = nullptr;
  const float* lastB = nullptr;
  std::array<float, 4> values{};

 private:
  std::shared_ptr<lumo::AlphaShadowMapProgram> inner_;
};

// The batch uniforms the current program holds: plane origins and channel
// masks of its two receivers.
std::vector<float> CompositorBatchUniforms(const lumo::AlphaShadowMapProgram& program) {
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(static_cast<GLuint>(current), program.Program()->Name());
  std::vector<float> out;
  for (const char* name : {"planeOrigins[0]", "planeOrigins[1]", "channel[0]", "channel[1]"}) {
    const GLint at = glGetUniformLocation(program.Program()->Name(), name);
    EXPECT_GE(at, 0) << name;
    float v[4] = {0, 0, 0, 0};
    glGetUniformfv(program.Program()->Name(), at, v);
    out.insert(out.end(), v, v + (name[0] == 'p' ? 3 : 4));
  }
  return out;
}

TEST(ShadowMapCompositor, FlatAndModelParticlesGetTheSameBatchAndTextureUniformsPassThrough) {
  auto renderer = MakeTrippingRenderer();
  const auto light = lumo::CreateLightFrustums(
      pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 1000}, {0, 0, 0})), 64, 64, lumo::kLightAxisFrustum,
      1.0f);
  std::vector<std::shared_ptr<lumo::AlphaShadowMap>> maps;
  for (int i = 0; i < 3; ++i)
    maps.push_back(std::make_shared<lumo::AlphaShadowMap>(
        L"r" + std::to_wstring(i), nullptr,
        lumo::ShadowPlane{{10.0f * i, -5.0f * i, -20.0f - i}, {0, 0, 1}, {0, 1, 0}}, light, nullptr, nullptr, i,
        lumo::kLightAxisFrustum, nullptr));
  auto flat = std::make_shared<CompositorRecordingFlatProgram>(
      kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Flat, 2, 0));
  auto model = kavo::lumo::MakeShadowCasterProgram(kavo::lumo::ShadowCasterKind_Model, 2, 0);

  lumo::Unrolled3DModelParticleShadowMapCompositor batch12(nullptr, flat, model, maps, 1, 2);
  batch12.BeginParticles(*renderer, light);
  const std::vector<float> flatSeen = CompositorBatchUniforms(*flat);
  batch12.BeginModelParticles(*renderer, light, 7);
  const std::vector<float> modelSeen = CompositorBatchUniforms(*model);
  EXPECT_EQ(flatSeen, modelSeen);

  // Another batch gives other uniforms: the bounds are what both saw.
  lumo::Unrolled3DModelParticleShadowMapCompositor batch01(nullptr, flat, model, maps, 0, 1);
  batch01.BeginModelParticles(*renderer, light, 1);
  EXPECT_NE(CompositorBatchUniforms(*model), modelSeen);

  const float size[2] = {256.0f, 128.0f};
  const float extents[2] = {0.75f, 0.5f};
  batch12.SetTextureUniforms(size, extents);
  EXPECT_EQ(flat->lastA, size);
  EXPECT_EQ(flat->lastB, extents);
  EXPECT_EQ(flat->values, (std::array<float, 4>{256.0f, 128.0f, 0.75f, 0.5f}));

  // A list without a model material draws nothing; the end leaves no
  // program current.
  batch12.DrawModelParticles(*renderer, nullptr);
  batch12.EndParticles(*renderer);
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
