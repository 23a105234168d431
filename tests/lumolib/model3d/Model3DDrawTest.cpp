// Lit model draws through the renderer stand-in's programs, read back from
// small targets: coverage, depth, light, alpha shadow maps in both modes,
// the selection overlay, material uniforms and the shader data's uploads.
#include <GL/glew.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/lighting/EnvironmentMapRenderData.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/lighting/LightingShader.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/LitListDraw.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderItem.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/model3d/Model3DShaderData.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "siblings/lumofactory/Model3DPrograms.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/support/Pixels.h"
#include "tests/support/TempDir.h"

namespace {

using namespace kavo::project;
namespace lib = kavo::lumo::lib;
using pendrel::test::RGBA8;

// Side of every target, of the renderer's size and of the camera's viewport, so texels of a
// hand-made map, target pixels and screen pixels line up one to one.
constexpr int kDrawSize = 64;

lib::Matrix4 DrawTranslation(float x, float y, float z) {
  lib::Matrix4 m;
  m.Translate(x, y, z);
  return m;
}

// Rotation about y written into four entries of a default Matrix4, relying on it for the others; a
// turn of 0 leaves cosines 1 and sines 0, and the 45 degree turn below puts 0.7071 into all four,
// signs aside.
lib::Matrix4 DrawTurnY(float radians) {
  lib::Matrix4 m;
  m(0, 0) = std::cos(radians);
  m(0, 2) = std::sin(radians);
  m(2, 0) = -std::sin(radians);
  m(2, 2) = std::cos(radians);
  return m;
}

// A colour texture with a depth buffer, bound while it lives.
class ModelDrawTarget {
 public:
  // Takes an exactly 64 by 64 RGBA8 texture from the renderer's pool, gives it a 24-bit depth
  // renderbuffer and leaves the framebuffer bound with a matching viewport. Clearing to
  // transparent black at depth 1 is what lets tests read alpha 0 as nothing drawn and lets
  // GL_LEQUAL accept the first surface.
  explicit ModelDrawTarget(lib::Renderer& renderer) {
    colour_ = renderer.GetResourcePool()->GetTexture(kDrawSize, kDrawSize, GL_RGBA8, lib::SizeMode_Exact, GL_RGBA,
                                                     GL_UNSIGNED_BYTE, 0, nullptr);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kDrawSize, kDrawSize);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_->Name(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // EXPECT rather than ASSERT, so the constructor still finishes on an incomplete framebuffer
    // while the failure is recorded.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kDrawSize, kDrawSize);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // Rebinds the default framebuffer before deleting its own; the colour texture goes only with its
  // shared pointer.
  ~ModelDrawTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &depth_);
  }
  // Row 0 is the bottom row.
  std::vector<RGBA8> Read() const {
    // Rebinds first so the pixels come from this target whatever framebuffer is bound by then.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return pendrel::test::ReadPixelsRGBA8(0, 0, kDrawSize, kDrawSize);
  }

 private:
  std::shared_ptr<zytl::gl::ZyTexture> colour_;
  GLuint depth_ = 0;
  GLuint framebuffer_ = 0;
};

// Row-major with row 0 at the bottom; x and y must lie in 0 to 63, as nothing here checks them.
RGBA8 At(const std::vector<RGBA8>& pixels, int x, int y) { return pixels[static_cast<size_t>(y * kDrawSize + x)]; }
// Red plus green plus blue, 0 to 765, used to compare brightness between pixels.
int Sum(const RGBA8& p) { return p[0] + p[1] + p[2]; }

// Each call makes a new object ID, so every light is distinct and can key its own shadow maps, as
// the alpha shadow test does with light->id. Kind defaults to 2; the directional test passes 4.
std::shared_ptr<lib::LightData> DrawLight(const lib::Matrix4& placement, int32_t kind = 2) {
  auto light = std::make_shared<lib::LightData>();
  light->id = kavo::project::NewObjectID();
  light->visible = true;
  light->kind = kind;
  light->matrix = placement;
  light->color = KavoColor(1.0f, 1.0f, 1.0f, 1.0f);
  light->shadowColor = KavoColor(0.0f, 0.0f, 0.0f, 1.0f);
  light->intensity = 1.0f;
  light->falloff = 1;
  light->shadowOpacity = 1.0f;
  return light;
}

