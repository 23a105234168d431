/*
 * GL tests of AlphaShadowMapRenderer drawing casters into the alpha and spread targets of a batch
 * of maps, plus a check of how it picks shader programs. The fixture places a light at z = 1000
 * looking down its axis, keeps a half-transparent 4 × 4 caster picture and a 200 × 200 receiver
 * material, and builds 200 × 200 quads at chosen heights. Its Render helper first clears the maps'
 * targets for one pass, then renders the given groups of lists for that pass. Pixel checks read
 * the 64 × 64 targets back and compare the centre texel, under the caster, and a corner texel,
 * beside it. LayersModel counts its depth and caster draws instead of drawing.
 */
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"
#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/materials/LayerRenderFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::AlphaShadowMap;
using lumo::AlphaShadowMapRenderer;
using pendrel::test::RGBA8;

constexpr int kLayersTarget = 64;

std::vector<RGBA8> LayersReadTexture(const zytl::gl::ZyTexture& texture) {
  // Reads mip level 0 as 8-bit RGBA, then binds texture 0 so the read leaves no binding behind.
  std::vector<RGBA8> pixels(static_cast<size_t>(texture.width) * texture.height);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

void LayersExpectTexel(const std::vector<RGBA8>& pixels, int x, int y, RGBA8 want, const std::string& what) {
  // Rows are kLayersTarget wide, so only 64-wide targets can be checked; each channel may differ
  // by 1.
  const RGBA8& got = pixels[static_cast<size_t>(y) * kLayersTarget + x];
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 1) << what << ", channel " << c;
}

// A model whose drawer records how it was called (it draws nothing).
class LayersModel : public pendrel::test::TestMaterial, public lumo::ModelShadowCasterSource {
 public:
  LayersModel() : TestMaterial(lumo::MaterialKind_Model3D, 10, 10) {}
  void PrepareShadowDraw(lumo::Renderer&) override { ++prepared; }
  void DrawShadow(int32_t, const std::shared_ptr<zytl::gl::ZyShaderProgram>& program, const int32_t (&)[4],
                  const std::shared_ptr<lumo::TriangleList>&, lumo::Renderer&) override {
    // The red write mask tells the two kinds of draw apart: with red writes on it counts a caster
    // draw into a map, with them off a depth draw.
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    (mask[0] ? casterDraws : depthDraws) += 1;
    EXPECT_TRUE(program);
  }
  int prepared = 0;
  int depthDraws = 0;
  int casterDraws = 0;
};

