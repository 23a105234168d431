/*
 * Works out which light frustums and fitted camera a light's shadow maps use, from a light kind
 * code and a spot half-angle, and computes per-receiver numbers for the alpha shadow passes. Those
 * numbers are a model receiver's far distance, per-channel blur radii from light-to-plane
 * distances, and the blur pass count those radii need. Every function is free and keeps no state.
 * ShadowChannelDistances fills the radii array that ShadowBlurPassCount then reads and may
 * shorten.
 */
#include "modules/lumo/lumolib/shadows/ShadowLightRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/AbstractSceneGeometry.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

namespace kavo::lumo::lib {
namespace {

constexpr int32_t kPointLight = 2;
constexpr int32_t kSpotLight = 3;
constexpr int32_t kDirectionalLight = 4;
constexpr float kQuarterTurn = 1.5707964f;

// Only spot lights can be wide; the same half-angle on a point or directional light changes
// nothing.
bool IsWideSpot(int32_t kind, float halfAngle) { return kind == kSpotLight && halfAngle >= kWideSpotHalfAngle; }

}  // namespace

std::vector<int32_t> ShadowLightFrustums(int32_t kind, float halfAngle) {
  // The wide-spot test comes before the plain spot test, so a wide spot gets the six cube faces
  // rather than the axis frustum; FitShadowLightCamera keeps the same order.
  if (kind == kPointLight || IsWideSpot(kind, halfAngle)) return {0, 1, 2, 3, 4, 5};
  if (kind == kSpotLight || kind == kDirectionalLight) return {kLightAxisFrustum};
  return {};
}

std::shared_ptr<Camera> FitShadowLightCamera(int32_t kind, float halfAngle, const Matrix4& view, int32_t width,
                                             int32_t height, const LayerGroups& groups, bool fit) {
  if (kind == kPointLight || IsWideSpot(kind, halfAngle))
    return Camera::CreateFitted(view, width, height, groups, kQuarterTurn, fit);
  if (kind == kSpotLight) {
    // The camera's field of view is the full cone, twice the half-angle, capped at
    // kWidestSpotFieldOfView.
    const float cone = 2.0f * halfAngle;
    return Camera::CreateFitted(view, width, height, groups,
                                cone <= kWidestSpotFieldOfView ? cone : kWidestSpotFieldOfView, fit);
  }
  if (kind == kDirectionalLight) return Camera::CreateFittedOrthographic(view, width, height, groups, fit);
  return nullptr;
}

float ModelFarDistance(const Camera& lightCamera, const TriangleList& list) {
  Point3 first{};
  Point3 second{};
  const AbstractMaterial* material = list.Material().get();
  const int32_t kind = material ? material->Kind() : -1;
  // Only model-3D and effect-3D-layer materials are measured; any other material, or none, leaves
  // both corners at the origin.
  if (kind == MaterialKind_Model3D || kind == MaterialKind_Effect3DLayer) {
    // The corners start at opposite float limits so DepthRange can lower and raise them; a corner
    // still at its limit afterwards means no geometry moved it.
    Point3 lowest{0.0f, 0.0f, std::numeric_limits<float>::max()};
    Point3 highest{0.0f, 0.0f, -std::numeric_limits<float>::max()};
    list.DepthRange(lightCamera, lowest, highest);
    // Geometry that moved neither corner has no extent: both stay 0.
    if (lowest.z != std::numeric_limits<float>::max()) first = lowest;
    if (highest.z != -std::numeric_limits<float>::max()) second = highest;
  }
  // Depths are negated, so the most negative z decides. Example: corners at z -300 and -20 give
  // max(300, 20) + 50 = 350; no geometry gives 0 + 50 = 50.
  const float far = std::max(-first.z, -second.z) + 50.0f;
  // Geometry lying wholly at z above 50, e.g. both corners at z 100, gives -50 and falls back to
  // 0.1.
  if (far < 0.0f) return 0.1f;
  if (far > 1000000.0f) return 1000000.0f;
  return far;
}

void ShadowChannelDistances(const std::vector<std::shared_ptr<AlphaShadowMap>>& maps, const AlphaShadowMap& first,
                            std::array<float, 4>& r) {
  // Channels that no matching map writes stay 0.
  r = {0.0f, 0.0f, 0.0f, 0.0f};
  if (!first.AlphaTarget()) return;
  const uint32_t target = first.AlphaTarget()->name;
  for (const std::shared_ptr<AlphaShadowMap>& map : maps) {
    // Only maps drawing into the same alpha target, compared by GL name, count. When two maps
    // share a channel, the later one in the vector overwrites the earlier.
    if (!map || !map->AlphaTarget() || map->AlphaTarget()->name != target) continue;
    const int32_t channel = map->Channel();
    if (channel < 0 || channel > 3) continue;
    Vector3 n = map->PlaneNormal();
    // A normal within 1e-5 of zero in every component is left as it is so the division never
    // divides by zero; the distance then comes out near 0.
    const bool nearZero = std::fabs(n.x) <= 1e-5f && std::fabs(n.y) <= 1e-5f && std::fabs(n.z) <= 1e-5f;
    if (!nearZero) {
      const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      n = {n.x / length, n.y / length, n.z / length};
    }
    const Point3& light = map->LightPosition();
    const Point3& origin = map->PlaneOrigin();
    // The light's signed distance from the plane along the unit normal. Example: light (0,10,0),
    // origin at 0, normal (0,2,0) becomes (0,1,0), along is 10, and the radius becomes 2.
    const float along = (light.x - origin.x) * n.x + (light.y - origin.y) * n.y + (light.z - origin.z) * n.z;
    r[static_cast<size_t>(channel)] = 0.2f * std::fabs(along);
  }
}

// Each channel asks for ceil(d·radius/step) passes, and the largest count wins, never below 1.
// Example: d 2, radius 3, step 1.5 gives 4; d 1, radius 20, step 1 asks for 20, gets 10 passes,
// and has its radius cut to 10.
int32_t ShadowBlurPassCount(float d, std::array<float, 4>& r, float blurStep) {
  int32_t passes = 1;
  for (float& radius : r) {
    // The negated test also skips a NaN step.
    if (!(blurStep > 0.0f)) continue;
    const float wanted = std::ceil(d * radius / blurStep);
    // An infinite or NaN quotient, e.g. from an infinite d, leaves the channel at one pass with
    // its radius unchanged.
    if (!std::isfinite(wanted)) continue;
    int32_t n = 1;
    if (wanted >= static_cast<float>(kMaxBlurPasses)) {
      n = kMaxBlurPasses;
      radius = static_cast<float>(kMaxBlurPasses) * blurStep;
    } else if (wanted > 1.0f) {
      n = static_cast<int32_t>(wanted);
    }
    passes = std::max(passes, n);
  }
  return passes;
}

}  // namespace kavo::lumo::lib