class Model3DDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    renderer_ = pendrel::test::MakeRendererWithGL(1000, kDrawSize);
    models_ = renderer_->GetModel3DRenderer().get();
    ASSERT_TRUE(models_ && models_->HasProgramMaker());
    // One compile for the whole test program: the context stays the same
    // (kept to the end, never deleted without it).
    static const auto* programs = new lib::Model3DProgramTable(kavo::lumo::MakeModel3DProgramTable());
    // Each call copies the shared table and replaces both lighting shaders with new ones, so state
    // a test sets on them, such as SetShadowMapMode, stays with that test's renderer and never
    // reaches the static copy.
    models_->SetProgramMaker([] {
      lib::Model3DProgramTable table = *programs;
      table.mainLighting = std::make_shared<kavo::lumo::ModelLightingShader>(kavo::lumo::kModelProgramMaxLights, 2);
      table.lightPassLighting =
          std::make_shared<kavo::lumo::ModelLightingShader>(kavo::lumo::kModelProgramMaxLights, 2);
      return table;
    });
    // 60 degrees, looking down -z from z = 60 at the origin.
    auto frustum = lib::PerspectiveViewFrustum::Construct(DrawTranslation(0, 0, -60), 1.0f, 200.0f, 1.0f, 1.0471976f);
    camera_ = std::make_shared<lib::Camera>(kDrawSize, kDrawSize, 1.0f, frustum);
    material_ = lib::MaterialProperties::Create();
    // As a model layer reads it: the Phong part fixed at 1.
    material_->ambient = material_->diffuse = material_->specular = material_->shininess = 1.0f;
    material_->illuminated = true;
    material_->receiveShadows = true;
  }
  // Drains the GL error queue so one test's errors never fail the next one's glGetError checks,
  // and puts back filled polygons and depth testing off, which the draws change, before the shared
  // reset.
  void TearDown() override {
    renderer_->ReleaseShaderState();
    while (glGetError() != GL_NO_ERROR) {
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_DEPTH_TEST);
    pendrel::test::ResetGLState();
  }

  // Adds the model to the scene's layer, then prepares that layer in the normal pass with
  // material_ and layerMatrix, the matrix also given as the list's only entry.
  std::vector<std::shared_ptr<lib::Model3DRenderGroup>> Prepare(const std::shared_ptr<Model3DAsset>& model,
                                                                 const lib::Matrix4& layerMatrix = lib::Matrix4()) {
    scene_.layer->AddModel(model);
    return lib::PrepareModel3DLayer(lib::RenderPass_Normal, 0, 0, scene_.project, scene_.layer, L"Models", {},
                                    lib::TextureEnvMode::Create(0), material_, layerMatrix, {layerMatrix}, {});
  }

  // Arguments for program variant 0 with the camera's matrices and every given light, first 0
  // through last; an empty list leaves last at -1. The tests use flagA as the lighting switch, 0
  // giving the flat material colour, and flagB as the switch for receiving shadows.
  lib::Model3DShaderDataArguments Arguments(const std::vector<std::shared_ptr<lib::LightData>>& lights,
                                            uint8_t flagA = 1, uint8_t flagB = 1) {
    lib::Model3DShaderDataArguments args;
    args.lightingShader = models_->CurrentLighting();
    args.program = models_->Programs().variants[0].program;
    args.projection = camera_->ProjectionMatrix();
    args.view = camera_->ViewMatrix();
    args.viewportSize = {static_cast<float>(kDrawSize), static_cast<float>(kDrawSize)};
    for (const auto& light : lights) args.lights.Add(light);
    args.first = 0;
    args.last = static_cast<int32_t>(lights.size()) - 1;
    args.material = material_;
    args.flagA = flagA;
    args.flagB = flagB;
    return args;
  }

  // Draws every item of the groups with variant 0 into a new target.
  std::vector<RGBA8> Draw(const std::vector<std::shared_ptr<lib::Model3DRenderGroup>>& groups,
                          const lib::Model3DShaderDataArguments& args, bool selection = false) {
    // Maps load through the renderer's own framebuffer: before the target.
    models_->PrepareMaterialMaps(*renderer_, groups);
    // Created after the maps load and bound from here to the read; it is destroyed on return,
    // after Read has copied the pixels.
    ModelDrawTarget target(*renderer_);
    // With the clear to depth 1, GL_LEQUAL lets the nearer surface win whatever order the items
    // draw in.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    models_->RebuildItems(groups, 1, false, lib::Matrix4(), {}, *renderer_);
    // The shader data is made after RebuildItems and bound by UseProgramVariant before any
    // DrawItem; data_ keeps it so a test can check its lighting state afterwards.
    data_ = lib::MakeModel3DShaderData(*renderer_, args);
    models_->UseProgramVariant(*renderer_, 0, data_);
    for (const auto& item : models_->Items()) models_->DrawItem(0, *renderer_, 0, data_, *item, true, true, L"");
    // The overlay draws into the same target after the items, and the glGetError check then covers
    // the whole draw.
    if (selection) models_->DrawSelection(*renderer_, groups);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDisable(GL_DEPTH_TEST);
    return target.Read();
  }

  // Built on construction, before SetUp, so each test has its own project and layer.
  Model3DTestScene scene_ = MakeModel3DTestScene();
  std::shared_ptr<lib::Renderer> renderer_;
  lib::Model3DRenderer* models_ = nullptr;
  std::shared_ptr<lib::Camera> camera_;
  std::shared_ptr<lib::MaterialProperties> material_;
  std::shared_ptr<lib::Model3DShaderData> data_;
};

// Makes one material per colour, in order, with that diffuse colour; the last argument of a box
// batch picks the material by index, so 0 is the first colour and 1 the second. The asset gets a
// root transform node on its root group and joins the project before Prepare reads it.
std::shared_ptr<Model3DAsset> ColouredBoxes(const std::vector<std::shared_ptr<GeometryBatch>>& boxes,
                                            const std::vector<KavoColor>& colours, const std::shared_ptr<Project>& p) {
  std::vector<std::shared_ptr<Model3DMaterial>> materials;
  for (const KavoColor& c : colours) {
    materials.push_back(Model3DMaterial::Create());
    materials.back()->SetDiffuseColor(c);
  }
  auto asset = Model3DAsset::Create(L"Boxes", boxes, materials);
  asset->SetRootTransformNode(std::make_shared<Model3DTransformNode>(asset->RootGroup()->ID()));
  p->Assets().Add(asset);
  return asset;
}

