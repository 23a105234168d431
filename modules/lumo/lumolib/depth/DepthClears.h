#pragma once
// Clears a depth texture or a depth render buffer to a value through the
// surface's framebuffers. A framebuffer whose colour 0 does not match the
// buffer's size gets a temporary pool colour attachment for the clear, and
// its own colour 0 back afterwards. The framebuffer of the quality (the
// multisample one at 3) ends bound; an empty buffer is left alone.
#include <cstdint>
#include <memory>

namespace zytl::gl {
class ZyRenderBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class Renderer;

void ClearDepthTexture(Renderer& renderer, int32_t quality, const std::shared_ptr<zytl::gl::ZyTexture>& texture,
                       float value);
void ClearDepthRenderBuffer(Renderer& renderer, int32_t quality,
                            const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer, float value);

}  // namespace kavo::lumo::lib
