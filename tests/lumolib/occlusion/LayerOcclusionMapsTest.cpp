/*
 * Checks how RenderLayerDepthMaps fills an AmbientOcclusionMapCache with grey maps for a camera
 * looking down at a floor that meets a wall. The fixture makes the floor a receiver that does not
 * cast and the wall a caster that does not receive, then binds the renderer's surface. Each test
 * runs layer groups through Run and reads maps back through MapOf and MeanAround. Besides map
 * contents, the tests check that the GL state, the canvas cache flag, motion blur and fog are as
 * they were before the call, also after an abort or a throw, and which layer kinds count as
 * receivers.
 */
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/depth/DepthMapCacheItem.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/occlusion/LayerOcclusionMaps.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPass.h"
#include "modules/lumo/lumolib/occlusion/PositionNormalPassSet.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Fog.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "tests/lumolib/occlusion/OcclusionFixtures.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

namespace lumo = kavo::lumo::lib;
using pendrel::test::RGBA8;

// Side in pixels of the renderer's surface, of the camera's image and of each occlusion map read
// back; MapOf and MeanAround index maps with it.
constexpr int kMapSide = 32;
// π/2 radians; the floor is turned by it about x.
constexpr float kHalfTurn = 1.5707963f;

// A floor at y = -50 (z from 100 to -100) meeting a wall at z = -100.
lumo::Matrix4 MapsFloorPlacement() {
  // Turning by -π/2 about x sends layer +y to world -z, so the quad's 200 units of y run from z =
  // 100, where its corner is moved, to z = -100, the wall's plane.
  lumo::Matrix4 m;
  m.Translate(-100, -50, 100);
  m.RotateX(-kHalfTurn);
  return m;
}

// The wall keeps the quad's +z facing and only moves, spanning x -100..100 and y -50..150 at z =
// -100, so its bottom edge meets the floor's far edge at the crease.
lumo::Matrix4 MapsWallPlacement() { return pendrel::test::Translation(-100, -50, -100); }

// A flat caster whose picture is rendered for the pass; it aborts the
// render at its `abortAt`-th picture.
class MapsRenderedCaster : public pendrel::test::TestMaterial {
 public:
  explicit MapsRenderedCaster(int abortAt) : TestMaterial(lumo::MaterialKind_Solid, 200, 200), abortAt_(abortAt) {}
  int32_t RenderLayerTexture(const std::shared_ptr<lumo::Canvas>&, int32_t, const lumo::TriangleListVector&, int32_t,
                             int32_t, const std::shared_ptr<lumo::Camera>&, lumo::Renderer& renderer, int32_t, int32_t,
                             int32_t, float, const lumo::LayerGroupRecords&, lumo::RenderLookupTables&,
                             int32_t) override {
    // The count goes up before the compare, so abortAt 2 aborts on the second picture; nothing is
    // drawn either way.
    if (++renders == abortAt_) renderer.SetRenderAborted(true);
    return 0;
  }
  int renders = 0;

 private:
  int abortAt_;
};

// A nested composition: its render sets the renderer's motion blur up for
// itself (in place, as applying its render settings does) and its fog, then
// fails when asked to.
class MapsNestedComposition : public pendrel::test::TestMaterial {
 public:
  MapsNestedComposition(bool fails, std::shared_ptr<lumo::Camera> camera)
      : TestMaterial(lumo::MaterialKind_Composition, 200, 200), fails_(fails), camera_(std::move(camera)) {}
  int32_t RenderLayerTexture(const std::shared_ptr<lumo::Canvas>&, int32_t, const lumo::TriangleListVector&, int32_t,
                             int32_t, const std::shared_ptr<lumo::Camera>&, lumo::Renderer& renderer, int32_t, int32_t,
                             int32_t, float, const lumo::LayerGroupRecords&, lumo::RenderLookupTables&,
                             int32_t) override {
    ++renders;
    // The record is changed through the renderer's pointer, so these changes reach the renderer
    // itself, and the test checks that the caller puts the earlier settings back.
    lumo::MotionBlurRenderer& blur = *renderer.MotionBlur();
    blur.enabled = true;
    blur.adaptive = true;
    blur.shutterAngle = 180;
    blur.maxSamples = 9;
    // Replaces the sample list, which the test compares afterwards with the list set before the
    // run.
    blur.SetSamples({lumo::MotionBlurCameraSample::Create(camera_, 7)});
    lumo::Fog fog;
    fog.enabled = true;
    fog.density = 0.5f;
    renderer.SetFog(fog);
    // Throws only after both changes are made, so the restore has to happen on the exception path
    // too.
    if (fails_) throw std::runtime_error("nested composition failed");
    return 0;
  }
  int renders = 0;

