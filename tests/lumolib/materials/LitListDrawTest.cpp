/*
 * Tests that DrawLitLists lights triangle lists correctly, both in the passes it issues and in the
 * pixels it produces. RecordingLitSet wraps the renderer's quad blend program set, forwards every
 * call to it, and logs what each DrawLit call was given. SetUp installs that wrapper, so the tests
 * can check the light ranges, blend modes, masks and vertex counts alongside the pixels. Draw
 * renders all lists into a transparent canvas using the lights stored by SetLights, and Result
 * reads back the surface's back canvas. LitByHand computes the expected grey level for a pixel,
 * and a last test checks light classes and pass splitting on their own.
 */
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/LitListDraw.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/support/Pixels.h"

namespace {

namespace lumo = kavo::lumo::lib;
using kavo::lumo::LumoBlendProgramSet;
using lumo::CanvasPtr;
using pendrel::test::RGBA8;
using namespace pendrel::test::layerdraw;

// Side in pixels of the canvas, the renderer and the camera viewport; LitByHand maps pixel centres
// to clip space with it, so all of these must stay equal.
constexpr int kLitSide = 64;
// The camera sits this far up the z axis looking at the z = 0 plane; LitByHand uses the same
// distance as the eye position, so changing one without the other breaks the pixel checks.
constexpr float kLitCameraDistance = 50.0f;

// What one DrawLit call was given.
struct LitCall {
  // Inclusive first and last light index of the pass; the tests expect (0, -1) for an unlit draw,
  // (0, 0) for one light, and (0, 3) then (4, 4) for five lights split four and one.
  lumo::LightRange range;
  int32_t blendMode;
  bool mask;
  bool multisample;
  // Vertices in the draw: one quad gives 6, two quads of one material drawn together give 12.
  int32_t vertexCount;
};

// Hands everything to the stand-in's set and records the lit draws.
class RecordingLitSet : public lumo::BlendProgramSet {
 public:
  // The inner set does all the real work; this class only observes and, through capacity,
  // overrides the program selection.
  explicit RecordingLitSet(std::shared_ptr<lumo::BlendProgramSet> inner) : inner_(std::move(inner)) {}
  bool IsInPlace(int32_t group, int32_t blendMode) const override { return inner_->IsInPlace(group, blendMode); }
  void DrawFlat(lumo::Renderer& renderer, const lumo::Matrix4& projection, const lumo::Matrix4& modelView,
                const float* vertices, int32_t vertexCount, uint32_t primitiveMode, lumo::BlendDrawSize a,
                lumo::BlendDrawSize b, lumo::BlendDrawSize c, lumo::BlendDrawSize d, int32_t blendMode,
                bool multisample) const override {
    inner_->DrawFlat(renderer, projection, modelView, vertices, vertexCount, primitiveMode, a, b, c, d, blendMode,
                     multisample);
  }
  // Any capacity at or above -1000 is returned in place of the inner set's choice, while the
  // INT_MIN default falls below that and passes through; the five-light test sets 4 to force
  // passes of four and one lights.
  int32_t SelectLitProgram(int32_t lightClass, int32_t blendMode) const override {
    return capacity >= -1000 ? capacity : inner_->SelectLitProgram(lightClass, blendMode);
  }
  int32_t SplitLightPasses(int32_t n, int32_t perPass, std::vector<lumo::LightRange>& ranges) const override {
    return inner_->SplitLightPasses(n, perPass, ranges);
  }
  // The request is logged before it is forwarded, and the mask is kept only as present or absent
  // because that is all the tests check.
  void DrawLit(const lumo::LitDrawRequest& request) const override {
    calls.push_back({request.lightRange, request.blendMode, static_cast<bool>(request.mask), request.multisample,
                     request.vertexCount});
    inner_->DrawLit(request);
  }
  int32_t capacity = INT_MIN;  // INT_MIN: the inner set's answer
  // Mutable because the overrides that append to it are const.
  mutable std::vector<LitCall> calls;

