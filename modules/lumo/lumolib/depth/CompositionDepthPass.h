#pragma once
// What the renderer library delivers for a composition's depth render: the
// depth target the layers are drawn into (multisampled at quality 3, else a
// depth texture), and the output record that hands the result on with the
// program that writes a flat layer's picture as depth.
#include <cstdint>
#include <functional>
#include <memory>

namespace zytl::gl {
class ZyRenderBuffer;
class ZyShaderProgram;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class Camera;
class Renderer;

// The flat depth program: position (attribute 0) through the clip matrix,
// texture coordinate (8), texture mode (9) and colour (3) as the shadow
// casters' vertices; fragments the picture leaves (nearly) transparent are
// dropped, the others keep their depth.
struct DepthOutputProgram {
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  int32_t clipMatrixLocation = -1;   // mat4
  int32_t samplerLocation = -1;      // int: unit 0
  int32_t textureSizeLocation = -1;  // vec2: the picture texture's size
  int32_t pictureSizeLocation = -1;  // vec2: the picture's pixel size in it
};

class DepthOutputRecord {
 public:
  explicit DepthOutputRecord(std::function<DepthOutputProgram()> makeProgram) : make_(std::move(makeProgram)) {}
  // Made on first use in the GL context current then; a failed build
  // throws and is tried again next time.
  const DepthOutputProgram& Program() {
    if (!program_.program) program_ = make_();
    return program_;
  }
  // First slot: the multisample depth of a quality-3 render; second: the
  // depth texture of any other quality.
  std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer;
  std::shared_ptr<zytl::gl::ZyTexture> texture;

 private:
  std::function<DepthOutputProgram()> make_;
  DepthOutputProgram program_;
};

class CompositionDepthPass {
 public:
  virtual ~CompositionDepthPass() = default;
  // Pixel size of the next target.
  virtual void SetTargetSize(int32_t width, int32_t height) = 0;
  // Binds the target (made at the set size and the settings' quality when
  // needed) with depth testing on; `clear` clears it to the far depth.
  virtual void BeginTarget(Renderer& renderer, bool clear) = 0;
  // Depth testing off, framebuffer 0 bound.
  virtual void EndTarget(Renderer& renderer) = 0;
  // Around geometry drawn in the camera's view.
  virtual void BeginView(Renderer& renderer, const Camera& camera) = 0;
  virtual void EndView(Renderer& renderer) = 0;
  // The target's buffers after a pass; empty before one.
  virtual std::shared_ptr<zytl::gl::ZyRenderBuffer> MultisampleDepth() const = 0;
  virtual std::shared_ptr<zytl::gl::ZyTexture> DepthTexture() const = 0;
  // All three buffers (depth render buffer, depth texture, colour scratch)
  // go back to the pool.
  virtual void ReleaseBuffers() = 0;
};

}  // namespace kavo::lumo::lib
