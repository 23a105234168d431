#pragma once
// The target of one text box draw: the surface's drawing canvas (or the
// multisample buffer) directly, or for draw kinds 2 and 20 a scratch
// texture or render buffer whose picture is afterwards added onto it with
// a weight.
#include <cstdint>
#include <memory>

namespace zytl::gl {
class ZyRenderBuffer;
}

namespace kavo::lumo::lib {
class Canvas;
class Renderer;
}  // namespace kavo::lumo::lib

namespace kavo::lumo {

// Draw kinds that go through a scratch target.
inline bool DrawsThroughScratch(int32_t drawKind) { return drawKind == 2 || drawKind == 20; }

// Binds the target and gives its pixel size. `canvas` receives the canvas
// the scratch texture stood in for (other pass kinds); `renderBuffer` the
// multisample framebuffer's colour buffer that FinishTextBoxTarget puts
// back (pass kind 3; may be empty).
void BeginTextBoxTarget(lib::Renderer& renderer, int32_t drawKind, int32_t passKind, std::shared_ptr<lib::Canvas>& canvas,
                        std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer, int32_t& width, int32_t& height);
// Adds the scratch picture onto the canvas with colour (w, w, w, w) and
// blending (GL_ONE, GL_ONE), left on; nothing for direct draws.
void FinishTextBoxTarget(lib::Renderer& renderer, int32_t drawKind, int32_t passKind,
                         const std::shared_ptr<lib::Canvas>& canvas,
                         const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer, float weight);

}  // namespace kavo::lumo