 private:
  bool fails_;
  std::shared_ptr<lumo::Camera> camera_;
};

// A flat-layer pass whose shaders do not compile.
class MapsBrokenPass : public lumo::PositionNormalPass {
 public:
  void GetExtraUniformLocations(uint32_t) override {}
  std::string VertexMainEnd() const override { return ""; }
  std::string VertexVaryings() const override { return ""; }
  std::string VertexAttributes() const override { return ""; }
  std::string FragmentMainBody() const override { return ""; }
  std::string FragmentDeclarations() const override { return ""; }
  std::string VertexUniforms() const override { return ""; }
  // The only non-empty piece is a line that is not valid GLSL, so building this pass's program
  // fails.
  std::string VertexMainBegin() const override { return "this is not a statement;\n"; }
  std::string VertexAfterPosition() const override { return ""; }
  void BindExtraAttributes(uint32_t) override {}
};

// Fixture with a GL renderer kMapSide across, a camera at (0, 150, 350) looking toward (0, -30,
// -60) so that the floor and the crease are in view, and the floor and wall lists.
class LayerOcclusionMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts each test from a known GL state; TearDown does the same, so one test's leftovers do
    // not reach the next.
    pendrel::test::ResetGLState();
    renderer_ = pendrel::test::MakeRendererWithGL(1000, kMapSide);
    camera_ = pendrel::test::MakeCamera(
        pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 150, 350}, {0, -30, -60})), kMapSide, kMapSide);
    floor_ = pendrel::test::OcclusionList(pendrel::test::OcclusionMaterial(lumo::MaterialKind_Solid, 200, 200),
                                          MapsFloorPlacement(), 200, 200, false, true, L"floor");
    // Only the floor receives, so these settings shape its map: 10 samples within 60 units and a
    // blur radius of 0.
    lumo::AmbientOcclusionSettings& ao = floor_->ExtraData()->ambientOcclusion;
    ao.samples = 10;
    ao.sampleRadius = 60;
    ao.intensity = 1.0f;
    ao.depthScale = 0.01f;
    ao.blurRadius = 0;
    wall_ = pendrel::test::OcclusionList(pendrel::test::OcclusionMaterial(lumo::MaterialKind_Solid, 200, 200),
                                         MapsWallPlacement(), 200, 200, true, false, L"wall");
    // Bound here because ExpectRestingState expects this surface's frame buffer to be the bound
    // one once a run returns.
    renderer_->Surface()->Bind();
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  void Run(const std::vector<lumo::OcclusionLayerGroup>& groups, int32_t quality = 2,
           lumo::PositionNormalPassSet* passes = nullptr) {
    // A null passes means the renderer's own pass set; maps_ keeps what earlier runs stored until
    // a test clears it.
    lumo::RenderLayerDepthMaps(passes ? *passes : *renderer_->PositionNormalPasses(), *renderer_, camera_,
                               composition_, groups, quality, maps_);
  }
  // The resting state every pass returns to.
  void ExpectRestingState() {
    // Starts at -1 so a query that writes nothing fails the check.
    GLint value = -1;
    // After a run, draw buffer 1 is off, no program is bound, depth and alpha tests are off, and
    // only colour attachment 0 holds the surface's back canvas, again kMapSide wide.
    glGetIntegerv(GL_DRAW_BUFFER1, &value);
    EXPECT_EQ(value, GL_NONE);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    const lumo::CanvasSurface& surface = *renderer_->Surface();
    EXPECT_EQ(pendrel::test::FramebufferBinding(), surface.FrameBuffer()->Name());
    EXPECT_EQ(pendrel::test::AttachedName(surface.FrameBuffer()->Name(), GL_COLOR_ATTACHMENT1), 0u);
    EXPECT_EQ(pendrel::test::AttachedName(surface.FrameBuffer()->Name(), GL_DEPTH_ATTACHMENT), 0u);
    EXPECT_EQ(pendrel::test::AttachedName(surface.FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0),
              surface.BackCanvas()->TextureName());
    EXPECT_EQ(surface.BackCanvas()->Width(), static_cast<uint32_t>(kMapSide));
  }
  // Grey values of `list`'s map, row 0 first.
  std::vector<int> MapOf(const std::shared_ptr<lumo::TriangleList>& list) {
    // Returns empty when the key has no map, so a caller can compare without checking first.
    const auto map = maps_.FindMap(lumo::DepthMapKey(*list));
    if (!map) return {};
    std::vector<int> grey;
    // Only the red byte is kept and stands for the grey of the pixel; row 0 is the first row GL
    // returns, the bottom one.
    for (const RGBA8& p : pendrel::test::ReadTextureRGBA8(map->TextureName(), kMapSide, kMapSide))
      grey.push_back(p[0]);
    return grey;
  }
  // Mean grey of the map around the pixel that shows world point p.
  double MeanAround(const std::vector<int>& grey, const lumo::Point3& p) const {
    lumo::Matrix4 m = camera_->ProjectionMatrix();
    m *= camera_->ViewMatrix();
    // Projection times view takes p to normalised device coordinates in [-1, 1].
    const lumo::Point3 ndc = m.TransformPoint(p);
    // Maps [-1, 1] onto columns and rows 0..31: ndc.x = 0 gives (0 + 1) / 2 * 32 = column 16, and
    // ndc.x = -1 gives column 0.
    const int cx = static_cast<int>((ndc.x + 1) / 2 * kMapSide), cy = static_cast<int>((ndc.y + 1) / 2 * kMapSide);
    double sum = 0;
    int n = 0;
    for (int y = cy - 1; y <= cy + 1; ++y) {
      for (int x = cx - 1; x <= cx + 1; ++x) {
        // Neighbours outside the map are skipped, so a centre on the edge averages fewer pixels.
        if (x < 0 || y < 0 || x >= kMapSide || y >= kMapSide) continue;
        sum += grey[static_cast<size_t>(y * kMapSide + x)];
        ++n;
      }
    }
    // Returns -1 when the whole 3 x 3 block lies outside the map.
    return n ? sum / n : -1;
  }

  std::shared_ptr<lumo::Renderer> renderer_;
  std::shared_ptr<lumo::Camera> camera_;
  // Passed to every run as the composition, at the surface's size.
  pendrel::test::TestMaterial composition_{lumo::MaterialKind_Composition, kMapSide, kMapSide};
  lumo::AmbientOcclusionMapCache maps_;
  std::shared_ptr<lumo::TriangleList> floor_;
  std::shared_ptr<lumo::TriangleList> wall_;
};

