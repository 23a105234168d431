#pragma once
// Base of the compositors through which a sequence of triangle lists draws
// its particles and model parts in one pass (the shadow casters derive it).
// It holds the pass's draw state; every operation does nothing here.
#include <cstdint>
#include <memory>

namespace kavo::lumo::lib {

class Camera;
class Renderer;
class ShadowDrawState;
class TriangleList;

class Unrolled3DModelParticleCompositor {
 public:
  // Canvas mode 2: the pictures drawn for the pass are made at exactly the
  // size asked (depth targets).
  explicit Unrolled3DModelParticleCompositor(std::shared_ptr<ShadowDrawState> drawState = nullptr,
                                             int32_t canvasMode = 0)
      : drawState_(std::move(drawState)), canvasMode_(canvasMode) {}
  virtual ~Unrolled3DModelParticleCompositor() = default;

  virtual void BeginModelParticles(Renderer&, const std::shared_ptr<Camera>&, int32_t /*listCount*/) {}
  virtual void EndParticles(Renderer&) {}
  virtual void BeginParticles(Renderer&, const std::shared_ptr<Camera>&) {}
  virtual void DrawModelParticles(Renderer&, const std::shared_ptr<TriangleList>&) {}
  // Before flat geometry: the picture texture's size and its
  // texture-coordinate extents, two floats each.
  virtual void SetTextureUniforms(const float* /*textureSize*/, const float* /*extents*/) {}

  const std::shared_ptr<ShadowDrawState>& DrawState() const { return drawState_; }
  int32_t CanvasMode() const { return canvasMode_; }

 protected:
  std::shared_ptr<ShadowDrawState> drawState_;
  int32_t canvasMode_ = 0;
};

}  // namespace kavo::lumo::lib
