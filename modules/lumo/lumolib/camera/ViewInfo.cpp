/*
 * Builds one pass's view record. With a camera, its frustum, size and clip matrix are used, and
 * the given size and pixel aspect are ignored. Without one, the given size and its pixel
 * projection are used, and the frustum stays empty.
 */
#include "modules/lumo/lumolib/camera/ViewInfo.h"

#include <utility>

#include "foundation/gl/PixelOrthoMatrix.h"

namespace kavo::lumo::lib {

ViewInfo::ViewInfo(uint32_t w, uint32_t h, float pixelAspect, std::shared_ptr<Camera> cam,
                   std::shared_ptr<Camera> scene)
    : camera(std::move(cam)), sceneCamera(std::move(scene)) {
  if (camera) {
    frustum = camera->Frustum();
    width = camera->Width();
    height = camera->Height();
    clipMatrix = frustum->ClipMatrix();
  } else {
    width = w;
    height = h;
    // The size goes in as both the logical and the pixel size.
    clipMatrix = zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(w),
                                            static_cast<int32_t>(h), pixelAspect);
  }
}

}  // namespace kavo::lumo::lib