TEST_F(Model3DDrawTest, ABoxCoversOccludesAndIsBrighterOnTheLightsSide) {
  // A small red box in front of a wide green one, the far box drawn last.
  auto model = ColouredBoxes({MakeModel3DBoxBatch(0, 0, 10, 16, 16, 16, 0), MakeModel3DBoxBatch(0, 0, -20, 60, 20, 4, 1)},
                             {KavoColor(1, 0, 0, 1), KavoColor(0, 1, 0, 1)}, scene_.project);
  const auto front = Draw(Prepare(model), Arguments({DrawLight(DrawTranslation(0, 0, 60))}));
  // The red cube's front face at z = 18 is 42 from the eye, where its half width of 8 spans 8 /
  // (42 * 0.577) * 32 = 10.6 pixels, covering about x 21 to 43, so the centre is red.
  const RGBA8 centre = At(front, 32, 32);
  EXPECT_EQ(centre[3], 255);
  EXPECT_GT(centre[0], 150) << "the near box covers the far one";
  EXPECT_LT(centre[1], 10);
  // Pixel 14 is 18 pixels out: on the green slab's face at distance 78 that is 25 units, inside
  // its half width of 30, and left of the red cube. Thirty pixels up is 42 units, above the slab's
  // half height of 10.
  const RGBA8 side = At(front, 14, 32);
  EXPECT_EQ(side[3], 255);
  EXPECT_GT(side[1], 100) << "the far box shows beside the near one";
  EXPECT_LT(side[0], 10);
  EXPECT_EQ(At(front, 32, 2)[3], 0) << "nothing drawn above the boxes";
  EXPECT_EQ(At(front, 1, 62)[3], 0);
}

TEST_F(Model3DDrawTest, ATurnedBoxIsBrighterOnTheFaceTowardTheLight) {
  auto model = ColouredBoxes({MakeModel3DBoxBatch(0, 0, 0, 24, 24, 24, 0)}, {KavoColor(1, 1, 1, 1)}, scene_.project);
  // Turned 45 degrees about y: two faces show, the light stands to the right.
  const auto pixels = Draw(Prepare(model, DrawTurnY(0.7853982f)), Arguments({DrawLight(DrawTranslation(80, 0, 30))}));
  const RGBA8 left = At(pixels, 24, 32);
  const RGBA8 right = At(pixels, 40, 32);
  EXPECT_EQ(left[3], 255);
  EXPECT_EQ(right[3], 255);
  EXPECT_GT(Sum(right), Sum(left) + 60) << "right " << Sum(right) << " left " << Sum(left);
  // Unlit (flag A off): both faces show the material colour.
  const auto flat = Draw(Prepare(model, DrawTurnY(0.7853982f)), Arguments({DrawLight(DrawTranslation(80, 0, 30))}, 0));
  EXPECT_NEAR(Sum(At(flat, 24, 32)), Sum(At(flat, 40, 32)), 6);
}

// A directional light shines along its own -Z axis, as the shadow frustums
// look: a model face and a 3D layer facing the camera are lit alike, by the
// cosine between the face normal and the way back to the light, and both
// stay dark when the light is turned away.
TEST_F(Model3DDrawTest, ADirectionalLightLightsAModelFaceAndALayerFacingTheSameWayAlike) {
  std::vector<std::shared_ptr<Model3DMaterial>> materials{Model3DMaterial::Create()};
  materials[0]->SetDiffuseColor(KavoColor(1, 1, 1, 1));
  materials[0]->SetSpecularColor(KavoColor(0, 0, 0, 1));
  auto model = Model3DAsset::Create(L"Slab", {MakeModel3DBoxBatch(0, 0, 0, 40, 40, 2, 0)}, materials);
  model->SetRootTransformNode(std::make_shared<Model3DTransformNode>(model->RootGroup()->ID()));
  scene_.project->Assets().Add(model);
  const auto groups = Prepare(model);

  namespace layers = pendrel::test::layerdraw;
  // Ambient and specular 0 leave only the diffuse term for the layer, as the slab's black specular
  // colour does for its specular term.
  auto layerProperties = lib::MaterialProperties::Create();
  layerProperties->ambient = 0.0f;
  layerProperties->diffuse = 1.0f;
  layerProperties->specular = 0.0f;
  layerProperties->illuminated = true;
  auto solid = std::make_shared<layers::BlendMaterial>(lib::MaterialKind_Solid, 64, 64, 0);
  lib::TriangleListOptionBytes options;
  const auto layer = lib::CreateQuadTriangleList(nullptr, 1, lib::Matrix4(), DrawTranslation(-32, -32, 0), {}, 0.0f,
                                                 layers::OpacityMode(1.0f), solid, zytl::ZyID(), L"layer", L"",
                                                 layerProperties, lib::TriangleListType_3D, options, zytl::ZyID(), 0,
                                                 0, 0, nullptr);

  const float pi = 3.14159265f;
  for (const float turn : {0.0f, pi / 3.0f, pi, 2.0f * pi / 3.0f}) {
    SCOPED_TRACE(turn);
    // The light's -Z turned about y; the faces' normal is +Z.
    const double cosine = std::max(0.0, static_cast<double>(std::cos(turn)));
    const auto light = DrawLight(DrawTurnY(turn), 4);
    const uint8_t expected = layers::ToByte(cosine);

    // The slab's face at the centre pixel; Draw builds a new target for each turn.
    const RGBA8 face = At(Draw(groups, Arguments({light})), 32, 32);

    const std::shared_ptr<lib::CanvasSurface>& surface = renderer_->Surface();
    // The surface is bound and a white opaque canvas swapped in; the lit list draws with one
    // record group holding the same light and lookup tables without shadow maps, and the centre
    // texel is read from the back canvas before the surface is unbound.
    surface->Bind();
    surface->SwapWithCanvas(layers::CanvasOf(
        layers::TextureOf(std::vector<RGBA8>(kDrawSize * kDrawSize, RGBA8{255, 255, 255, 255}), kDrawSize, kDrawSize),
        kDrawSize, kDrawSize));
    lib::LayerGroupRecords records(1);
    records[0].Add(light);
    lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
    lib::DrawLitLists(layers::CanvasOf(layers::TextureOf(std::vector<RGBA8>(kDrawSize * kDrawSize, RGBA8{0, 0, 0, 0}),
                                                         kDrawSize, kDrawSize),
                                       kDrawSize, kDrawSize),
                      0, {layer}, 0, 0, camera_, 0, *renderer_, 2, records, lookup, nullptr, nullptr, 1.0f, false);
    const RGBA8 plane = pendrel::test::ReadTextureRGBA8(surface->BackCanvas()->TextureName(), kDrawSize,
                                                        kDrawSize)[32 * kDrawSize + 32];
    surface->Unbind(false);

    for (int c = 0; c < 3; ++c) {
      // Every colour channel of both the face and the layer must land within 3 of ToByte(cosine).
      EXPECT_NEAR(int(face[c]), int(expected), 3) << "model channel " << c;
      EXPECT_NEAR(int(plane[c]), int(expected), 3) << "layer channel " << c;
    }
  }
}