 private:
  std::shared_ptr<lumo::BlendProgramSet> inner_;
};

// Each call takes the next value of a static counter as the first part of the id, so no two lights
// share an id during the whole test run; the position comes from the translation and is read back
// by LitByHand from elements 12 to 14.
std::shared_ptr<lumo::LightData> PointLight(float x, float y, float z, float intensity) {
  static uint32_t next = 1;
  auto light = std::make_shared<lumo::LightData>();
  const uint8_t tail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  light->id = zytl::ZyID(next++, 0, 0, tail);
  light->visible = true;
  light->kind = 2;
  light->matrix = pendrel::test::Translation(x, y, z);
  light->color = kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false);
  light->intensity = intensity;
  light->falloff = 1;
  return light;
}

// These values must match the constants in LitByHand: diffuse 0.7, specular 0.3, and shininess
// 0.1, which becomes the exponent 1 + 127 × 0.1 = 13.7; ambient 0 leaves only the lights' terms.
std::shared_ptr<lumo::MaterialProperties> LitProperties(bool illuminated, bool receiveShadows) {
  auto p = lumo::MaterialProperties::Create();
  p->ambient = 0.0f;
  p->diffuse = 0.7f;
  p->specular = 0.3f;
  p->shininess = 0.1f;
  p->illuminated = illuminated;
  p->receiveShadows = receiveShadows;
  return p;
}

// A 64 x 64 quad of `material` centred on the origin in the plane z = 0 (z
// moved by `z`), a 3D list.
std::shared_ptr<lumo::TriangleList> QuadAt(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                           const std::shared_ptr<lumo::MaterialProperties>& properties, float z = 0.0f,
                                           const wchar_t* name = L"solid") {
  lumo::TriangleListOptionBytes options;
  // Full opacity through OpacityMode(1.0f) keeps the pixels dependent on the lighting alone.
  return lumo::CreateQuadTriangleList(nullptr, 1, lumo::Matrix4(), pendrel::test::Translation(-32, -32, z), {}, 0.0f,
                                      OpacityMode(1.0f), material, zytl::ZyID(), name, L"", properties,
                                      lumo::TriangleListType_3D, options, zytl::ZyID(), 0, 0, 0, nullptr);
}

// Column-major 4x4 times (x, y, z, 1), divided by w.
std::array<double, 3> Unproject(const lumo::Matrix4& m, double x, double y, double z) {
  const float* e = m.Data();
  double r[4];
  // r[3] is w, and the division below needs it nonzero, which holds for points inside the camera's
  // frustum.
  for (int i = 0; i < 4; ++i) r[i] = e[i] * x + e[4 + i] * y + e[8 + i] * z + e[12 + i];
  return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

// The stand-in's lighting by hand: the world point under pixel (px, py) in
// the plane z = 0, white premultiplied picture, Lambert and Blinn terms.
double LitByHand(const lumo::Camera& camera, const std::vector<std::shared_ptr<lumo::LightData>>& lights, int px,
                 int py) {
  // Inverting the clip matrix maps normalised device coordinates back to world space.
  lumo::Matrix4 inverse = camera.Frustum()->ClipMatrix();
  inverse.Invert();
  // Pixel centre to normalised coordinates, for example px = 10 gives 10.5 / 64 × 2 − 1 =
  // −0.671875.
  const double nx = (px + 0.5) / kLitSide * 2.0 - 1.0;
  const double ny = (py + 0.5) / kLitSide * 2.0 - 1.0;
  // Points where the pixel's ray meets the near (−1) and far (+1) clip planes.
  const auto a = Unproject(inverse, nx, ny, -1.0);
  const auto b = Unproject(inverse, nx, ny, 1.0);
  // Solves a.z + (b.z − a.z)·t = 0, the parameter at which the ray crosses the quad's plane z = 0.
  const double t = a[2] / (a[2] - b[2]);
  const double p[3] = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, 0.0};
  const double eye[3] = {0.0, 0.0, kLitCameraDistance};
  auto unit = [](double v[3]) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  };
  // The direction from the surface point towards the eye, used for the Blinn half vector.
  double view[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
  unit(view);
  double sum = 0.0;
  for (const auto& light : lights) {
    const float* m = light->matrix.Data();
    // The vector towards the light taken from its matrix's translation column; since the surface
    // normal is (0, 0, 1), its z component after normalising is the Lambert term.
    double l[3] = {m[12] - p[0], m[13] - p[1], m[14] - p[2]};
    unit(l);
    const double ndl = std::max(l[2], 0.0);  // normal (0, 0, 1)
    double h[3] = {l[0] + view[0], l[1] + view[1], l[2] + view[2]};
    unit(h);
    // Specular only appears on the lit side; the exponent 13.7 comes from shininess 0.1 in
    // LitProperties.
    const double spec = ndl > 0.0 ? std::pow(std::max(h[2], 0.0), 1.0 + 127.0 * 0.1) : 0.0;
    // The picture is white and premultiplied, so each light's weighted term adds directly to the
    // grey level; the clamp below saturates several strong lights to white.
    sum += light->intensity * (0.7 * ndl + 0.3 * spec);
  }
  return std::min(sum, 1.0);
}

