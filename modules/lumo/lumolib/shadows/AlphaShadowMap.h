#pragma once
// One receiving layer's shadow from one light through one light frustum:
// the casters' alpha between the light and the receiver's plane, in one
// channel of a render target up to four receivers share. The lit program
// finds its texel through TextureMatrix and picks the channel with
// ChannelMask.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/camera/Rotations.h"
#include "siblings/project/values/KavoColor.h"

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::lumo::lib {

class Camera;
class ResourcePool;
class TriangleList;

// Receiver plane: origin, normal and an in-plane up direction.
struct ShadowPlane {
  Point3 origin;
  Vector3 normal;
  Vector3 up;
};

class AlphaShadowMap {
 public:
  // `plane` in world space; it is kept in the light camera's eye space.
  AlphaShadowMap(const std::wstring& name, const std::shared_ptr<TriangleList>& receiver, const ShadowPlane& plane,
                 const std::shared_ptr<Camera>& lightCamera, std::shared_ptr<zytl::gl::ZyTexture> alphaTarget,
                 std::shared_ptr<zytl::gl::ZyTexture> spreadTarget, int32_t channel, int32_t frustumIndex,
                 const std::shared_ptr<ResourcePool>& pool);

  // From the space `matrix` maps world space into (the drawing camera's eye
  // space) into this map's texture space; a singular `matrix` counts as
  // the identity.
  Matrix4 TextureMatrix(const Matrix4& matrix) const;
  // The channel as a colour mask; 4 is all four, anything else none.
  project::KavoColor ChannelMask() const;
  static project::KavoColor ChannelMask(int32_t channel);

  const std::wstring& Name() const { return name_; }
  std::vector<std::shared_ptr<TriangleList>>& Layers() { return layers_; }
  const std::vector<std::shared_ptr<TriangleList>>& Layers() const { return layers_; }

  const std::shared_ptr<zytl::gl::ZyTexture>& AlphaTarget() const { return alphaTarget_; }
  const std::shared_ptr<zytl::gl::ZyTexture>& SpreadTarget() const { return spreadTarget_; }
  const std::shared_ptr<zytl::gl::ZyTexture>& DepthTexture() const { return depthTexture_; }
  int32_t Channel() const { return channel_; }
  const Point3& PlaneOrigin() const { return planeOrigin_; }
  const Vector3& PlaneNormal() const { return planeNormal_; }
  const Vector3& PlaneUp() const { return planeUp_; }
  const Point3& LightPosition() const { return lightPosition_; }
  const std::shared_ptr<Camera>& LightCamera() const { return lightCamera_; }
  int32_t FrustumIndex() const { return frustumIndex_; }

 private:
  std::shared_ptr<zytl::gl::ZyTexture> alphaTarget_;
  std::shared_ptr<zytl::gl::ZyTexture> spreadTarget_;
  std::shared_ptr<zytl::gl::ZyTexture> depthTexture_;
  int32_t channel_;
  Point3 planeOrigin_;
  Vector3 planeNormal_;
  Vector3 planeUp_;
  Point3 lightPosition_;
  std::shared_ptr<Camera> lightCamera_;
  std::wstring name_;
  std::vector<std::shared_ptr<TriangleList>> layers_;
  int32_t frustumIndex_;
};

// Whether a receiver of this list needs a depth texture: models, effect
// layers in 3D and text boxes whose layer carries effects draw depth among
// their own triangles.
bool ReceiverNeedsDepthTexture(const TriangleList& receiver);

constexpr int32_t kLightFrustumCount = 7;
// The index of the frustum along the light's own axis.
constexpr int32_t kLightAxisFrustum = 6;

// The viewpoint of frustum `index` for a light whose view matrix is `view`:
// 0 to 5 the six cube faces at the light's position (its orientation plays
// no part), 6 a frustum along the light with `fieldOfView` (radians).
// Throws std::out_of_range for other indices.
std::shared_ptr<Camera> CreateLightFrustums(const Matrix4& view, int32_t width, int32_t height, int32_t index,
                                            float fieldOfView);

}  // namespace kavo::lumo::lib
