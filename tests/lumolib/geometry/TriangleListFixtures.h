/*
 * Builds view matrices, perspective cameras, timed camera samples, texture modes and polygon
 * triangle lists so that a test sets only the values it checks. LookAtEye gives an eye-to-world
 * matrix, and InverseOf turns it into the view matrix that MakeCamera expects. SamplesOf stamps
 * each camera with the next whole time. PolygonArgs carries defaults into MakePolygonList, which
 * passes them to CreatePolygonTriangleList in its fixed argument order.
 */
#pragma once
// Small builders of the triangle-list tests: cameras, placements and lists
// made through the two factories with everything but the tested values
// fixed.
#include <cmath>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "tests/lumolib/materials/MaterialFixtures.h"

namespace pendrel::test {

namespace lumo = kavo::lumo::lib;

// Starts from a default-constructed matrix and applies one translation.
inline lumo::Matrix4 Translation(float x, float y, float z) {
  lumo::Matrix4 m;
  m.Translate(x, y, z);
  return m;
}

// Takes the matrix by value, so inverting leaves the caller's matrix as it was.
inline lumo::Matrix4 InverseOf(lumo::Matrix4 m) {
  m.Invert();
  return m;
}

// Eye to world of an eye at `eye` looking at `target`, +Y up.
inline lumo::Matrix4 LookAtEye(const lumo::Point3& eye, const lumo::Point3& target) {
  using lumo::vec::Cross;
  using lumo::vec::Normalised;
  // The eye's z axis points from the target back to the eye, so the eye looks down its own -z. x
  // is up cross z, and y is z cross x, which completes the basis.
  const lumo::Vector3 z = Normalised(eye - target);
  const lumo::Vector3 x = Normalised(Cross({0, 1, 0}, z));
  const lumo::Vector3 y = Cross(z, x);
  lumo::Matrix4 m;
  // The axes fill the first three columns and the eye position fills the last. For an eye at (0,
  // 0, 1000) looking at the origin: x = (1, 0, 0), y = (0, 1, 0), z = (0, 0, 1), translation (0,
  // 0, 1000).
  m(0, 0) = x.x, m(1, 0) = x.y, m(2, 0) = x.z;
  m(0, 1) = y.x, m(1, 1) = y.y, m(2, 1) = y.z;
  m(0, 2) = z.x, m(1, 2) = z.y, m(2, 2) = z.z;
  m(0, 3) = eye.x, m(1, 3) = eye.y, m(2, 3) = eye.z;
  return m;
}

// A perspective camera through `view` (field of view 1 rad, near 1, far 10000).
inline std::shared_ptr<lumo::Camera> MakeCamera(const lumo::Matrix4& view, uint32_t width = 1000,
                                                uint32_t height = 1000) {
  // The aspect ratio is width over height, so the default 1000 x 1000 camera has aspect 1.
  auto frustum = lumo::PerspectiveViewFrustum::Construct(view, 1.0f, 10000.0f,
                                                         static_cast<float>(width) / static_cast<float>(height), 1.0f);
  return lumo::Camera::Construct(width, height, 1.0f, std::move(frustum));
}

inline lumo::MotionBlurSampleList SamplesOf(const std::vector<std::shared_ptr<lumo::Camera>>& cameras) {
  lumo::MotionBlurSampleList samples;
  // The first camera gets time 0 and each later one the next integer, in vector order.
  int time = 0;
  for (const auto& camera : cameras) samples.push_back(lumo::MotionBlurCameraSample::Create(camera, time++));
  return samples;
}

// Only alpha and the last value vary; the colour channels are fixed at 0.2, 0.4 and 0.6.
inline std::shared_ptr<lumo::TextureEnvMode> Mode(int32_t mode, float alpha, float value) {
  auto m = std::make_shared<lumo::TextureEnvMode>();
  lumo::TextureEnvMode::Construct(*m, mode, kavo::project::KavoColor(0.2f, 0.4f, 0.6f, alpha, false), value);
  return m;
}

// Defaults give a 100 x 50 3D list over the unit texture rectangle, with motion blur on, mode 1 at
// full alpha, no material and no mask.
struct PolygonArgs {
  int32_t kind = 1;
  int32_t type = lumo::TriangleListType_3D;
  int32_t width = 100;
  int32_t height = 50;
  lumo::Point2 lower{0.0f, 0.0f};
  lumo::Point2 upper{1.0f, 1.0f};
  lumo::Matrix4 placement;
  std::vector<lumo::Matrix4> samples;
  bool motionBlur = true;
  std::shared_ptr<lumo::TextureEnvMode> mode = Mode(1, 1.0f, 0.0f);
  std::shared_ptr<lumo::AbstractMaterial> material;
  std::wstring name = L"geometry";
  int32_t upMode = 0;
  int32_t orientationKind = 0;
  uint8_t exclusion = 0;
  std::shared_ptr<lumo::Mask3D> mask;
};

// The bool becomes the 0 or 1 option byte. Every argument not in PolygonArgs stays fixed: null
// pointers, default IDs and matrix, zero numbers and the name L"second".
inline std::shared_ptr<lumo::TriangleList> MakePolygonList(const PolygonArgs& a) {
  lumo::TriangleListOptionBytes options;
  options.motionBlur = a.motionBlur ? 1 : 0;
  return lumo::CreatePolygonTriangleList(nullptr, a.kind, 7, a.lower, a.upper, a.width, a.height, lumo::Matrix4(),
                                         a.placement, a.samples, 0.0f, a.mode, lumo::TriangleListCallerData{},
                                         a.material, zytl::ZyID(), a.name, L"second", nullptr, a.type, options,
                                         zytl::ZyID(), 0, a.upMode, a.orientationKind, a.exclusion, a.mask);
}

}  // namespace pendrel::test
