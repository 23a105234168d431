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
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapCache.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"
#include "modules/lumo/lumolib/shadows/Unrolled3DModelParticleShadowMapCompositor.h"
#include "siblings/lumofactory/ShadowCasterPrograms.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"
#include "tests/lumolib/shadows/ShadowSceneFixtures.h"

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

// An effect layer holding a flat particle (x -20..20, y 35..60 at z 300)
// and a model particle (the box on its slab, moved from the origin to
// (-55, -50), above the ground at z -20) between a spot light at
// (0, 0, 1000) and the ground: both leave alpha in the ground's map, in its
// one channel, where their corners project through the map's texture
// matrix; under the origin, where the unmoved model would stand, the ground
// stays lit.
TEST(ShadowMapCompositor, AnEffectLayersFlatAndModelParticlesBothShadowTheReceiver) {
  namespace modelpass = pendrel::test::modelpass;
  pendrel::test::ResetGLState();
  modelpass::BoxOnSlab box;
  lumo::Renderer& renderer = *box.renderer;
  ASSERT_TRUE(renderer.AlphaShadowMaps());
  renderer.MotionBlur()->SetSamples({lumo::MotionBlurCameraSample::Create(box.camera, 0)});

  const auto flatParticle = pendrel::test::ShadowSceneList(pendrel::test::ShadowSceneCaster(255, 40, 40),
                                                           {-20, 35, 40, 25, 300}, true, false, L"flat");
  lumo::MaterialBaseArguments base;
  constexpr float kModelX = -55.0f, kModelY = -50.0f;
  auto model = std::make_shared<lumo::Model3DLayerMaterial>(
      box.scene.composition, box.scene.layer,
      box.Prepare(box.scene.layer, modelpass::PassTranslation(kModelX, kModelY, 0)), nullptr, box.scene.project,
      base);
  const auto modelParticle =
      pendrel::test::ShadowSceneList(model, {0, 0, 48, 48, 300}, true, false, L"model", lumo::TriangleListType_3D);
  auto effectLayer = kavo::project::Effect3DLayer::Create(L"Particles", 0, 100);
  auto effect = std::make_shared<lumo::Effect3DLayerMaterial>(200, 200, effectLayer, box.scene.composition, nullptr,
                                                              std::vector<zytl::ZyID>{}, base, 0);
  effect->OwnTriangleLists() = {flatParticle, modelParticle};
  auto ground = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Image, 200, 200);

  constexpr int kSize = 128;
  lumo::AlphaShadowMapCache cache(kSize, kSize);
  pendrel::test::ShadowSceneComposition composition(
      {pendrel::test::ShadowSceneList(ground, {-100, -100, 200, 200, -20}, false, true, L"ground"),
       pendrel::test::ShadowSceneList(effect, {-100, -100, 200, 200, 300}, true, false, L"effect")});
  const auto light = pendrel::test::ShadowSceneLight(3, {0, 0, 1000}, 0.15f, 0);
  const auto camera = pendrel::test::MakeCamera(
      pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 900}, {0, 0, 0})), 64, 64);
  box.Surface().Bind();
  cache.UpdateShadowMaps(0, renderer, 2, camera, 1.0, L"ground", {light}, &composition);
  const auto maps = cache.Maps(L"ground", light->id.ToWString());
  ASSERT_EQ(maps.size(), 1u);
  const lumo::AlphaShadowMap& map = *maps[0];
  const lumo::Matrix4 toTexture = map.TextureMatrix(lumo::Matrix4());
  const std::vector<pendrel::test::RGBA8> texels =
      pendrel::test::ReadTextureRGBA8(map.AlphaTarget()->name, map.AlphaTarget()->width, map.AlphaTarget()->height);
  // The texel under the centre of projected corners, in every channel.
  const auto texelUnder = [&](const std::vector<lumo::Point3>& corners) {
    float x = 0.0f, y = 0.0f;
    for (const lumo::Point3& world : corners) {
      const lumo::Point3 t = toTexture.TransformPoint(world);
      x += t.x * kSize;
      y += t.y * kSize;
    }
    const int tx = static_cast<int>(x / static_cast<float>(corners.size()));
    const int ty = static_cast<int>(y / static_cast<float>(corners.size()));
    EXPECT_TRUE(tx >= 0 && tx < kSize && ty >= 0 && ty < kSize) << tx << ", " << ty;
    return texels[static_cast<size_t>(std::clamp(ty, 0, kSize - 1) * kSize + std::clamp(tx, 0, kSize - 1))];
  };
  // The slab's corners (48 x 48 x 4 around (0, 0, -8) in the model) where
  // the placement puts them.
  std::vector<lumo::Point3> modelCorners;
  for (float sx : {-24.0f, 24.0f})
    for (float sy : {-24.0f, 24.0f})
      for (float z : {-10.0f, -6.0f}) modelCorners.push_back({kModelX + sx, kModelY + sy, z});
  const auto& flatCorners = flatParticle->Geometry().PlacedCorners();
  const pendrel::test::RGBA8 underFlat = texelUnder({flatCorners.begin(), flatCorners.end()});
  const pendrel::test::RGBA8 underModel = texelUnder(modelCorners);
  for (int c = 0; c < 4; ++c) {
    if (c == map.Channel()) {
      EXPECT_GT(underFlat[c], 0) << "flat particle, channel " << c;
      EXPECT_GT(underModel[c], 0) << "model particle, channel " << c;
    } else {
      EXPECT_EQ(underFlat[c], 0) << "flat particle, channel " << c;
      EXPECT_EQ(underModel[c], 0) << "model particle, channel " << c;
    }
  }
  // Between the two footprints, and where the model stood before it moved,
  // the ground stays lit.
  EXPECT_EQ(texelUnder({{0, 30, 300}})[static_cast<size_t>(map.Channel())], 0);
  EXPECT_EQ(texelUnder({{0, 0, -8}})[static_cast<size_t>(map.Channel())], 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