TEST_F(Model3DDrawTest, AHandMadeAlphaShadowMapDarkensExactlyWhereItHoldsAlphaInEitherMode) {
  auto model = ColouredBoxes({MakeModel3DBoxBatch(0, 0, 0, 40, 40, 2, 0)}, {KavoColor(1, 1, 1, 1)}, scene_.project);
  // Alpha in the red channel over the left half of the light's view, which
  // is the camera's own: texels map onto pixels one to one.
  std::vector<RGBA8> texels(kDrawSize * kDrawSize, RGBA8{0, 0, 0, 0});
  for (int y = 0; y < kDrawSize; ++y)
    for (int x = 0; x < kDrawSize / 2; ++x) texels[static_cast<size_t>(y * kDrawSize + x)] = {255, 0, 0, 0};
  auto alpha = pendrel::test::MakeTextureRGBA8(texels, kDrawSize, kDrawSize);
  const auto light = DrawLight(DrawTranslation(0, 0, 60));
  // The map's plane is z = 0 facing +z with +y up, the slab's own face, and the map takes the test
  // camera as its view, which gives the one-to-one mapping.
  lib::ShadowPlane plane{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  auto map = std::make_shared<lib::AlphaShadowMap>(L"map", nullptr, plane, camera_, alpha, nullptr, 0, 0,
                                                   renderer_->GetResourcePool());
  // Both lighting shaders of this renderer's table get the mode before each draw; the shadow must
  // fall the same way in both modes.
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    for (const auto& lighting : {models_->Programs().mainLighting, models_->Programs().lightPassLighting})
      std::static_pointer_cast<kavo::lumo::ModelLightingShader>(lighting)->SetShadowMapMode(mode);
    lib::Model3DShaderDataArguments args = Arguments({light});
    // Maps are looked up by the light's ID as a wide string, so this light casts through map.
    args.shadowMaps[light->id.ToWString()] = {map};
    const auto pixels = Draw(Prepare(model), args);
    for (int x : {20, 26, 30}) EXPECT_LT(Sum(At(pixels, x, 32)), 10) << "x " << x << " in the shadow";
    for (int x : {34, 38, 44}) EXPECT_GT(Sum(At(pixels, x, 32)), 200) << "x " << x << " lit";
    EXPECT_EQ(At(pixels, 20, 32)[3], 255) << "the shadow darkens, it leaves the coverage";
    // Without the receive switch the whole face is lit.
    const auto unshadowed = Draw(Prepare(model), [&] {
      auto a = args;
      a.flagB = 0;
      return a;
    }());
    EXPECT_GT(Sum(At(unshadowed, 24, 32)), 200);
    // Releasing the shader state must unbind the shadow texture the draw put on unit 1.
    renderer_->ReleaseShaderState();
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), 0u) << "the shadow texture is unbound again";
  }
}