TEST_F(LayerOcclusionMaps, FloorDarkensTowardTheCreaseAndNonCastersStayOut) {
  // A receiving post on the floor that does not cast: it has a map of its
  // own and leaves the floor's as it is without the post.
  auto post = pendrel::test::OcclusionList(pendrel::test::OcclusionMaterial(lumo::MaterialKind_Image, 30, 60),
                                           pendrel::test::Translation(-15, -50, 30), 30, 60, false, true, L"post");
  // Enabled first, to check that the run leaves the flag as it found it.
  renderer_->GetCanvasCache()->SetEnabled(true);
  Run({{floor_, wall_, post}});
  ExpectRestingState();
  EXPECT_TRUE(renderer_->GetCanvasCache()->IsEnabled());
  // The floor and the post receive; the wall only casts, so it gets no map.
  EXPECT_EQ(maps_.MapCount(), 2u);
  EXPECT_FALSE(maps_.FindMap(lumo::DepthMapKey(*wall_)));
  EXPECT_TRUE(maps_.FindMap(lumo::DepthMapKey(*post)));
  const std::vector<int> floorMap = MapOf(floor_);
  ASSERT_EQ(floorMap.size(), static_cast<size_t>(kMapSide * kMapSide));
  // Three floor points at x = 60, lying 10, 60 and 180 units in front of the wall; grey must rise
  // along them, with a gap of at least 15 levels between the crease and the far point, and the far
  // point at 250 or more.
  const double nearCrease = MeanAround(floorMap, {60, -50, -90});
  const double middle = MeanAround(floorMap, {60, -50, -40});
  const double far = MeanAround(floorMap, {60, -50, 80});
  EXPECT_LT(nearCrease, middle);
  EXPECT_LE(middle, far);
  EXPECT_LT(nearCrease, far - 15.0);
  EXPECT_GE(far, 250.0);

  // Cleared so that the next run draws the floor map anew instead of finding the stored one.
  maps_.Clear();
  Run({{floor_, wall_}});
  // The map is identical to the run with the post, since a post that does not cast does not darken
  // the floor.
  EXPECT_EQ(MapOf(floor_), floorMap);
  // Casting, the post does show in the floor's map.
  maps_.Clear();
  post->ExtraData()->ambientOcclusion.cast = true;
  Run({{floor_, wall_, post}});
  EXPECT_NE(MapOf(floor_), floorMap);
}