class ShadowLayersRender : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    // The light frustum is 64 × 64 along the light's axis; the tests read texel (32, 32) as under
    // the caster and (1, 1) as beside it.
    light_ = lumo::CreateLightFrustums(pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 1000}, {0, 0, 0})),
                                       kLayersTarget, kLayersTarget, lumo::kLightAxisFrustum, 1.0f);
    // A half-transparent caster picture, kept by its material.
    std::vector<RGBA8> half(16, RGBA8{128, 128, 128, 128});
    casterMaterial_->SetKeptCanvas(std::make_shared<lumo::Canvas>(pendrel::test::MakeTextureRGBA8(half, 4, 4)));
    casterMaterial_->KeptCanvas()->SetSize(4, 4, 2);
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  std::shared_ptr<zytl::gl::ZyTexture> Target() {
    // Exact-size 64 × 64 RGBA8 textures from the renderer's pool serve as alpha and spread
    // targets.
    return renderer_->GetResourcePool()->GetTexture(kLayersTarget, kLayersTarget, GL_RGBA8, lumo::SizeMode_Exact,
                                                    GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
  }

  // A 200 x 200 quad centred on the light's axis at `z`.
  std::shared_ptr<lumo::TriangleList> List(const std::shared_ptr<lumo::AbstractMaterial>& material, float z,
                                           bool casts, const std::wstring& name) {
    auto properties = lumo::MaterialProperties::Create();
    // castShadows decides whether the list can cast; motion blur is turned off.
    properties->castShadows = casts;
    lumo::TriangleListOptionBytes options;
    options.motionBlur = 0;
    return lumo::CreatePolygonTriangleList(nullptr, 1, 7, {0, 0}, {1, 1}, 200, 200, lumo::Matrix4(),
                                           pendrel::test::Translation(-100, -100, z), {}, 0.0f,
                                           pendrel::test::Mode(1, 1.0f, 0.0f), lumo::TriangleListCallerData{},
                                           material, zytl::ZyID(), name, name, properties,
                                           lumo::TriangleListType_3D, options, zytl::ZyID(), 0, 0, 0, 0, nullptr);
  }

  std::shared_ptr<AlphaShadowMap> Map(const std::shared_ptr<lumo::TriangleList>& receiver, lumo::Point3 origin,
                                      lumo::Vector3 normal, int channel,
                                      const std::shared_ptr<zytl::gl::ZyTexture>& alpha,
                                      const std::shared_ptr<zytl::gl::ZyTexture>& spread) {
    // The map is named after the receiver's second name and uses the light camera with the axis
    // frustum; up is fixed at +y.
    return std::make_shared<AlphaShadowMap>(receiver->SecondName(), receiver, lumo::ShadowPlane{origin, normal, {0, 1, 0}},
                                            light_, alpha, spread, channel, lumo::kLightAxisFrustum,
                                            renderer_->GetResourcePool());
  }

  void Render(const std::vector<lumo::TriangleListVector>& groups, int pass,
              const std::vector<std::shared_ptr<AlphaShadowMap>>& maps) {
    AlphaShadowMapRenderer& shadows = *renderer_->AlphaShadowMaps();
    // Targets are cleared for maps 0 to size − 1 before drawing, so each pass starts from zero in
    // every channel of its targets.
    shadows.MainState().ClearTargets(*renderer_, pass, maps, 0, static_cast<int32_t>(maps.size()) - 1);
    alignas(8) static unsigned char unread[64] = {};
    auto& lookup = *reinterpret_cast<lumo::RenderLookupTables*>(unread);
    shadows.RenderShadowLayers(nullptr, *renderer_, kLayersTarget, kLayersTarget, 2, 1.0f, nullptr, light_, groups,
                               pass, maps, lookup);
  }

  std::shared_ptr<lumo::Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
  std::shared_ptr<lumo::Camera> light_;
  std::shared_ptr<pendrel::test::TestMaterial> casterMaterial_ =
      std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Image, 4, 4);
  std::shared_ptr<pendrel::test::TestMaterial> receiverMaterial_ =
      std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Image, 200, 200);
};

// Four receivers share one target: facing the light, facing away, just
// behind the caster and beyond the light. Pass 0 adds the caster's alpha,
// pass 1 keeps its distance to the plane over the light's (200 / 1000).
TEST_F(ShadowLayersRender, FourReceiversOnOneTargetTakeTheCasterOnlyBetweenThemAndTheLight) {
  auto alpha = Target();
  auto spread = Target();
  const std::vector<std::shared_ptr<lumo::TriangleList>> receivers = {
      List(receiverMaterial_, 0, false, L"facing"), List(receiverMaterial_, 0, false, L"away"),
      List(receiverMaterial_, 199.995f, false, L"near"), List(receiverMaterial_, 1500, false, L"beyond")};
  const std::vector<std::shared_ptr<AlphaShadowMap>> maps = {
      Map(receivers[0], {0, 0, 0}, {0, 0, 1}, 0, alpha, spread),
      Map(receivers[1], {0, 0, 0}, {0, 0, -1}, 1, alpha, spread),
      Map(receivers[2], {0, 0, 199.995f}, {0, 0, 1}, 2, alpha, spread),
      Map(receivers[3], {0, 0, 1500}, {0, 0, 1}, 3, alpha, spread)};
  // One group holds all four receivers and the caster at z = 200.
  lumo::TriangleListVector group = receivers;
  group.push_back(List(casterMaterial_, 200, true, L"caster"));

  Render({group}, 0, maps);
  const std::vector<RGBA8> alphaPixels = LayersReadTexture(*alpha);
  // Pass 0: channels 0 and 1 (facing and away) take the caster's alpha of 128, while channels 2
  // (near) and 3 (beyond) stay 0.
  LayersExpectTexel(alphaPixels, 32, 32, {128, 128, 0, 0}, "alpha under the caster");
  LayersExpectTexel(alphaPixels, 1, 1, {0, 0, 0, 0}, "alpha beside the caster");

  Render({group}, 1, maps);
  const std::vector<RGBA8> spreadPixels = LayersReadTexture(*spread);
  // Pass 1: 51 = 255 × 200 / 1000 in channels 0 and 1, the same split as pass 0.
  LayersExpectTexel(spreadPixels, 32, 32, {51, 51, 0, 0}, "spread under the caster");
  LayersExpectTexel(spreadPixels, 1, 1, {0, 0, 0, 0}, "spread beside the caster");
  // The alpha target is left alone by the spread pass.
  EXPECT_EQ(LayersReadTexture(*alpha), alphaPixels);

  // The pass ends with the surface bound again, no blending, no program.
  EXPECT_EQ(pendrel::test::FramebufferBinding(), renderer_->Surface()->FrameBuffer()->Name());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  // GL and the renderer's shader state must both report no current program.
  EXPECT_FALSE(renderer_->ShaderStateRef()->CurrentProgram());
}