TEST_F(Model3DDrawTest, TheSelectionOverlayDrawsRedLinesAndPutsTheLightingSwitchesBack) {
  auto model = ColouredBoxes({MakeModel3DBoxBatch(0, 0, 0, 30, 30, 30, 0)}, {KavoColor(0, 0, 1, 1)}, scene_.project);
  const auto groups = Prepare(model);
  // Set after Prepare on the same groups; the plain draw must still show no red, so only
  // DrawSelection brings it in.
  model->SetSelectedGroupIDList({model->RootGroup()->ID()});
  const auto plain = Draw(groups, Arguments({DrawLight(DrawTranslation(0, 0, 60))}));
  const auto selected = Draw(groups, Arguments({DrawLight(DrawTranslation(0, 0, 60))}), true);
  int red = 0;
  int redInPlain = 0;
  // Counts strong red with little green and blue in the selected draw; the blue box gives no red
  // above 10 anywhere in the plain one.
  for (size_t i = 0; i < selected.size(); ++i) {
    if (selected[i][0] > 200 && selected[i][1] < 40 && selected[i][2] < 40) ++red;
    if (plain[i][0] > 10) ++redInPlain;
  }
  EXPECT_GT(red, 30) << "the box's edges in red";
  EXPECT_LT(red, kDrawSize * kDrawSize / 4) << "lines, not faces";
  EXPECT_EQ(redInPlain, 0) << "no red without a selection";
  // The switches as the lit draw had them, and filled polygons.
  const auto& v = models_->Programs().variants[0];
  // Starts at -1 so an unread value fails; both switches must be back at 1, the flagA and flagB
  // the lit draw passed, and the polygon mode back at GL_FILL after the lines.
  GLfloat switches[2] = {-1, -1};
  glGetUniformfv(v.program->Name(), v.lightTable2[lib::Model3DLight2_Switches], switches);
  EXPECT_EQ(switches[0], 1.0f);
  EXPECT_EQ(switches[1], 1.0f);
  GLint polygonMode[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  EXPECT_EQ(polygonMode[0], GL_FILL);
  EXPECT_EQ(data_->Lighting().flagA, 1);
}

TEST_F(Model3DDrawTest, TheSelectionOfAnimatedGeometryUsesTheBufferOfItsOwnLayerTime) {
  auto model = ColouredBoxes({MakeModel3DBoxBatch(0, 0, 0, 20, 20, 20, 0)}, {KavoColor(0, 0, 1, 1)}, scene_.project);
  const auto groups = Prepare(model);
  // A copy of the prepared group marked non-static at relative time 40, so its geometry must not
  // come from the buffer cached below.
  auto animated = std::make_shared<lib::Model3DRenderGroup>(*groups[0]);
  animated->isStatic = false;
  animated->relativeTime = 40;
  // A buffer left from layer time 0 holds the box far to the left.
  const auto stale = MakeModel3DBoxBatch(-25, 0, 0, 20, 20, 20, 0);
  const auto buffer = renderer_->GetResourcePool()->GetVertexBufferObject(
      static_cast<int64_t>(stale->FloatData().size() * sizeof(float)), stale->FloatData().data());
  const std::wstring instance = animated->instance.lock()->ID().ToWString();
  // The stale box's vertices go into the named resource cache under the batch key built from the
  // instance ID and zeros.
  renderer_->GetNamedResourceCache()->Insert(lib::MakeBatchBufferKey(models_->KeyTable(), instance, 0, 0, 0), buffer);
  model->SetSelectedGroupIDList({model->RootGroup()->ID()});
  // Unlit and without lights, so only the overlay shows strong red.
  const auto pixels = Draw({animated}, Arguments({}, 0), true);
  // The stale box spans x -35 to -15, which at distance 50 lies left of about pixel 15, while the
  // real box spans about pixels 21 to 43, so x 18 splits them.
  int left = 0;
  int centre = 0;
  for (int y = 0; y < kDrawSize; ++y)
    for (int x = 0; x < kDrawSize; ++x) {
      const RGBA8 p = At(pixels, x, y);
      if (p[0] < 200 || p[1] > 40) continue;
      (x < 18 ? left : centre) += 1;
    }
  EXPECT_EQ(left, 0) << "nothing drawn from the stale buffer";
  EXPECT_GT(centre, 20);
}

TEST_F(Model3DDrawTest, MaterialUniformsReadBackAsTheDrawSetsThem) {
  auto model = ColouredBoxes({MakeModel3DBoxBatch(0, 0, 0, 10, 10, 10, 0)}, {KavoColor(0.8f, 0.6f, 0.4f, 1.0f)},
                             scene_.project);
  Model3DMaterial& m = *model->Materials()[0];
  m.SetSpecularColor(KavoColor(0.2f, 0.4f, 0.6f, 1.0f));
  m.SetAmbientColor(KavoColor(0.5f, 0.5f, 0.5f, 1.0f));
  m.SetEmissiveColor(KavoColor(0.4f, 0.2f, 0.0f, 1.0f));
  m.SetSpecularReflectivity(40.0f);
  m.SetRefractionAmount(30.0f);
  auto data = lib::MakeModel3DShaderData(*renderer_, Arguments({DrawLight(lib::Matrix4())}));
  models_->UseProgramVariant(*renderer_, 0, data);
  const auto& v = models_->Programs().variants[0];
  const GLuint program = v.program->Name();
  auto vec4 = [&](int32_t location) {
    std::array<float, 4> f{-9, -9, -9, -9};
    glGetUniformfv(program, location, f.data());
    return f;
  };
  auto scalar = [&](int32_t location) {
    float f = -9;
    glGetUniformfv(program, location, &f);
    return f;
  };
  auto integer = [&](int32_t location) {
    GLint i = -9;
    glGetUniformiv(program, location, &i);
    return i;
  };
  auto canvas = std::make_shared<lib::Canvas>(pendrel::test::MakePatternTexture(40, 20));

  // Opacity 50 scales the colours by 0.5 and sets alpha: diffuse 0.8 and 0.6 read back as 0.4 and
  // 0.3 with alpha 0.5, specular blue 0.6 as 0.3, ambient 0.5 as 0.25 and emissive red 0.4 as 0.2,
  // while specular reflectivity 40 reads 0.4, unscaled.
  m.SetOpacity(50.0f);
  renderer_->Settings().qualityIndex = 1;
  models_->SetMaterialUniforms(0, 0, *renderer_, m, nullptr, nullptr, canvas);
  const auto diffuse = vec4(v.locations[lib::Model3DLoc_DiffuseColor]);
  EXPECT_FLOAT_EQ(diffuse[0], 0.4f);
  EXPECT_FLOAT_EQ(diffuse[1], 0.3f);
  EXPECT_FLOAT_EQ(diffuse[3], 0.5f);
  EXPECT_FLOAT_EQ(vec4(v.locations[lib::Model3DLoc_SpecularColor])[2], 0.3f);
  EXPECT_FLOAT_EQ(vec4(v.locations[lib::Model3DLoc_AmbientColor])[0], 0.25f);
  EXPECT_FLOAT_EQ(vec4(v.lightTable2[lib::Model3DLight2_Emissive])[0], 0.2f);
  EXPECT_FLOAT_EQ(scalar(v.locations[lib::Model3DLoc_SpecularReflectivity]), 0.4f);
  // Elements 1 and 2 are the reciprocals of the 40 by 20 reflection canvas's size; the environment
  // sampler is set to unit 11.
  const auto info = vec4(v.locations[lib::Model3DLoc_ReflectionMapInfo]);
  EXPECT_FLOAT_EQ(info[0], 1.0f);
  EXPECT_FLOAT_EQ(info[1], 1.0f / 40.0f);
  EXPECT_FLOAT_EQ(info[2], 1.0f / 20.0f);
  EXPECT_FLOAT_EQ(info[3], 0.5f);
  EXPECT_EQ(integer(v.locations[lib::Model3DLoc_EnvironmentUnit]), 11);
  // Blending stays on after SetMaterialUniforms until ResetMaterialState turns it off.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  models_->ResetMaterialState(*renderer_, 0, canvas);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  // The light pass: white, maps and reflectivities off.
  models_->BeginLightPass();
  models_->SetMaterialUniforms(0, 0, *renderer_, m, nullptr, nullptr, canvas);
  const auto white = vec4(v.locations[lib::Model3DLoc_DiffuseColor]);
  for (float c : white) EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_EQ(integer(v.locations[lib::Model3DLoc_HasDiffuseMap]), 0);
  EXPECT_EQ(integer(v.locations[lib::Model3DLoc_HasMap1]), 0);
  EXPECT_FLOAT_EQ(scalar(v.locations[lib::Model3DLoc_DiffuseReflectivity]), 0.0f);
  EXPECT_FLOAT_EQ(scalar(v.locations[lib::Model3DLoc_SpecularReflectivity]), 0.0f);
  EXPECT_FLOAT_EQ(scalar(v.locations[lib::Model3DLoc_RefractionAmount]), 0.0f);
  for (float c : vec4(v.locations[lib::Model3DLoc_ReflectionMapInfo])) EXPECT_FLOAT_EQ(c, 0.0f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the light pass blends as its caller sets";
  models_->ResetMaterialState(*renderer_, 0, canvas);
  models_->EndLightPass();
  // After EndLightPass the blend mode reads 1 and the light limit is the program table's maximum.
  EXPECT_EQ(models_->BlendMode(), 1);
  EXPECT_EQ(models_->MaxLights(), kavo::lumo::kModelProgramMaxLights);
}

TEST_F(Model3DDrawTest, ResetAndReleaseLeaveUnitsBindingsAndFiltersAsTheyWere) {
  auto model = ColouredBoxes({MakeModel3DBoxBatch(0, 0, 0, 10, 10, 10, 0)}, {KavoColor(1, 1, 1, 1)}, scene_.project);
  // The environment texture has mipmaps and unit 0's has none with GL_LINEAR, so a mipmap filter
  // landing on unit 0 would leave that texture incomplete.
  auto environmentTexture = pendrel::test::MakePatternTexture(8, 8);
  environmentTexture->GenerateMipmaps();
  auto reflection = std::make_shared<lib::Canvas>(pendrel::test::MakePatternTexture(8, 8));
  auto unitZero = pendrel::test::MakePatternTexture(8, 8);  // no mipmaps
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, unitZero->Name());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

  lib::Model3DShaderDataArguments args = Arguments({DrawLight(lib::Matrix4())});
  args.reflectionTexture = std::make_shared<lib::Canvas>(environmentTexture);
  auto data = lib::MakeModel3DShaderData(*renderer_, args);
  models_->UseProgramVariant(*renderer_, 0, data);
  // UseProgramVariant binds the reflection texture on unit 12 and returns to unit 0.
  EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE12, GL_TEXTURE_2D), environmentTexture->Name());
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
  // The mipmapped texture's filters went on it, never onto unit 0's.
  GLint minFilter = 0;
  glBindTexture(GL_TEXTURE_2D, unitZero->Name());
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR) << "unit 0's texture stays complete";
  // Unit 12 holds the environment texture, which must have got GL_LINEAR_MIPMAP_LINEAR.
  glActiveTexture(GL_TEXTURE12);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
  glActiveTexture(GL_TEXTURE0);

  // Binds the reflection canvas on unit 11; ResetMaterialState then clears units 0, 10 and 11,
  // ends on unit 0 and leaves blending off with GL_ONE as destination factor.
  models_->SetMaterialUniforms(0, 0, *renderer_, *model->Materials()[0], nullptr, nullptr, reflection);
  EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE11, GL_TEXTURE_2D), reflection->Texture()->Name());
  models_->ResetMaterialState(*renderer_, 0, reflection);
  for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE10, GL_TEXTURE11})
    EXPECT_EQ(pendrel::test::BoundTexture(unit, GL_TEXTURE_2D), 0u) << unit - GL_TEXTURE0;
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint blend = 0;
  glGetIntegerv(GL_BLEND_DST_RGB, &blend);
  EXPECT_EQ(blend, GL_ONE);

  renderer_->ReleaseShaderState();  // releases the data's textures
  // Releasing also drops the data's reflection texture, ends on unit 0 and must raise no GL error.
  EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE12, GL_TEXTURE_2D), 0u);
  EXPECT_FALSE(data->ReflectionTexture());
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Model3DDrawTest, ShaderDataUploadsIrradianceClipPlanesAndTheMirrorPlane) {
  const auto& v = models_->Programs().variants[0];
  const GLuint program = v.program->Name();
  // Irradiance only in the last light pass, even with an environment.
  auto environment = std::make_shared<lib::Canvas>(pendrel::test::MakePatternTexture(8, 4));
  environment->SetSize(8, 4, 2);
  lib::EnvironmentMapRenderData source(0, *renderer_, environment, 2, lib::EnvironmentSettings{1001, {}});
  // Only entry (0, 0) of the red irradiance is set, read back as element 0 of the uniform.
  source.irradianceRed(0, 0) = 0.75f;
  const auto lights = std::vector<std::shared_ptr<lib::LightData>>{DrawLight(lib::Matrix4()), DrawLight(lib::Matrix4())};
  // With two lights, last 0 is not the final light and uploads 0, while last 1 is and uploads
  // 0.75.
  for (int32_t last : {0, 1}) {
    auto args = Arguments(lights);
    args.last = last;
    args.environmentCanvas = environment;
    args.irradianceSource = &source;
    auto data = lib::MakeModel3DShaderData(*renderer_, args);
    models_->UseProgramVariant(*renderer_, 0, data);
    float m[16];
    glGetUniformfv(program, v.locations[lib::Model3DLoc_IrradianceRed], m);
    EXPECT_FLOAT_EQ(m[0], last == 1 ? 0.75f : 0.0f) << "last light " << last;
  }

  // Eleven planes upload ten.
  auto args = Arguments({});
  // Planes at z 0 to 10 facing +z; the uploaded count caps at 10 while the data keeps all 11, as
  // the check after the mirror cases shows.
  for (int i = 0; i < 11; ++i) {
    auto plane = std::make_shared<lib::HalfPlane>();
    lib::MakeEdgeRecord(*plane, {0, 0, static_cast<float>(i)}, {0, 0, 1}, {}, {});
    args.clipPlanes.push_back(plane);
  }
  auto data = lib::MakeModel3DShaderData(*renderer_, args);
  models_->UseProgramVariant(*renderer_, 0, data);
  GLint count = -1;
  glGetUniformiv(program, v.locations[lib::Model3DLoc_ClipCount], &count);
  EXPECT_EQ(count, 10);

  // In a planar-reflection pass the mirror replaces the planes, turned away
  // from the camera (at z = 60); on the plane counts as the positive side.
  auto solid = std::make_shared<lib::SolidLayerMaterial>(10, 10, KavoColor(1, 1, 1, 1), 1.0f, nullptr, lib::MaterialEffectList{}, lib::NestingChain{});
  struct Mirror {
    float z;
    float expectedNormalZ;
  };
  // The eye sits at z 60: the mirror at z 0 has it on its +z side, so the normal turns to -1; at z
  // 100 it is on the -z side and +1 stays; at z 60 it lies on the plane, the positive side, giving
  // -1. Each case keeps one plane instead of the 11.
  for (const Mirror& mirror : {Mirror{0.0f, -1.0f}, Mirror{100.0f, 1.0f}, Mirror{60.0f, -1.0f}}) {
    auto source = std::make_shared<lib::MirrorSource>();
    source->material = solid;
    source->point = {0, 0, mirror.z};
    source->normal = {0, 0, 1};
    renderer_->SetMirrorSource(source);
    renderer_->Settings().renderPass = lib::RenderPass_PlanarReflection;
    auto mirrored = lib::MakeModel3DShaderData(*renderer_, args);
    ASSERT_EQ(mirrored->ClipPlanes().size(), 1u);
    EXPECT_FLOAT_EQ(mirrored->ClipPlanes()[0]->normal.z, mirror.expectedNormalZ) << "mirror at z " << mirror.z;
  }
  // Back in the normal pass all 11 planes return; the mirror source is cleared afterwards.
  renderer_->Settings().renderPass = lib::RenderPass_Normal;
  EXPECT_EQ(lib::MakeModel3DShaderData(*renderer_, args)->ClipPlanes().size(), 11u);
  renderer_->SetMirrorSource(nullptr);
}

