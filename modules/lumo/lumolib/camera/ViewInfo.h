#pragma once
// One render pass's view: the camera it is drawn through (may be empty),
// the composition's own camera, that camera's frustum, the output size and
// the clip matrix.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/camera/Camera.h"

namespace kavo::lumo::lib {

struct ViewInfo {
  // With `camera`: its frustum, size and clip matrix. Without: no frustum,
  // the given size and the pixel projection of that size (which also sets
  // the GL viewport: needs a current GL context).
  ViewInfo(uint32_t width, uint32_t height, float pixelAspect, std::shared_ptr<Camera> camera,
           std::shared_ptr<Camera> sceneCamera);

  std::shared_ptr<Camera> camera;
  // Kept as given.
  std::shared_ptr<Camera> sceneCamera;
  std::shared_ptr<ViewFrustum> frustum;
  uint32_t width = 0;
  uint32_t height = 0;
  Matrix4 clipMatrix;
};

}  // namespace kavo::lumo::lib