// A model receiver takes a batch of its own and draws its depth; as a caster
// it is skipped in its own batch but drawn into the other; the flat caster
// is drawn into both.
TEST_F(ShadowLayersRender, AModelIsSkippedInItsOwnBatchAndAFlatCasterReachesEveryBatch) {
  // The model receiver gets its own pair of targets on channel 0; the plane uses channel 1 of
  // another pair.
  auto alpha = Target(), spread = Target(), modelAlpha = Target(), modelSpread = Target();
  auto model = std::make_shared<LayersModel>();
  auto modelList = List(model, 0, true, L"model");
  auto plane = List(receiverMaterial_, 0, false, L"plane");
  const std::vector<std::shared_ptr<AlphaShadowMap>> maps = {
      Map(modelList, {0, 0, 0}, {0, 0, 1}, 0, modelAlpha, modelSpread),
      Map(plane, {0, 0, 0}, {0, 0, 1}, 1, alpha, spread)};
  // A model receiver must get a depth texture, as the construction test in the map tests shows.
  ASSERT_TRUE(maps[0]->DepthTexture());
  // The model is both receiver and caster in the first group; the second group holds only the flat
  // caster at z = 200.
  const std::vector<lumo::TriangleListVector> groups = {{plane, modelList}, {List(casterMaterial_, 200, true, L"caster")}};

  Render(groups, 0, maps);
  EXPECT_EQ(model->depthDraws, 1) << "its own depth, once";
  EXPECT_EQ(model->casterDraws, 1) << "only into the plane's batch";
  EXPECT_GE(model->prepared, 2);
  // The model draws nothing, so each receiver's centre holds only the flat caster's 128, in its
  // own map's channel.
  LayersExpectTexel(LayersReadTexture(*modelAlpha), 32, 32, {128, 0, 0, 0}, "model receiver");
  LayersExpectTexel(LayersReadTexture(*alpha), 32, 32, {0, 128, 0, 0}, "plane receiver");
}

// A model receiver that casts no shadow itself but holds a part that does:
// its depth is drawn with every part, cleared after its batch and drawn
// again with the casting part alone; as a caster the part is one of the
// batch's receivers and stays out.
TEST_F(ShadowLayersRender, AModelThatDoesNotCastKeepsOnlyTheDepthOfItsCastingParts) {
  auto alpha = Target(), spread = Target();
  auto model = std::make_shared<LayersModel>();
  auto body = List(model, 0, false, L"body");
  // Body and part share one model material; only the part, at z = 10, casts.
  auto part = List(model, 10, true, L"part");
  const std::vector<std::shared_ptr<AlphaShadowMap>> maps = {Map(body, {0, 0, 0}, {0, 0, 1}, 0, alpha, spread)};
  // Adding the part to the map's layers makes it one of the batch's receivers, so it is never
  // drawn as a caster there.
  maps[0]->Layers().push_back(part);
  Render({{body, part}}, 0, maps);
  // Three depth draws are expected: body and part, then the part alone after the clear. No caster
  // draw is expected, because the part is a receiver.
  EXPECT_EQ(model->depthDraws, 3) << "both parts, then the casting part again";
  EXPECT_EQ(model->casterDraws, 0);
}

