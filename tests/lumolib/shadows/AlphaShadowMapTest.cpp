/*
 * Unit tests for the light-side geometry of an alpha shadow map: where its texture matrix sends
 * points, how it picks a colour channel, how it carries its receiver plane into the light's eye
 * space, how the six cube-face cameras cover every direction, and which receiver materials get a
 * depth texture. Cameras come from CreateLightFrustums and are handed to an AlphaShadowMap. Its
 * accessors are then checked against values recomputed here with plain matrix maths. Only the last
 * test gives the map a resource pool and textures; the others pass null, and none calls a render
 * step.
 */
#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
using lumo::AlphaShadowMap;
using lumo::Matrix4;
using lumo::Point3;
using lumo::Vector3;
using pendrel::test::InverseOf;
using pendrel::test::LookAtEye;
using pendrel::test::MakeCamera;
using pendrel::test::Mode;
using pendrel::test::TestMaterial;

// x, y, z, w of m x (p, 1), no divide.
std::array<float, 4> ApplyNoDivide(const Matrix4& m, const Point3& p) {
  // Returns the homogeneous result before any perspective divide. Callers can then check that w >
  // 0 before dividing themselves; dividing blindly by a negative w would flip the signs of x and
  // y.
  std::array<float, 4> r{};
  for (int row = 0; row < 4; ++row) r[row] = m(row, 0) * p.x + m(row, 1) * p.y + m(row, 2) * p.z + m(row, 3);
  return r;
}

float VectorLength(const Vector3& v) { return std::sqrt(lumo::vec::Dot(v, v)); }

// Gets the camera's look direction in world space. The eye matrix carries eye-space points to
// world, as the first test uses it, and eye space looks down -z. Subtracting the mapped origin
// removes the translation, so with no scale the result has length 1, which the cube-face test
// relies on when it rounds the components.
Vector3 FaceForward(const lumo::Camera& camera) {
  const Matrix4& eye = camera.FrustumRef().EyeMatrix();
  const Point3 a = eye.TransformPoint(Point3{0, 0, 0});
  const Point3 b = eye.TransformPoint(Point3{0, 0, -1});
  return {b.x - a.x, b.y - a.y, b.z - a.z};
}

// Builds a receiver quad carrying the given material, so the depth-texture test can vary only the
// material's kind; the other arguments stay fixed.
std::shared_ptr<lumo::TriangleList> ShadowReceiver(const std::shared_ptr<lumo::AbstractMaterial>& material) {
  lumo::TriangleListOptionBytes options;
  return lumo::CreateQuadTriangleList(nullptr, 3, Matrix4(), Matrix4(), {}, 0.0f, Mode(1, 1.0f, 0.0f), material,
                                      zytl::ZyID(), L"receiver", L"second", nullptr, 1, options, zytl::ZyID(), 1, 2,
                                      1, nullptr);
}

TEST(AlphaShadowMap, APointOnTheLightAxisLandsInTheMiddleOfTheMapFromAnyDrawingCamera) {
  // Lights at layer-sized distances, looking at different targets; drawing
  // cameras anywhere: the texture matrix takes the drawing camera's eye
  // space back to world and through the light.
  const std::vector<std::pair<Point3, Point3>> lights = {
      {{0, 0, 1000}, {0, 0, 0}}, {{960, 540, -2000}, {960, 540, 0}}, {{-300, 800, 150}, {40, -20, 10}}};
  const std::vector<Matrix4> drawing = {Matrix4(), InverseOf(LookAtEye({0, 0, 2666}, {0, 0, 0})),
                                        InverseOf(LookAtEye({1500, -700, 900}, {960, 540, 0}))};
  for (const auto& [position, target] : lights) {
    // LookAtEye gives the light's eye-to-world placement, so its inverse is the view matrix that
    // CreateLightFrustums takes.
    const Matrix4 lightView = InverseOf(LookAtEye(position, target));
    const auto camera = lumo::CreateLightFrustums(lightView, 512, 256, lumo::kLightAxisFrustum, 1.2f);
    AlphaShadowMap map(L"r", nullptr, {}, camera, nullptr, nullptr, 0, 6, nullptr);
    const Matrix4 lightEye = camera->FrustumRef().EyeMatrix();
    for (float depth : {5.0f, 400.0f, 3000.0f}) {
      // A world point on the light's axis: eye-space (0, 0, -depth) carried to world. Depths from
      // 5 to 3000 cover near and far points for the depth check.
      const Point3 world = lightEye.TransformPoint(Point3{0, 0, -depth});
      for (const Matrix4& view : drawing) {
        const Point3 inView = view.TransformPoint(world);
        // TextureMatrix(view) must undo the drawing view first, so a point given in that view's
        // eye space must land the same whatever the view; the identity view takes world points
        // directly.
        const std::array<float, 4> t = ApplyNoDivide(map.TextureMatrix(view), inView);
        // w must be positive for the divide to keep x and y on the right side. A point on the axis
        // must project to the texel centre (0.5, 0.5), with its depth inside (0, 1).
        ASSERT_GT(t[3], 0.0f);
        EXPECT_NEAR(t[0] / t[3], 0.5f, 1e-4f) << depth;
        EXPECT_NEAR(t[1] / t[3], 0.5f, 1e-4f) << depth;
        EXPECT_GT(t[2] / t[3], 0.0f);
        EXPECT_LT(t[2] / t[3], 1.0f);
      }
    }
  }
}

