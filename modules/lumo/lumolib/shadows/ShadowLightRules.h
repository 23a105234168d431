#pragma once
// The rules of one light's shadow passes that need no GL: which light
// frustums a light is seen through, the light camera fitted to the scene,
// the far distance of a model receiver's plane, and the blur radii and pass
// counts of soft shadows.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/SceneBounds.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::lumo::lib {

class AlphaShadowMap;
class Camera;
class TriangleList;

// Spot lights whose half-angle reaches this are seen through the six cube
// faces like point lights.
constexpr float kWideSpotHalfAngle = 0.5235988f;
// The field of view of the light-axis frustum camera.
constexpr float kLightAxisFieldOfView = 2.9670596f;
// The widest field of view a spot light's camera gets.
constexpr float kWidestSpotFieldOfView = 3.1241393f;
constexpr int32_t kMaxBlurPasses = 10;

// The light frustums (CreateLightFrustums indices, ascending) of a light of
// `kind` (2 point, 3 spot, 4 directional): cube faces 0-5 for point lights
// and wide spots, the light's axis (6) for other spots and directional
// lights, none for other kinds. The half-angle counts for spot lights only:
// the light records carry one for every kind.
std::vector<int32_t> ShadowLightFrustums(int32_t kind, float halfAngle);

// The camera a light frustum's maps are drawn through, from the frustum
// camera's `view`: perspective with a quarter turn for point lights and
// wide spots, with the cone (at most kWidestSpotFieldOfView) for other
// spots, orthographic for directional lights; empty for other kinds or when
// fitting finds no geometry. Near and far follow the scene when `fit`.
std::shared_ptr<Camera> FitShadowLightCamera(int32_t kind, float halfAngle, const Matrix4& view, int32_t width,
                                             int32_t height, const LayerGroups& groups, bool fit);

// The distance from the light camera to the plane behind a model-3D or
// effect-3D receiver: the farthest point of its geometry in the camera's
// eye space plus 50, within 0.1 and 1,000,000. Lists of other materials
// (or without geometry) give 50.
float ModelFarDistance(const Camera& lightCamera, const TriangleList& list);

// Per channel of the alpha target that map `first` draws into: a fifth of
// the distance between the light and the receiver plane of the map on that
// channel; 0 for channels without a map.
void ShadowChannelDistances(const std::vector<std::shared_ptr<AlphaShadowMap>>& maps, const AlphaShadowMap& first,
                            std::array<float, 4>& r);

// Blur passes for diffusion `d` over radii `r` with `blurStep` pixels per
// pass: per channel ceil(d r / step) within 1 and kMaxBlurPasses, the
// largest of them. A channel that asks for the maximum or more has its
// radius cut to kMaxBlurPasses steps. A step that is not above 0, or a
// count that is not finite, counts as one pass with the radius kept.
int32_t ShadowBlurPassCount(float d, std::array<float, 4>& r, float blurStep);

}  // namespace kavo::lumo::lib