TEST_F(Model3DDrawTest, ShaderDataColourParamsViewRotationAndRepeatedReflectionTexture) {
  const auto& v = models_->Programs().variants[0];
  const GLuint program = v.program->Name();
  lib::Model3DDisplayRecord record;
  record.flag = 1;
  record.f1 = 0.1f;
  record.f2 = 0.2f;
  record.f3 = 0.3f;
  record.n = 2;
  record.color = KavoColor(0.5f, 0.25f, 1.0f, 0.75f);
  renderer_->SetModel3DDisplay(record);
  // A view scaled by 3 and turned: the rotation uploads unscaled.
  auto args = Arguments({});
  lib::Matrix4 view = DrawTurnY(0.5f);
  view.Scale(3.0f, 3.0f, 3.0f);
  args.view = view;
  auto data = lib::MakeModel3DShaderData(*renderer_, args);
  // Flag 1 with f1 to f3 of 0.1 to 0.3 and n 2 gives f3, f1, f2 and 3; clearing the flag makes the
  // fourth value 0.
  EXPECT_EQ(data->Colors().values, (std::array<float, 4>{0.3f, 0.1f, 0.2f, 3.0f}));
  record.flag = 0;
  EXPECT_EQ(lib::Model3DColorParams(record).values[3], 0.0f);
  models_->UseProgramVariant(*renderer_, 0, data);
  std::array<float, 4> params{};
  glGetUniformfv(program, v.colorLocations[0], params.data());
  EXPECT_FLOAT_EQ(params[0], 0.3f);
  EXPECT_FLOAT_EQ(params[3], 3.0f);
  data->UploadModelMatrix(v.locations, lib::Matrix4());
  float rotation[9];
  glGetUniformfv(program, v.locations[lib::Model3DLoc_ViewRotation], rotation);
  const lib::Matrix4 turn = DrawTurnY(0.5f);
  // Element c * 3 + r is compared with turn(c, r), so the upload is the unscaled rotation,
  // transposed, despite the view's scale of 3.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(rotation[c * 3 + r], turn(c, r), 1e-5f) << "transposed rotation at " << r << "," << c;

  // The same reflection texture twice: the second call binds nothing.
  auto texture = std::make_shared<lib::Canvas>(pendrel::test::MakePatternTexture(8, 8));
  // The first call binds the canvas on unit 12; clearing that unit by hand in between shows the
  // second call with the same texture binds nothing.
  data->SetReflectionTexture(*renderer_, texture, v.locations);
  EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE12, GL_TEXTURE_2D), texture->Texture()->Name());
  glActiveTexture(GL_TEXTURE12);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  data->SetReflectionTexture(*renderer_, texture, v.locations);
  EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE12, GL_TEXTURE_2D), 0u) << "no call made the second time";
  // Clears the display record set at the start of the test.
  renderer_->SetModel3DDisplay({});
}

