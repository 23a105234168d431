/*
 * Tests the light rules that shadow mapping is built on. They cover which frustums each light kind
 * gets, the camera fitted to a light, how blur passes are counted and radii clamped, and how far
 * behind a model its shadow plane lies. RulesList wraps any material in a 100 by 100 polygon list
 * centred on the origin. RulesGeometryMaterial adds a few world points, which lets
 * ModelFarDistance be checked against known depths.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/AbstractSceneGeometry.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/shadows/ShadowLightRules.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;

// Non-finite inputs check that each rule falls back to a defined result instead of spreading NaN
// or infinity.
constexpr float kRulesNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kRulesInf = std::numeric_limits<float>::infinity();

// A model or effect material whose geometry is a few world points.
class RulesGeometryMaterial : public pendrel::test::TestMaterial, public lumo::AbstractSceneGeometry {
 public:
  // The material is 10 by 10 whatever its kind, and the points are given in world space.
  RulesGeometryMaterial(int32_t kind, std::vector<lumo::Point3> points)
      : TestMaterial(kind, 10, 10), points_(std::move(points)) {}
  // Only widens the bounds the caller passes in, keeping the smallest and largest view-space z
  // seen, so with no points both stay as they came.
  void DepthRange(const lumo::Camera& camera, lumo::Point3& nearest, lumo::Point3& farthest) const override {
    for (const lumo::Point3& world : points_) {
      const lumo::Point3 p = camera.ViewMatrix().TransformPoint(world);
      if (p.z < nearest.z) nearest = p;
      if (p.z > farthest.z) farthest = p;
    }
  }
  // These do nothing, so DepthRange is the only geometry this material reports.
  void GrowBounds(const lumo::ViewFrustum&, lumo::Point3&, lumo::Point3&) const override {}
  void CollectBoxCorners(std::vector<lumo::Point3>&) const override {}

 private:
  std::vector<lumo::Point3> points_;
};

// The translation by -50, -50 centres the 100 by 100 polygon on the origin, and z moves it along
// the light's axis.
std::shared_ptr<lumo::TriangleList> RulesList(const std::shared_ptr<lumo::AbstractMaterial>& material, float z = 0.0f) {
  lumo::TriangleListOptionBytes options;
  return lumo::CreatePolygonTriangleList(
      nullptr, 1, 1, {0, 0}, {1, 1}, 100, 100, lumo::Matrix4(), pendrel::test::Translation(-50, -50, z), {}, 0.0f,
      pendrel::test::Mode(1, 1.0f, 0.0f), lumo::TriangleListCallerData{}, material, zytl::ZyID(), L"l", L"l",
      lumo::MaterialProperties::Create(), lumo::TriangleListType_3D, options, zytl::ZyID(), 0, 0, 0, 0, nullptr);
}

// The frustums by kind and half-angle. The half-angle rule holds for spot
// lights only: the light records carry an angle for every kind.
TEST(ShadowLightRules, FrustumsByKindAndHalfAngle) {
  // Indices 0 to 5 are the six faces, and 6 is the single frustum along the light's axis.
  const std::vector<int32_t> faces = {0, 1, 2, 3, 4, 5};
  const std::vector<int32_t> axis = {6};
  const struct {
    int32_t kind;
    float halfAngle;
    std::vector<int32_t> frustums;
  } cases[] = {
      {1, 0.1f, {}},    {1, 1.0f, {}},     // ambient: never a shadow
      {2, 0.0f, faces}, {2, 0.2f, faces},  // point
      {3, 0.3f, axis},  {3, 0.52f, axis}, {3, lumo::kWideSpotHalfAngle, faces},
      {3, 1.2f, faces}, {4, 0.1f, axis},  {4, 1.0f, axis},  // directional, also with a wide angle
      {0, 1.0f, {}},    {5, 0.1f, {}},    {3, kRulesNaN, axis},
  };
  // A spot at 0.52 still gets the axis frustum, while kWideSpotHalfAngle and wider get the six
  // faces. NaN compares false, so it stays on the axis. Kinds 0 and 5 get none.
  for (const auto& c : cases)
    EXPECT_EQ(lumo::ShadowLightFrustums(c.kind, c.halfAngle), c.frustums) << c.kind << " " << c.halfAngle;
}

TEST(ShadowLightRules, LightCameraByKind) {
  const std::vector<std::vector<std::shared_ptr<lumo::TriangleList>>> groups = {
      {RulesList(std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Image, 100, 100))}};
  // The light sits at (0, 0, 1000) looking at the origin, and the view matrix is the inverse of
  // that pose.
  const lumo::Matrix4 view = pendrel::test::InverseOf(pendrel::test::LookAtEye({0, 0, 1000}, {0, 0, 0}));
  const struct {
    int32_t kind;
    float halfAngle;
    int frustumKind;  // 0 none, 1 perspective, 2 orthographic
    float fieldOfView;
  } cases[] = {
      {2, 0.1f, 1, 1.5707964f}, {3, 0.3f, 1, 0.6f}, {3, 0.52f, 1, 1.04f}, {3, 0.6f, 1, 1.5707964f},
      {4, 0.1f, 2, 0.0f},       {4, 1.0f, 2, 0.0f}, {1, 1.0f, 0, 0.0f},   {6, 0.1f, 0, 0.0f},
  };
  for (const auto& c : cases) {
    // A narrow spot's field of view is twice its half-angle (0.3 gives 0.6, 0.52 gives 1.04). A
    // spot at 0.6 gets 1.5707964, a right angle like a point light's face.
    const auto camera = lumo::FitShadowLightCamera(c.kind, c.halfAngle, view, 64, 32, groups, false);
    if (c.frustumKind == 0) {
      EXPECT_FALSE(camera) << c.kind;
      continue;
    }
    ASSERT_TRUE(camera) << c.kind;
    EXPECT_EQ(camera->Width(), 64u);
    EXPECT_EQ(camera->Height(), 32u);
    const auto* perspective = dynamic_cast<const lumo::PerspectiveViewFrustum*>(&camera->FrustumRef());
    EXPECT_EQ(perspective != nullptr, c.frustumKind == 1) << c.kind << " " << c.halfAngle;
    if (perspective) {
      EXPECT_FLOAT_EQ(perspective->FieldOfView(), c.fieldOfView) << c.kind << " " << c.halfAngle;
    }
  }
  // Fitting follows the scene; unfitted keeps 1 to 100000.
  const auto fitted = lumo::FitShadowLightCamera(3, 0.3f, view, 64, 64, groups, true);
  const auto unfitted = lumo::FitShadowLightCamera(3, 0.3f, view, 64, 64, groups, false);
  ASSERT_TRUE(fitted && unfitted);
  // Element 10 of the projection depends on near and far, so a different value shows that fitting
  // moved the depth range.
  EXPECT_NE(fitted->ProjectionMatrix().Data()[10], unfitted->ProjectionMatrix().Data()[10]);
}

TEST(ShadowLightRules, BlurPassCountClampsPassesAndRadii) {
  using R = std::array<float, 4>;
  const struct {
    float d;
    R r;
    float step;
    int32_t passes;
    R clamped;
  } cases[] = {
      {0.5f, {2, 4, 0, 0}, 1.0f, 2, {2, 4, 0, 0}},
      {1.0f, {25, 9.5f, 0, 3}, 1.0f, 10, {10, 10, 0, 3}},  // ceil(9.5) = 10 is clamped too
      {1.0f, {9, 0, 0, 0}, 1.0f, 9, {9, 0, 0, 0}},
      {1.0f, {100, 0, 0, 0}, 2.0f, 10, {20, 0, 0, 0}},
      {0.0f, {50, 50, 50, 50}, 1.0f, 1, {50, 50, 50, 50}},
      {-1.0f, {50, 0, 0, 0}, 1.0f, 1, {50, 0, 0, 0}},
      {1.0f, {1e30f, 0, 0, 0}, 1e-30f, 1, {1e30f, 0, 0, 0}},  // an infinite count
      {1.0f, {50, 0, 0, 0}, 0.0f, 1, {50, 0, 0, 0}},          // no step
      {1.0f, {50, 0, 0, 0}, kRulesNaN, 1, {50, 0, 0, 0}},
      {kRulesInf, {0, 5, 0, 0}, 1.0f, 1, {0, 5, 0, 0}},  // no finite count
      {kRulesNaN, {5, 5, 5, 5}, 1.0f, 1, {5, 5, 5, 5}},
  };
  for (const auto& c : cases) {
    R r = c.r;
    // ShadowBlurPassCount returns the count and also rewrites r in place. For the fourth case, 1 *
    // 100 / 2 gives 50 passes, cut to 10, and the radius is cut to 10 * 2 = 20.
    const int32_t n = lumo::ShadowBlurPassCount(c.d, r, c.step);
    EXPECT_EQ(n, c.passes) << c.d << " " << c.r[0] << " " << c.step;
    // Over every case, including zero, negative and non-finite inputs, the count stays between 1
    // and kMaxBlurPasses.
    EXPECT_GE(n, 1);
    EXPECT_LE(n, lumo::kMaxBlurPasses);
    EXPECT_EQ(r, c.clamped) << c.d << " " << c.r[0] << " " << c.step;
  }
}

// The plane behind a model lies past its farthest point seen from the light.
TEST(ShadowLightRules, ModelFarDistance) {
  const auto camera = pendrel::test::MakeCamera(lumo::Matrix4());  // at the origin, looking down -z
  const struct {
    int32_t kind;
    std::vector<lumo::Point3> points;
    float distance;
  } cases[] = {
      {lumo::MaterialKind_Model3D, {{0, 0, -100}, {5, 5, -300}}, 350.0f},
      {lumo::MaterialKind_Effect3DLayer, {{0, 0, -20}}, 70.0f},
      {lumo::MaterialKind_Model3D, {{0, 0, 200}, {0, 0, 100}}, 0.1f},  // behind the light
      {lumo::MaterialKind_Model3D, {{0, 0, -2e6f}}, 1000000.0f},
      {lumo::MaterialKind_Model3D, {}, 50.0f},            // no geometry
      {lumo::MaterialKind_Image, {{0, 0, -500}}, 50.0f},  // not a model
  };
  // The distance is the farthest depth plus 50: a point at -300 gives 350 and -20 gives 70. Points
  // behind the light give 0.1, and -2e6 is capped at 1000000. No points, or a non-model kind, give
  // 50.
  for (const auto& c : cases) {
    const auto list = RulesList(std::make_shared<RulesGeometryMaterial>(c.kind, c.points));
    EXPECT_FLOAT_EQ(lumo::ModelFarDistance(*camera, *list), c.distance) << c.kind << " " << c.points.size();
  }
  // A model material without geometry of its own gives 50.
  const auto plain = RulesList(std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Model3D, 10, 10), -400);
  EXPECT_FLOAT_EQ(lumo::ModelFarDistance(*camera, *plain), 50.0f);
}

}  // namespace