TEST(AlphaShadowMap, ASingularMatrixCountsAsTheIdentity) {
  const auto camera =
      lumo::CreateLightFrustums(InverseOf(LookAtEye({100, 200, 900}, {0, 0, 0})), 64, 64, lumo::kLightAxisFrustum, 1.0f);
  AlphaShadowMap map(L"r", nullptr, {}, camera, nullptr, nullptr, 0, 6, nullptr);
  Matrix4 singular;
  // Zeroing one diagonal entry of the identity makes the matrix non-invertible; TextureMatrix must
  // then give the same result as for the identity view.
  singular(0, 0) = 0.0f;
  Matrix4 bias;
  // This bias takes clip coordinates -1..1 to texture coordinates 0..1 (x ↦ 0.5x + 0.5), which is
  // why the light axis lands on 0.5 in the first test.
  bias.Translate(0.5f, 0.5f, 0.5f);
  bias.Scale(0.5f, 0.5f, 0.5f);
  // With an identity drawing view the texture matrix is just bias × light projection × light view,
  // so both calls below must equal it exactly.
  const Matrix4 expected = bias * camera->ProjectionMatrix() * camera->ViewMatrix();
  EXPECT_EQ(map.TextureMatrix(singular), expected);
  EXPECT_EQ(map.TextureMatrix(Matrix4()), expected);
}

TEST(AlphaShadowMap, ChannelMasks) {
  // Channels 0 to 3 select R, G, B or A alone, and 4 selects all four; 5, negative and large
  // values give an all-zero mask.
  const std::vector<std::tuple<int, std::array<float, 4>>> cases = {
      {0, {1, 0, 0, 0}}, {1, {0, 1, 0, 0}}, {2, {0, 0, 1, 0}}, {3, {0, 0, 0, 1}},
      {4, {1, 1, 1, 1}}, {5, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}, {1000, {0, 0, 0, 0}}};
  for (const auto& [channel, mask] : cases) {
    // Camera, textures and pool are null here, so the mask comes from the channel argument alone.
    AlphaShadowMap map(L"r", nullptr, {}, nullptr, nullptr, nullptr, channel, 0, nullptr);
    const kavo::project::KavoColor c = map.ChannelMask();
    EXPECT_EQ((std::array<float, 4>{c.R(), c.G(), c.B(), c.A()}), mask) << channel;
  }
}

