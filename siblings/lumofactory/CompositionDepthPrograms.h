#pragma once
// The renderer stand-in's composition depth render: the depth target (a
// multisample depth render buffer at quality 3, else a depth texture, each
// beside a colour scratch buffer) and the flat depth program.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/depth/CompositionDepthPass.h"

namespace zytl::gl {
class ZyFrameBuffer;
}

namespace kavo::lumo {

// Fragments whose picture alpha is below this leave no depth.
constexpr float kFlatDepthAlphaThreshold = 0.5f;

class LumoCompositionDepthPass : public lib::CompositionDepthPass {
 public:
  LumoCompositionDepthPass();
  ~LumoCompositionDepthPass() override;

  void SetTargetSize(int32_t width, int32_t height) override;
  void BeginTarget(lib::Renderer& renderer, bool clear) override;
  void EndTarget(lib::Renderer& renderer) override;
  void BeginView(lib::Renderer& renderer, const lib::Camera& camera) override;
  void EndView(lib::Renderer& renderer) override;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> MultisampleDepth() const override { return depthRenderBuffer_; }
  std::shared_ptr<zytl::gl::ZyTexture> DepthTexture() const override { return depthTexture_; }
  void ReleaseBuffers() override;

 private:
  void MakeBuffers(lib::Renderer& renderer, bool multisample);

  int32_t width_ = 1;
  int32_t height_ = 1;
  std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer_;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> depthRenderBuffer_;
  std::shared_ptr<zytl::gl::ZyRenderBuffer> colourRenderBuffer_;
  std::shared_ptr<zytl::gl::ZyTexture> depthTexture_;
  std::shared_ptr<zytl::gl::ZyTexture> colourTexture_;
};

// Compiles the flat depth program in the context current now.
lib::DepthOutputProgram MakeDepthOutputProgram();

}  // namespace kavo::lumo
