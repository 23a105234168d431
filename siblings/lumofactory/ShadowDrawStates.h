#pragma once
// The renderer library's shadow draw states and the shadow-map renderer
// built from them.
#include <memory>

#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"

namespace kavo::lumo {

namespace lib {
class AlphaShadowMapRenderer;
}

// Begin binds the batch's targets for the pass (alpha targets for pass 0,
// spread targets for pass 1) as draw buffers of the framebuffer, blending
// additively (pass 0) or by maximum (pass 1), the caster canvas on unit 0,
// and the depth canvas as depth attachment when given: the main state tests
// against it, the receiver-depth state clears and writes it. End puts back
// framebuffer 0, no blending, no depth test, no program and no texture on
// unit 0.
class LumoShadowDrawState : public lib::ShadowDrawState {
 public:
  LumoShadowDrawState(std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer, bool writesDepth);
  void End(lib::Renderer& renderer) override;

 protected:
  void OnBegin(lib::Renderer& renderer) override;

 private:
  bool writesDepth_;
  int32_t attachedTargets_ = 0;
};

// Four maps per pass, a blur step of one pixel, the six program sets and the
// two blur programs (compiled on first use), the two draw states on one new
// framebuffer, and a framebuffer for model depth and the blurs.
std::shared_ptr<lib::AlphaShadowMapRenderer> MakeAlphaShadowMapRenderer();

}  // namespace kavo::lumo