TEST(AlphaShadowMap, ThePlaneIsKeptInTheLightsEyeSpace) {
  const Point3 light{300, -200, 1200};
  const auto camera = lumo::CreateLightFrustums(InverseOf(LookAtEye(light, {0, 0, 0})), 64, 64, 6, 1.0f);
  // A tilted receiver plane through (50, 60, 0).
  const Vector3 normal = lumo::vec::Normalised(Vector3{0.3f, -0.2f, 1.0f});
  // up is normal × x-axis, normalised, so it lies in the plane at right angles to the normal; the
  // cross product is non-zero because this normal is not along x.
  const Vector3 up = lumo::vec::Normalised(lumo::vec::Cross(normal, Vector3{1, 0, 0}));
  AlphaShadowMap map(L"r", nullptr, {{50, 60, 0}, normal, up}, camera, nullptr, nullptr, 0, 6, nullptr);
  const Matrix4& view = camera->ViewMatrix();
  // The map's plane origin is compared with world (50, 60, 0) taken through the light's view; only
  // x and z are checked.
  const Point3 origin = view.TransformPoint(Point3{50, 60, 0});
  EXPECT_NEAR(map.PlaneOrigin().x, origin.x, 1e-3f);
  EXPECT_NEAR(map.PlaneOrigin().z, origin.z, 1e-3f);
  // The light sits at the eye-space origin; its distance to the plane is
  // kept.
  EXPECT_NEAR(VectorLength(Vector3{map.LightPosition().x, map.LightPosition().y, map.LightPosition().z}), 0.0f,
              1e-3f);
  // Worked distance: |n · (light − (50, 60, 0))| with the light at (300, −200, 1200). The
  // eye-space plane must give the same value as |n · (0 − origin)|, because there the light is the
  // origin.
  const float worldDistance = std::fabs(lumo::vec::Dot(normal, Vector3{light.x - 50, light.y - 60, light.z}));
  const Vector3 n = lumo::vec::Normalised(map.PlaneNormal());
  const Point3& o = map.PlaneOrigin();
  EXPECT_NEAR(std::fabs(lumo::vec::Dot(n, Vector3{-o.x, -o.y, -o.z})), worldDistance, 1e-2f);
  // Two points of the plane stay on it.
  const Point3 other = view.TransformPoint(Point3{50 + 40 * up.x, 60 + 40 * up.y, 40 * up.z});
  // A second plane point 40 units along up must still satisfy n · (p − o) = 0 after the view
  // carries it to eye space.
  EXPECT_NEAR(lumo::vec::Dot(n, Vector3{other.x - o.x, other.y - o.y, other.z - o.z}), 0.0f, 1e-2f);
}