// A caster without a kept picture is rendered through its material first
// (the picture is then the surface's active canvas).
TEST_F(ShadowLayersRender, ACasterWithoutAKeptPictureIsRenderedFirst) {
  renderer_->Settings().cacheOption = false;
  auto alpha = Target(), spread = Target();
  // A solid picture material whose content is a 4 × 4 picture with 64 in every channel; its effect
  // chain sizes are updated before rendering.
  auto material = std::make_shared<pendrel::test::PictureMaterial>(lumo::MaterialKind_Solid, 4, 4, lumo::MaterialEffectList{});
  std::vector<RGBA8> quarter(16, RGBA8{64, 64, 64, 64});
  material->content = std::make_shared<lumo::Canvas>(pendrel::test::MakeTextureRGBA8(quarter, 4, 4));
  material->UpdateEffectChainSizes(*renderer_, lumo::Matrix4());
  auto plane = List(receiverMaterial_, 0, false, L"plane");
  const std::vector<std::shared_ptr<AlphaShadowMap>> maps = {Map(plane, {0, 0, 0}, {0, 0, 1}, 2, alpha, spread)};
  Render({{plane, List(material, 200, true, L"rendered")}}, 0, maps);
  // The content must be rendered exactly once, and its alpha of 64 must land in channel 2, blue.
  EXPECT_EQ(material->contentRenders, 1);
  LayersExpectTexel(LayersReadTexture(*alpha), 32, 32, {0, 0, 64, 0}, "rendered caster");
}

// With lists that only receive, nothing is drawn, and each target stays
// clear.
TEST_F(ShadowLayersRender, LayersThatOnlyReceiveKeepTheirMapsClear) {
  auto alpha = Target(), spread = Target();
  auto plane = List(receiverMaterial_, 0, false, L"plane");
  // raised sits where the casters sit in the other tests, but has castShadows off.
  auto raised = List(casterMaterial_, 200, false, L"raised");
  const std::vector<std::shared_ptr<AlphaShadowMap>> maps = {Map(plane, {0, 0, 0}, {0, 0, 1}, 0, alpha, spread)};
  Render({{plane, raised}}, 0, maps);
  // Every texel of the alpha target stays at its cleared zero.
  for (const RGBA8& p : LayersReadTexture(*alpha)) ASSERT_EQ(p, (RGBA8{0, 0, 0, 0}));
}

TEST(ShadowLayersProgramChoice, SetsByKindAndPassAndIndicesByBatchSize) {
  using R = AlphaShadowMapRenderer;
  // Text, model and every other kind each have a set of programs, with pass 0 picking the additive
  // form and pass 1 the maximum form; images, solids and 3D effect layers all fall in the other
  // set.
  const struct {
    int pass;
    int kind;
    R::SetIndex set;
  } cases[] = {
      {0, lumo::MaterialKind_TextBox, R::Set_TextAdditive},   {1, lumo::MaterialKind_TextBox, R::Set_TextMaximum},
      {0, lumo::MaterialKind_Model3D, R::Set_ModelAdditive},  {1, lumo::MaterialKind_Model3D, R::Set_ModelMaximum},
      {0, lumo::MaterialKind_Image, R::Set_OtherAdditive},    {1, lumo::MaterialKind_Solid, R::Set_OtherMaximum},
      {0, lumo::MaterialKind_Effect3DLayer, R::Set_OtherAdditive},
  };
  auto renderer = pendrel::test::MakeRendererWithGL(1000, 16);
  R& shadows = *renderer->AlphaShadowMaps();
  // Four maps per pass, matching the largest batch size tried below.
  EXPECT_EQ(shadows.MapsPerPass(), 4);
  for (const auto& c : cases) {
    EXPECT_EQ(R::ProgramSetFor(c.pass, c.kind), c.set) << c.pass << " " << c.kind;
    // Batch size 1 maps to program 0, 2 to program 1, and 3 and 4 to program 2, the same mapping
    // as ShadowProgramIndex; SelectProgram must also make its choice the current program.
    const int sizes[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}};
    for (const auto& s : sizes) {
      EXPECT_EQ(shadows.SelectProgram(s[0], c.pass, c.kind), shadows.Programs(c.set)[static_cast<size_t>(s[1])]);
      EXPECT_EQ(shadows.CurrentProgram(), shadows.Programs(c.set)[static_cast<size_t>(s[1])]);
    }
    // Program 2 of each set serves four layers, and program 0 is in maximum form only for pass 1.
    EXPECT_EQ(shadows.Programs(c.set)[2]->LayerCount(), 4);
    EXPECT_EQ(shadows.Programs(c.set)[0]->IsMaximumForm(), c.pass == 1);
  }
}

}  // namespace
