#pragma once
// The depth pass of the model-3D renderer, as the depth test and the depth
// pre-pass call it. The renderer holds one once the model renderer exists;
// until then the slot is empty and model lists draw no depth.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"

namespace zytl::gl {
class ZyRenderBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class Camera;
class Renderer;
class TriangleList;

class AbstractModel3DDepthRenderer {
 public:
  virtual ~AbstractModel3DDepthRenderer() = default;

  // Draws the depth of the render groups of `modelList`'s model material,
  // colour writes off: into `depthTexture` at quality 0-2, into
  // `depthRenderBuffer` at quality 3 with `colourRenderBuffer` (may be
  // empty) as the multisample colour target. `clearFirst` clears to 0.0 for
  // GL_GREATER, else 1.0. With `useProgramB` the alternative depth program
  // draws with `programBValue`. Leaves depth testing off with GL_LEQUAL,
  // clear depth 1.0, colour writes on and no program current.
  virtual void RenderDepth(int32_t sampleCount, const std::shared_ptr<Camera>& camera,
                           const MotionBlurSampleList& samples, Renderer& renderer,
                           const std::shared_ptr<TriangleList>& modelList, int32_t quality,
                           const std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                           const std::shared_ptr<zytl::gl::ZyRenderBuffer>& depthRenderBuffer,
                           const std::shared_ptr<zytl::gl::ZyRenderBuffer>& colourRenderBuffer,
                           uint32_t depthFunction, bool clearFirst, bool useProgramB, float programBValue) = 0;
};

}  // namespace kavo::lumo::lib