class LitListDrawTest : public ::testing::Test {
 protected:
  // GL state is reset first so nothing left by an earlier test leaks in, and the recording set is
  // installed last so every quad draw in the tests passes through set_.
  void SetUp() override {
    pendrel::test::ResetGLState();
    surface_->Bind();
    surface_->SwapWithCanvas(CanvasOf(
        TextureOf(std::vector<RGBA8>(kLitSide * kLitSide, RGBA8{255, 255, 255, 255}), kLitSide, kLitSide), kLitSide,
        kLitSide));
    renderer_->SetQuadBlendPrograms(set_);
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  CanvasPtr Transparent() {
    return CanvasOf(TextureOf(std::vector<RGBA8>(kLitSide * kLitSide, RGBA8{0, 0, 0, 0}), kLitSide, kLitSide),
                    kLitSide, kLitSide);
  }
  void SetLights(const std::vector<std::shared_ptr<lumo::LightData>>& lights) {
    // Replaces the records with a single group holding the given lights in order; a test that
    // never calls this draws with empty records.
    records_.assign(1, lumo::LightDataMap());
    for (const auto& light : lights) records_[0].Add(light);
  }
  void Draw(const lumo::TriangleListVector& lists, const std::shared_ptr<lumo::DepthTest>& depthTest = nullptr) {
    // Draws lists 0 through size − 1 inclusive, with no depth test unless one is given.
    lumo::DrawLitLists(Transparent(), 0, lists, 0, static_cast<int32_t>(lists.size()) - 1, camera_, 0, *renderer_, 2,
                       records_, lookup_, nullptr, depthTest, 1.0f, false);
  }
  std::vector<RGBA8> Result() {
    // Reads the surface's back canvas, not the transparent canvas handed to DrawLitLists, so the
    // result depends on how the draw writes to the surface.
    return pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(), kLitSide, kLitSide);
  }

  // Members are initialised in declaration order, and surface_ and set_ read renderer_, so
  // renderer_ must stay first.
  std::shared_ptr<AbortingRenderer> renderer_ = MakeAbortingRenderer(kLitSide);
  std::shared_ptr<lumo::CanvasSurface> surface_ = renderer_->Surface();
  // Wraps the renderer's original quad set before SetUp replaces it with this wrapper.
  std::shared_ptr<RecordingLitSet> set_ = std::make_shared<RecordingLitSet>(renderer_->QuadBlendPrograms());
  std::shared_ptr<lumo::Camera> camera_ = pendrel::test::MakeCamera(
      pendrel::test::InverseOf(pendrel::test::Translation(0, 0, kLitCameraDistance)), kLitSide, kLitSide);
  std::shared_ptr<BlendMaterial> material_ = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 64, 64, 0);
  lumo::LayerGroupRecords records_;
  lumo::RenderLookupTables lookup_{lumo::AlphaShadowMapTable{}, nullptr, nullptr, nullptr};
};