TEST_F(LayerOcclusionMaps, AKeyIsDrawnOnceAndQualityThreeResolves) {
  // A piece of the floor shares its key.
  auto piece = lumo::MakeTriangleListPiece(*floor_, floor_->Geometry(), {});
  // Disabled this time, to check that a run leaves a disabled cache disabled.
  renderer_->GetCanvasCache()->SetEnabled(false);
  // The piece in the second group has the floor's key, so only one map is made, and at quality 3
  // it still reads back at kMapSide with a darker crease.
  Run({{floor_, wall_}, {piece}}, 3);
  ExpectRestingState();
  EXPECT_FALSE(renderer_->GetCanvasCache()->IsEnabled());
  EXPECT_EQ(maps_.MapCount(), 1u);
  const auto first = maps_.FindMap(lumo::DepthMapKey(*floor_));
  const std::vector<int> floorMap = MapOf(floor_);
  EXPECT_LT(MeanAround(floorMap, {60, -50, -90}), MeanAround(floorMap, {60, -50, 80}) - 15.0);
  Run({{piece, wall_}});
  // The same map object comes back, so a key already in maps_ is not redrawn in a later run.
  EXPECT_EQ(maps_.FindMap(lumo::DepthMapKey(*floor_)), first);
}

TEST_F(LayerOcclusionMaps, AbortAfterTheFirstMapKeepsIt) {
  auto caster = std::make_shared<MapsRenderedCaster>(2);
  auto rendered = pendrel::test::OcclusionList(caster, MapsWallPlacement(), 200, 200, true, false, L"rendered");
  auto second = pendrel::test::OcclusionList(pendrel::test::OcclusionMaterial(lumo::MaterialKind_Solid, 200, 200),
                                             MapsWallPlacement(), 200, 200, false, true, L"second");
  renderer_->GetCanvasCache()->SetEnabled(true);
  // `rendered` casts in both groups: its first picture serves the floor's map, and its second, for
  // `second`'s map, sets the abort.
  Run({{floor_, rendered}, {second, rendered}});
  EXPECT_EQ(caster->renders, 2);
  EXPECT_TRUE(maps_.FindMap(lumo::DepthMapKey(*floor_)));
  // The map cut short by the abort is not stored, while the map finished before it stays.
  EXPECT_FALSE(maps_.FindMap(lumo::DepthMapKey(*second)));
  EXPECT_TRUE(renderer_->GetCanvasCache()->IsEnabled());
  ExpectRestingState();
}

// A variant that fails to compile: the targets are detached, one draw
// buffer is on and the canvas cache is back before the error leaves.
TEST_F(LayerOcclusionMaps, FailedVariantLeavesTheRestingState) {
  const auto& real = *renderer_->PositionNormalPasses();
  // The real text box and model passes are kept, with the broken pass as the default pass.
  lumo::PositionNormalPassSet broken(real.TextBoxPass(), std::make_shared<MapsBrokenPass>(), real.Model3DPass(), 1.0f,
                                     0.85f);
  renderer_->GetCanvasCache()->SetEnabled(true);
  EXPECT_ANY_THROW(Run({{floor_, wall_}}, 2, &broken));
  renderer_->ShaderStateRef()->Release();
  EXPECT_TRUE(renderer_->GetCanvasCache()->IsEnabled());
  // No map is stored from a run whose variant failed.
  EXPECT_EQ(maps_.MapCount(), 0u);
  ExpectRestingState();
}