TEST_F(Model3DDrawTest, ABatchWhoseMaterialIndexIsOutsideTheListDrawsWithTheDefaultMaterial) {
  // Index 7 names no material in the one-entry list; unlit, red and green must match within 3,
  // showing the default grey rather than the listed red.
  auto model = ColouredBoxes({MakeModel3DBoxBatch(0, 0, 0, 30, 30, 30, 7)}, {KavoColor(1, 0, 0, 1)}, scene_.project);
  const auto pixels = Draw(Prepare(model), Arguments({DrawLight(DrawTranslation(0, 0, 60))}, 0));
  const RGBA8 centre = At(pixels, 32, 32);
  EXPECT_EQ(centre[3], 255);
  EXPECT_NEAR(centre[0], centre[1], 3) << "the default grey, not the listed red";
}

// A quad facing the camera whose map's upper half is red and lower half
// blue: drawn as the file's texture coordinates say, red is on top.
TEST_F(Model3DDrawTest, ATexturedModelFileShowsItsMapTheRightWayUp) {
  pendrel::test::TempDir dir;
  QImage map(4, 4, QImage::Format_RGBA8888);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) map.setPixelColor(x, y, y < 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
  ASSERT_TRUE(map.save(QString::fromStdString(dir.File("map.png")), "PNG"));
  std::ofstream(dir.File("quad.mtl")) << "newmtl m\nKd 1 1 1\nmap_Kd map.png\n";
  // Vertex 1 at (-20, -20) takes texture coordinate (0, 0) and vertex 3 at (20, 20) takes (1, 1);
  // the normal faces the camera along +z.
  std::ofstream(dir.File("quad.obj")) << "mtllib quad.mtl\nv -20 -20 0\nv 20 -20 0\nv 20 20 0\nv -20 20 0\n"
                                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl m\n"
                                         "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
  std::string error;
  auto model = Model3DFileImporter::ImportFile(QString::fromStdString(dir.File("quad.obj")).toStdWString(),
                                               Model3DImportOptions(), &error);
  ASSERT_TRUE(model) << error;
  scene_.project->Assets().Add(model);
  // Unlit and without lights, the map's colour shows as it is.
  const auto pixels = Draw(Prepare(model), Arguments({}, 0));
  // Rows 44 and 20 lie 12 pixels above and below the centre, 13 units at distance 60, inside the
  // quad's half size of 20.
  const RGBA8 top = At(pixels, 32, 44);  // row 0 is the bottom
  const RGBA8 bottom = At(pixels, 32, 20);
  EXPECT_GT(top[0], 200) << "top " << int(top[0]) << "," << int(top[2]);
  EXPECT_LT(top[2], 50);
  EXPECT_GT(bottom[2], 200) << "bottom " << int(bottom[0]) << "," << int(bottom[2]);
  EXPECT_LT(bottom[0], 50);
}

}  // namespace