TEST(AlphaShadowMap, CubeFacesLookAlongTheSixAxesAndCoverEveryDirection) {
  const Point3 light{250, -130, 700};
  // The light's own orientation plays no part.
  const Matrix4 view = InverseOf(LookAtEye(light, {1000, 1000, 0}));
  std::vector<std::shared_ptr<lumo::Camera>> faces;
  std::set<std::tuple<int, int, int>> forwards;
  // Each index 0..5 builds one face camera from the same light view. The rounded forward vectors
  // go into a set, so six distinct axes show that no face repeats.
  for (int index = 0; index < 6; ++index) {
    faces.push_back(lumo::CreateLightFrustums(view, 256, 256, index, 3.0f));
    const Vector3 f = FaceForward(*faces.back());
    forwards.insert({static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
                     static_cast<int>(std::lround(f.z))});
    // Each face must stand at the light's position; x and z are compared.
    const Point3 at = faces.back()->FrustumRef().Position();
    EXPECT_NEAR(at.x, light.x, 1e-2f);
    EXPECT_NEAR(at.z, light.z, 1e-2f);
  }
  const std::set<std::tuple<int, int, int>> axes = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                                    {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  EXPECT_EQ(forwards, axes);
  // Face 0 keeps the unturned eye direction, -z.
  EXPECT_EQ(FaceForward(*faces[0]).z, -1.0f) << "face 0 is not turned";

  // Any direction from the light lands inside some face's clip volume.
  std::mt19937 random(7);
  // Seed 7 keeps the samples the same on every run. Normalising three independent Gaussians
  // spreads directions evenly over the sphere, and near-zero vectors are dropped before the
  // divide.
  std::normal_distribution<float> gauss;
  for (int k = 0; k < 2000; ++k) {
    Vector3 d{gauss(random), gauss(random), gauss(random)};
    if (VectorLength(d) < 1e-3f) continue;
    d = lumo::vec::Normalised(d);
    const Point3 p{light.x + 900 * d.x, light.y + 900 * d.y, light.z + 900 * d.z};
    bool inside = false;
    for (const auto& face : faces) {
      // A point is inside a face's clip volume when w > 0 and |x| and |y| are at most w. The
      // 1.0001 factor lets points on the shared edge of two faces count. z is not checked.
      const std::array<float, 4> c = ApplyNoDivide(face->FrustumRef().ClipMatrix(), p);
      if (c[3] > 0 && std::fabs(c[0]) <= c[3] * 1.0001f && std::fabs(c[1]) <= c[3] * 1.0001f) inside = true;
    }
    ASSERT_TRUE(inside) << d.x << " " << d.y << " " << d.z;
  }
  // Face indices outside the accepted range throw std::out_of_range; both 7 and -1 do.
  EXPECT_THROW(lumo::CreateLightFrustums(view, 64, 64, 7, 1.0f), std::out_of_range);
  EXPECT_THROW(lumo::CreateLightFrustums(view, 64, 64, -1, 1.0f), std::out_of_range);
  // A singular view: the faces stand at the origin.
  Matrix4 singular;
  // Zeroing entry (2, 2) of the identity is enough to make the view non-invertible.
  singular(2, 2) = 0.0f;
  EXPECT_NEAR(lumo::CreateLightFrustums(singular, 64, 64, 3, 1.0f)->FrustumRef().Position().z, 0.0f, 1e-4f);
}

// A text material whose effect flag is set per instance, so text with effects can be told from
// plain text. Its shadow draw is empty because only map construction is checked.
class TextWithEffects : public TestMaterial, public lumo::TextShadowCasterSource {
 public:
  TextWithEffects(bool effects) : TestMaterial(lumo::MaterialKind_TextBox, 100, 50), effects_(effects) {}
  bool HasEffectInstances() const override { return effects_; }
  void DrawTextShadow(const std::shared_ptr<lumo::Camera>&, const std::shared_ptr<lumo::Camera>&,
                      const std::shared_ptr<zytl::gl::ZyVertexBufferObject>&,
                      const std::shared_ptr<zytl::gl::ZyShaderProgram>&, int32_t, int32_t, int32_t, int32_t, int32_t,
                      const std::shared_ptr<lumo::TriangleList>&, lumo::Renderer&) override {}

 private:
  bool effects_;
};

TEST(AlphaShadowMap, ModelsEffectLayersAndTextWithEffectsGetADepthTexture) {
  auto pool = std::make_shared<lumo::ResourcePool>(int64_t{1} << 28, int64_t{1} << 26, 16);
  // The map takes its depth texture from the pool. The target is 64 × 32, the same size as the
  // light camera below.
  auto target = pool->GetTexture(64, 32, GL_RGBA8, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
  ASSERT_TRUE(target);
  // A depth texture is expected for models, 3D effect layers and text whose HasEffectInstances is
  // true, and none for plain text, images, solids, video or compositions.
  const std::vector<std::pair<std::shared_ptr<lumo::AbstractMaterial>, bool>> cases = {
      {std::make_shared<TestMaterial>(lumo::MaterialKind_Model3D, 10, 10), true},
      {std::make_shared<TestMaterial>(lumo::MaterialKind_Effect3DLayer, 10, 10), true},
      {std::make_shared<TextWithEffects>(true), true},
      {std::make_shared<TextWithEffects>(false), false},
      {std::make_shared<TestMaterial>(lumo::MaterialKind_TextBox, 10, 10), false},
      {std::make_shared<TestMaterial>(lumo::MaterialKind_Image, 10, 10), false},
      {std::make_shared<TestMaterial>(lumo::MaterialKind_Solid, 10, 10), false},
      {std::make_shared<TestMaterial>(lumo::MaterialKind_Video, 10, 10), false},
      {std::make_shared<TestMaterial>(lumo::MaterialKind_Composition, 10, 10), false},
  };
  const auto camera = lumo::CreateLightFrustums(Matrix4(), 64, 32, 6, 1.0f);
  for (const auto& [material, wanted] : cases) {
    const auto receiver = ShadowReceiver(material);
    ASSERT_TRUE(receiver);
    AlphaShadowMap map(L"r", receiver, {}, camera, target, target, 0, 6, pool);
    EXPECT_EQ(map.DepthTexture() != nullptr, wanted) << material->Kind();
    if (map.DepthTexture()) {
      // The depth texture matches the 64 × 32 size that the light camera and the target share.
      EXPECT_EQ(map.DepthTexture()->Width(), 64);
      EXPECT_EQ(map.DepthTexture()->Height(), 32);
    }
    // Whatever the material kind, the receiver is the map's one layer.
    ASSERT_EQ(map.Layers().size(), 1u);
    EXPECT_EQ(map.Layers()[0], receiver);
  }
}

}  // namespace