// Whether its render ends or throws, a nested composition caster leaves the
// renderer's motion-blur record (settings and the very samples) and fog as
// they were before it.
TEST_F(LayerOcclusionMaps, NestedCompositionLeavesMotionBlurAndFogAsTheyWere) {
  // A motion-blur record unlike anything the nested caster writes; enabled and adaptive are left
  // at their defaults, and the checks want them false after the run.
  lumo::MotionBlurRenderer before;
  before.shutterAngle = 40;
  before.shutterPhase = -10;
  before.maxSamples = 3;
  const lumo::MotionBlurSampleList samples{lumo::MotionBlurCameraSample::Create(camera_, 0),
                                           lumo::MotionBlurCameraSample::Create(camera_, 20)};
  before.samples = samples;
  lumo::Fog fog;
  // Fog with only its distances set; the caster switches it on at density 0.5, and the run must
  // leave it off at density 0 with far distance 900.
  fog.nearDistance = 10.0f;
  fog.farDistance = 900.0f;
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "nested render fails" : "nested render ends");
    // Both are set again on each pass of the loop, so the failing case starts from the same record
    // and not from what the first case left.
    renderer_->SetMotionBlurRenderer(before);
    renderer_->SetFog(fog);
    auto nested = std::make_shared<MapsNestedComposition>(fails, camera_);
    auto list = pendrel::test::OcclusionList(nested, MapsWallPlacement(), 200, 200, true, false, L"nested");
    maps_.Clear();
    if (fails) {
      EXPECT_THROW(Run({{floor_, list}}), std::runtime_error);
    } else {
      Run({{floor_, list}});
    }
    EXPECT_EQ(nested->renders, 1);
    // Nothing is stored on failure; otherwise only the floor's map is stored, since the nested
    // list casts but does not receive.
    EXPECT_EQ(maps_.MapCount(), fails ? 0u : 1u);
    const lumo::MotionBlurRenderer& after = *renderer_->MotionBlur();
    EXPECT_FALSE(after.enabled);
    EXPECT_FALSE(after.adaptive);
    EXPECT_EQ(after.shutterAngle, 40);
    EXPECT_EQ(after.shutterPhase, -10);
    EXPECT_EQ(after.maxSamples, 3);
    // The samples must equal the very list set before the run, which the caster had replaced with
    // its own.
    EXPECT_EQ(after.samples, samples);
    const lumo::Fog& fogAfter = *renderer_->FogRef();
    EXPECT_FALSE(fogAfter.enabled);
    EXPECT_EQ(fogAfter.density, 0.0f);
    EXPECT_EQ(fogAfter.farDistance, 900.0f);
    ExpectRestingState();
  }
}

TEST(LayerOcclusionReceivers, KindTypeAndFlagSelectTheReceivers) {
  // Each case gives a material kind, a list type, the receive flag and whether the list must count
  // as a receiver.
  struct Case {
    int32_t kind, type;
    bool receive, expected;
  };
  // Five kinds receive with type 1 and the flag on; Solid stops receiving with type 0 or with the
  // flag off; the last five kinds never receive in these cases, even with both set.
  const Case cases[] = {
      {lumo::MaterialKind_Composition, 1, true, true}, {lumo::MaterialKind_Image, 1, true, true},
      {lumo::MaterialKind_Solid, 1, true, true},       {lumo::MaterialKind_TextBox, 1, true, true},
      {lumo::MaterialKind_Video, 1, true, true},       {lumo::MaterialKind_Solid, 0, true, false},
      {lumo::MaterialKind_Solid, 1, false, false},     {lumo::MaterialKind_Effect3DLayer, 1, true, false},
      {lumo::MaterialKind_Model3D, 1, true, false},    {lumo::MaterialKind_Grade, 1, true, false},
      {lumo::MaterialKind_DefaultParticle, 1, true, false}, {lumo::MaterialKind_WorldGrid, 1, true, false},
  };
  for (const Case& c : cases) {
    auto material = std::make_shared<pendrel::test::TestMaterial>(c.kind, 10, 10);
    auto list = pendrel::test::OcclusionList(material, lumo::Matrix4(), 10, 10, false, c.receive, L"l", c.type);
    EXPECT_EQ(lumo::ReceivesAmbientOcclusion(*list), c.expected) << "kind " << c.kind << " type " << c.type;
  }
}

}  // namespace