TEST_F(LitListDrawTest, OnePointLightGivesTheLightingComputedByHand) {
  const auto light = PointLight(20.0f, -10.0f, 30.0f, 1.0f);
  SetLights({light});
  Draw({QuadAt(material_, LitProperties(true, false))});
  // One light fits a single pass covering light 0, drawn without a mask.
  ASSERT_EQ(set_->calls.size(), 1u);
  EXPECT_EQ(set_->calls[0].range, lumo::LightRange(0, 0));
  EXPECT_FALSE(set_->calls[0].mask);
  const std::vector<RGBA8> pixels = Result();
  // The three pixels are spread across the quad so that the shape of the light falloff is tested,
  // not one value.
  for (const auto& [x, y] : {std::pair{10, 10}, std::pair{40, 30}, std::pair{50, 55}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    const uint8_t v = ToByte(LitByHand(*camera_, {light}, x, y));
    // Neither dark nor saturated: the light's shape is what is compared.
    EXPECT_GT(v, 20);
    EXPECT_LT(v, 250);
    // Pixels are row-major, so (x, y) sits at y × 64 + x.
    EXPECT_TRUE(NearPixel(pixels[static_cast<size_t>(y * kLitSide + x)], RGBA8{v, v, v, 255}, 3))
        << int(pixels[static_cast<size_t>(y * kLitSide + x)][0]) << " vs " << int(v);
  }
  EXPECT_TRUE(RestingBlendState());
}

// Lights are there but the draw is unlit: the plain picture, no light range.
TEST_F(LitListDrawTest, UnlitRangesDrawThePlainPictureWithoutLights) {
  SetLights({PointLight(20.0f, -10.0f, 30.0f, 1.0f)});
  struct Row {
    const char* name;
    bool illuminated, receiveShadows, option4, option5;
  } rows[] = {{"neither illuminated nor receiving shadows", false, false, true, true},
              {"options 4 and 5 off", true, true, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    set_->calls.clear();
    // The settings stay on the renderer from row to row; each row sets both, so the rows' order
    // does not matter.
    renderer_->Settings().lighting = row.option4;
    renderer_->Settings().shadows = row.option5;
    Draw({QuadAt(material_, LitProperties(row.illuminated, row.receiveShadows))});
    ASSERT_EQ(set_->calls.size(), 1u);
    EXPECT_EQ(set_->calls[0].range, lumo::LightRange(0, -1));
    // With no lights applied, pixel (20, 33) shows the plain white picture.
    EXPECT_TRUE(NearPixel(Result()[33 * kLitSide + 20], RGBA8{255, 255, 255, 255}));
  }
}

TEST_F(LitListDrawTest, FiveLightsOnAFourLightProgramAccumulateOneExtraPass) {
  const std::vector<std::shared_ptr<lumo::LightData>> lights = {
      PointLight(20, -10, 30, 0.2f), PointLight(-25, 15, 40, 0.2f), PointLight(0, 0, 20, 0.15f),
      PointLight(30, 30, 25, 0.2f), PointLight(-10, -30, 35, 0.2f)};
  SetLights(lights);
  // Five intensities sum to 0.95, so even the brightest point stays below the clamp in LitByHand
  // and any error in how the passes add up shows in the pixels.
  set_->capacity = 4;
  Draw({QuadAt(material_, LitProperties(true, false))});
  ASSERT_EQ(set_->calls.size(), 2u);
  EXPECT_EQ(set_->calls[0].range, lumo::LightRange(0, 3));
  // The first pass writes into a cleared target without a mask; the extra pass uses the normal
  // blend mode with a mask set.
  EXPECT_EQ(set_->calls[0].blendMode, LumoBlendProgramSet::kIntoClearedTarget);
  EXPECT_FALSE(set_->calls[0].mask);
  EXPECT_FALSE(set_->calls[0].multisample);
  EXPECT_EQ(set_->calls[1].range, lumo::LightRange(4, 4));
  EXPECT_EQ(set_->calls[1].blendMode, LumoBlendProgramSet::kNormal);
  EXPECT_TRUE(set_->calls[1].mask);
  const std::vector<RGBA8> pixels = Result();
  for (const auto& [x, y] : {std::pair{12, 20}, std::pair{32, 32}, std::pair{52, 44}}) {
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
    const uint8_t v = ToByte(LitByHand(*camera_, lights, x, y));
    // Two 8-bit roundings: the accumulation and the main draw.
    EXPECT_TRUE(NearPixel(pixels[static_cast<size_t>(y * kLitSide + x)], RGBA8{v, v, v, 255}, 4))
        << int(pixels[static_cast<size_t>(y * kLitSide + x)][0]) << " vs " << int(v);
  }
}

// Lists sharing a material are one draw; another material starts a group.
TEST_F(LitListDrawTest, ListsOfOneMaterialAreDrawnTogether) {
  auto other = std::make_shared<BlendMaterial>(lumo::MaterialKind_Solid, 64, 64, 0);
  const auto properties = LitProperties(false, false);
  // The first two quads share material_ and are sent as one call of 12 vertices; the third
  // material starts a second call of 6.
  Draw({QuadAt(material_, properties), QuadAt(material_, properties, 1.0f), QuadAt(other, properties, 2.0f)});
  ASSERT_EQ(set_->calls.size(), 2u);
  EXPECT_EQ(set_->calls[0].vertexCount, 12);
  EXPECT_EQ(set_->calls[1].vertexCount, 6);
}

TEST_F(LitListDrawTest, CancelledBeforeTheDrawDrawsNothing) {
  // Aborting from the first check means no lit call is made; the value is put back to -1 right
  // away so the rest of the test and TearDown run normally.
  renderer_->abortFrom = 0;
  Draw({QuadAt(material_, LitProperties(true, false))});
  renderer_->abortFrom = -1;
  EXPECT_TRUE(set_->calls.empty());
}

// A stored depth nearer than the layer on the left half hides that half.
TEST_F(LitListDrawTest, ActiveDepthTestSeededFromAStoredDepthHidesThePartBehind) {
  // Stored depth 0 on the left half is nearer than the quad, so under GL_LEQUAL the quad fails
  // there and (10, 20) stays transparent, while depth 1 on the right lets (50, 20) show white.
  std::vector<float> depths(kLitSide * kLitSide, 1.0f);
  for (int y = 0; y < kLitSide; ++y)
    for (int x = 0; x < kLitSide / 2; ++x) depths[static_cast<size_t>(y * kLitSide + x)] = 0.0f;
  auto source = std::make_shared<lumo::DepthMapCacheItem>();
  source->depthTexture = pendrel::test::depth::DepthTextureOf(depths, kLitSide, kLitSide);
  lumo::ScopedCacheRegistration registration(renderer_.get());
  std::shared_ptr<lumo::DepthTest> test;
  lumo::CreateDepthTestWithBuffers(registration, test, nullptr, camera_, GL_LEQUAL);
  test->SetDepthSource(source);
  Draw({QuadAt(material_, LitProperties(false, false))}, test);
  const std::vector<RGBA8> pixels = Result();
  EXPECT_TRUE(NearPixel(pixels[20 * kLitSide + 10], RGBA8{0, 0, 0, 0}));
  EXPECT_TRUE(NearPixel(pixels[20 * kLitSide + 50], RGBA8{255, 255, 255, 255}));
  // The draw must switch depth testing off again after using it.
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

// A nested composition rendered mid-draw applies its own motion blur and
// fog; the draw puts the renderer's back.
class NestedCompositionMaterial : public BlendMaterial {
 public:
  NestedCompositionMaterial() : BlendMaterial(lumo::MaterialKind_Composition, 64, 64, 0) {}
  // Changes the renderer's motion blur and fog while the outer draw is still running, to check
  // that the draw restores them.
  int32_t RenderLayerTexture(const CanvasPtr&, int32_t, const lumo::TriangleListVector&, int32_t, int32_t,
                             const std::shared_ptr<lumo::Camera>&, lumo::Renderer& renderer, int32_t, int32_t,
                             int32_t, float, const lumo::LayerGroupRecords&, lumo::RenderLookupTables&,
                             int32_t) override {
    ++renders;
    lumo::MotionBlurRenderer own;
    own.enabled = true;
    own.shutterAngle = 99;
    renderer.SetMotionBlurRenderer(own);
    lumo::Fog fog;
    fog.enabled = true;
    fog.farDistance = 7.0f;
    renderer.SetFog(fog);
    return 0;
  }
  int renders = 0;
};

TEST_F(LitListDrawTest, NestedCompositionDrawnMidDrawLeavesMotionBlurAndFog) {
  auto nested = std::make_shared<NestedCompositionMaterial>();
  pendrel::test::PolygonArgs args;
  args.material = nested;
  args.motionBlur = false;
  auto list = pendrel::test::MakePolygonList(args);
  // The list is a polygon list, so the recording set must also serve the renderer's polygon
  // programs.
  renderer_->SetPolygonBlendPrograms(set_);
  lumo::Fog fog;
  fog.farDistance = 3.0f;
  renderer_->SetFog(fog);
  // These values (shutter 12, fog disabled with far 3) must come back after the draw, replacing
  // the nested 99, enabled and 7.
  renderer_->MotionBlur()->shutterAngle = 12;
  Draw({list});
  EXPECT_EQ(nested->renders, 1);
  EXPECT_EQ(renderer_->MotionBlur()->shutterAngle, 12);
  EXPECT_FALSE(renderer_->MotionBlur()->enabled);
  EXPECT_FALSE(renderer_->FogRef()->enabled);
  EXPECT_EQ(renderer_->FogRef()->farDistance, 3.0f);
}

TEST(LitLightPasses, LightCountClassesAndSplits) {
  // Counts up to 0 give class 0, counts 1 to 3 give themselves, 4 also gives 3, 5–8 give 4, 9–12
  // give 5, and 13 and above give 6.
  const std::pair<int64_t, int32_t> classes[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 4},
                                                 {8, 4},  {9, 5}, {12, 5}, {13, 6}, {100, 6}};
  for (const auto& [count, expected] : classes) EXPECT_EQ(lumo::LayerRunLightClass(count), expected) << count;

  const LumoBlendProgramSet set;
  struct Row {
    // passes counts the passes after the first: 3 lights on 4 per pass give one range and 0, while
    // 9 give three ranges and 2.
    int32_t lights, perPass, passes;
    std::vector<lumo::LightRange> ranges;
  } rows[] = {{0, 4, 0, {}},
              {3, 4, 0, {{0, 2}}},
              {5, 4, 1, {{0, 3}, {4, 4}}},
              {8, 4, 1, {{0, 3}, {4, 7}}},
              {9, 4, 2, {{0, 3}, {4, 7}, {8, 8}}},
              // A capacity below 1 takes one light a pass.
              {3, 0, 2, {{0, 0}, {1, 1}, {2, 2}}},
              {2, -5, 1, {{0, 0}, {1, 1}}}};
  for (const Row& row : rows) {
    std::vector<lumo::LightRange> ranges;
    EXPECT_EQ(set.SplitLightPasses(row.lights, row.perPass, ranges), row.passes) << row.lights << " " << row.perPass;
    EXPECT_EQ(ranges, row.ranges);
  }
  // Class 6 selects 4, and class 2 selects itself.
  EXPECT_EQ(set.SelectLitProgram(6, 0), 4);
  EXPECT_EQ(set.SelectLitProgram(2, 0), 2);
}

}  // namespace
