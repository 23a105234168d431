#pragma once
// Base of the compositors through which a sequence of triangle lists draws
// its particles and model parts in one pass (the shadow casters derive it).
// It holds the pass's draw state; every operation does nothing here.
#include <cstdint>
#include <memory>

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::lumo::lib {

class Camera;
class Renderer;
class ShadowDrawState;
class TriangleList;

class Unrolled3DModelParticleCompositor {
 public:
  explicit Unrolled3DModelParticleCompositor(std::shared_ptr<ShadowDrawState> drawState = nullptr)
      : drawState_(std::move(drawState)) {}
  virtual ~Unrolled3DModelParticleCompositor() = default;

  virtual void BeginModelParticles(Renderer&, const std::shared_ptr<Camera>&, int32_t /*listCount*/) {}
  virtual void EndParticles(Renderer&) {}
  virtual void BeginParticles(Renderer&, const std::shared_ptr<Camera>&) {}
  virtual void DrawModelParticles(Renderer&, const std::shared_ptr<TriangleList>&) {}
  virtual void SetTextureUniforms(const std::shared_ptr<zytl::gl::ZyTexture>&, int32_t /*width*/,
                                  int32_t /*height*/) {}

  const std::shared_ptr<ShadowDrawState>& DrawState() const { return drawState_; }

 protected:
  std::shared_ptr<ShadowDrawState> drawState_;
};

}  // namespace kavo::lumo::lib
