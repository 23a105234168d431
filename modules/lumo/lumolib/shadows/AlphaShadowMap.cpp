/*
 * Holds one receiver's alpha shadow map and builds the light cameras it is drawn through. The
 * constructor moves the receiver plane and the light position into the light camera's eye space.
 * For receivers that draw depth, it also takes a depth texture from the pool. TextureMatrix chains
 * a drawing camera's inverse, the light's view and projection, and a 0..1 bias. ChannelMask turns
 * the map's channel into the mask the shadow program multiplies alpha by.
 */
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

#include <GL/glew.h>

#include <stdexcept>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo::lib {
namespace {

// Same components under the other type, so directions can go through the point transform of the
// normal matrix below.
Vector3 AsVector(const Point3& p) { return {p.x, p.y, p.z}; }
Point3 AsPoint(const Vector3& v) { return {v.x, v.y, v.z}; }

constexpr float kPi = 3.14159265358979323846f;
// Pi over two as a float: the ninety-degree turns of the cube faces and the field of view of each
// face frustum.
constexpr float kHalfPi = 1.5707964f;
constexpr float kNear = 1.0f;
constexpr float kFar = 100000.0f;

// Euler rotations (about x, y, z) of the six cube faces.
constexpr float kFaceRotations[6][3] = {
    {0.0f, 0.0f, 0.0f}, {0.0f, kPi, 0.0f}, {0.0f, kHalfPi, 0.0f}, {0.0f, -kHalfPi, 0.0f},
    {-kHalfPi, 0.0f, 0.0f}, {kHalfPi, 0.0f, -kPi},
};

}  // namespace

// A null material needs no depth texture. A text box needs one only when its material really is a
// TextShadowCasterSource with effect instances, so a failed cast also gives false.
bool ReceiverNeedsDepthTexture(const TriangleList& receiver) {
  const std::shared_ptr<AbstractMaterial>& material = receiver.Material();
  if (!material) return false;
  switch (material->Kind()) {
    case MaterialKind_Model3D:
    case MaterialKind_Effect3DLayer:
      return true;
    case MaterialKind_TextBox: {
      const auto* text = dynamic_cast<const TextShadowCasterSource*>(material.get());
      return text && text->HasEffectInstances();
    }
    default:
      return false;
  }
}

// The receiver becomes the only entry of layers_, even when null. Without a light camera the plane
// stays in world space and the light position keeps its default value.
AlphaShadowMap::AlphaShadowMap(const std::wstring& name, const std::shared_ptr<TriangleList>& receiver,
                               const ShadowPlane& plane, const std::shared_ptr<Camera>& lightCamera,
                               std::shared_ptr<zytl::gl::ZyTexture> alphaTarget,
                               std::shared_ptr<zytl::gl::ZyTexture> spreadTarget, int32_t channel,
                               int32_t frustumIndex, const std::shared_ptr<ResourcePool>& pool)
    : alphaTarget_(std::move(alphaTarget)),
      spreadTarget_(std::move(spreadTarget)),
      channel_(channel),
      planeOrigin_(plane.origin),
      planeNormal_(plane.normal),
      planeUp_(plane.up),
      lightCamera_(lightCamera),
      name_(name),
      layers_{receiver},
      frustumIndex_(frustumIndex) {
  if (lightCamera_) {
    const ViewFrustum& frustum = lightCamera_->FrustumRef();
    const Matrix4& view = frustum.ViewMatrix();
    planeOrigin_ = view.TransformPoint(plane.origin);
    // Directions go through the normal matrix so that they stay
    // perpendicular to the plane under any scale the view carries.
    const Matrix4 normalMatrix = view.InverseLinearPart4x4();
    planeNormal_ = AsVector(normalMatrix.TransformPoint(AsPoint(plane.normal)));
    planeUp_ = AsVector(normalMatrix.TransformPoint(AsPoint(plane.up)));
    lightPosition_ = view.TransformPoint(frustum.Position());
  }
  // Receiver, pool and alpha target must all be present; the depth texture then has the alpha
  // target's width and height.
  if (receiver && pool && alphaTarget_ && ReceiverNeedsDepthTexture(*receiver)) {
    depthTexture_ = pool->GetTexture(alphaTarget_->Width(), alphaTarget_->Height(), GL_DEPTH_COMPONENT32F,
                                     SizeMode_ExactAtLeastMinimum, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 0, nullptr);
  }
}

// Result is bias x light projection x light view x inverse(matrix). A point goes back to world
// space, then into the light's clip space. The half scale and half offset then map each clip
// coordinate from -1..1 to 0..1 (-1 to 0, 0 to 0.5, 1 to 1). Without a light camera only the bias
// and the inverse remain.
Matrix4 AlphaShadowMap::TextureMatrix(const Matrix4& matrix) const {
  Matrix4 inverse;
  if (Matrix4::IsInvertible(matrix)) {
    inverse = matrix;
    inverse.Invert();
  }
  Matrix4 result;
  result.Translate(0.5f, 0.5f, 0.5f);
  result.Scale(0.5f, 0.5f, 0.5f);
  if (lightCamera_) {
    result *= lightCamera_->ProjectionMatrix();
    result *= lightCamera_->ViewMatrix();
  }
  result *= inverse;
  return result;
}

// SetUniforms passes this mask as the map's channel, so alpha written through it lands only in
// that component; channel 2 gives (0, 0, 1, 0).
project::KavoColor AlphaShadowMap::ChannelMask(int32_t channel) {
  switch (channel) {
    case 0: return project::KavoColor(1.0f, 0.0f, 0.0f, 0.0f, false);
    case 1: return project::KavoColor(0.0f, 1.0f, 0.0f, 0.0f, false);
    case 2: return project::KavoColor(0.0f, 0.0f, 1.0f, 0.0f, false);
    case 3: return project::KavoColor(0.0f, 0.0f, 0.0f, 1.0f, false);
    case 4: return project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false);
    default: return project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f, false);
  }
}

project::KavoColor AlphaShadowMap::ChannelMask() const { return ChannelMask(channel_); }

std::shared_ptr<Camera> CreateLightFrustums(const Matrix4& view, int32_t width, int32_t height, int32_t index,
                                            float fieldOfView) {
  if (index < 0 || index >= kLightFrustumCount) throw std::out_of_range("light frustum index");
  // A zero height gives aspect 0 instead of a division by zero; 512 x 256 gives 2.
  const float aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 0.0f;
  std::shared_ptr<ViewFrustum> frustum;
  // The axis frustum follows the light's view directly. The others put the eye at the light's
  // position, turned by the face's fixed rotation.
  if (index == kLightAxisFrustum) {
    frustum = PerspectiveViewFrustum::Construct(view, kNear, kFar, aspect, fieldOfView);
  } else {
    Point3 position{};
    // The eye is eye-space origin taken back through the inverse view; a singular view leaves it
    // at the world origin.
    if (Matrix4::IsInvertible(view)) {
      Matrix4 eye = view;
      eye.Invert();
      position = eye.TransformPoint(Point3{});
    }
    const float* r = kFaceRotations[index];
    frustum = PerspectiveViewFrustum::ConstructWithEye(position, 0.0f, 0.0f, 0.0f, Vector3{r[0], r[1], r[2]}, kNear,
                                                       kFar, kHalfPi, aspect);
  }
  return Camera::Construct(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1.0f, std::move(frustum));
}

}  // namespace kavo::lumo::lib
